// The contrast ratio of two colours as the accessibility guidelines define it, computed here on
// its own so that tests of the colour rules never check them with their own formula.
#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

namespace testing_support
{

inline double RelativeLuminance(const QColor& colour)
{
    const auto channel = [](float component)
    {
        const double v = static_cast<double>(component);
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

inline double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace testing_support
