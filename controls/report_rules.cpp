#include "controls/report_rules.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

void UpdateSortKeysOnClick(std::vector<ColumnSortInfo>& keys, int32_t column)
{
    int32_t ascending = 1;
    const auto it = std::find_if(keys.begin(), keys.end(),
                                 [column](const ColumnSortInfo& k) { return k.nColumn == column; });
    if (it != keys.end())
    {
        ascending = it->bAscending != 0 ? 1 : 0;
        if (it == keys.begin())
            ascending = 1 - ascending;
        keys.erase(it);
    }
    keys.insert(keys.begin(), ColumnSortInfo{column, ascending});
    if (keys.size() > MaxSortKeys)
        keys.resize(MaxSortKeys);
}

int CompareTextBytes(std::string_view a, std::string_view b)
{
    // memcmp compares as unsigned char, which is what the byte order asks for.
    const std::size_t n = std::min(a.size(), b.size());
    const int r = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    if (r != 0)
        return r < 0 ? -1 : 1;
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int CompareValues(double a, double b)
{
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    return 0; // equal, or not comparable
}

namespace
{

// The middle element as pivot degrades to quadratic time on common inputs: a list sorted once
// and then given a second sorted batch (two runs) makes every pivot the smallest row, and
// 80,000 rows then sort for minutes. Past a depth of twice log2(n) partitions the rest of a
// range is heap-sorted instead: n log n at worst, and, unlike an introsort's quicksort, a heap
// never leaves its range whatever the comparison answers.
void HeapSortRange(std::vector<int>& a, int lo, int hi, int sign,
                   const std::function<int(int, int)>& compare)
{
    const auto less = [&](int x, int y) { return sign * compare(x, y) < 0; };
    const auto first = a.begin() + lo;
    const auto last = a.begin() + hi + 1;
    std::make_heap(first, last, less);
    std::sort_heap(first, last, less);
}

void QuickSortRange(std::vector<int>& a, int lo, int hi, int sign,
                    const std::function<int(int, int)>& compare, int depth)
{
    // The two halves are sorted independently, so recursing into the smaller one and looping
    // on the larger gives the same order with a stack depth bounded by log2(n).
    while (lo < hi)
    {
        if (depth-- <= 0)
        {
            HeapSortRange(a, lo, hi, sign, compare);
            return;
        }
        const int pivot = a[static_cast<std::size_t>(lo + (hi - lo) / 2)];
        int i = lo;
        int j = hi;
        do
        {
            // The bounds checks never bind for a consistent comparison; they keep an
            // inconsistent owner hook from running off the array.
            while (i < hi && sign * compare(a[static_cast<std::size_t>(i)], pivot) < 0)
                ++i;
            while (j > lo && sign * compare(a[static_cast<std::size_t>(j)], pivot) > 0)
                --j;
            if (i <= j)
            {
                if (i != j)
                    std::swap(a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);

        if (j - lo < hi - i)
        {
            if (lo < j)
                QuickSortRange(a, lo, j, sign, compare, depth);
            lo = i;
        }
        else
        {
            if (i < hi)
                QuickSortRange(a, i, hi, sign, compare, depth);
            hi = j;
        }
    }
}

} // namespace

void QuickSortRows(std::vector<int>& rows, bool ascending,
                   const std::function<int(int, int)>& compare)
{
    if (rows.size() < 2)
        return;
    const int depth = 2 * static_cast<int>(std::bit_width(rows.size()));
    QuickSortRange(rows, 0, static_cast<int>(rows.size()) - 1, ascending ? 1 : -1, compare, depth);
}

int CompareRowsByKeys(int r1, int r2, int32_t column, std::size_t k,
                      const std::vector<ColumnSortInfo>& keys,
                      const std::function<int(int, int, int32_t)>& compareColumn)
{
    for (;;)
    {
        const int r = compareColumn(r1, r2, column);
        if (r != 0)
            return r < 0 ? -1 : 1;
        if (k + 1 >= keys.size())
            return 0;
        ++k;
        column = keys[k].nColumn;
    }
}

std::string FormatCellNumber(double value, int32_t precision)
{
    // Locale-independent, unlike printf once the application has set the user's locale.
    // Beyond 1100 decimals a double has no more digits to show.
    const int digits = precision < 0 ? 6 : std::min<int32_t>(precision, 1100);
    std::string text(420 + static_cast<std::size_t>(digits), '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed, digits);
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    if (precision < 0)
    {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        while (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text;
}

ReportColor ShadingColor(int row, int column, int sortColumn, bool tint, bool invalid)
{
    if (invalid)
        return ShadeInvalid;
    const bool sorted = tint && sortColumn >= 0 && column == sortColumn;
    if (row % 2 != 0)
        return sorted ? ShadeOddSorted : ShadeOdd;
    return sorted ? ShadeEvenSorted : ShadeEven;
}

namespace
{

double Luminance(ReportColor c)
{
    const auto channel = [](unsigned v)
    {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(ReportRed(c)) + 0.7152 * channel(ReportGreen(c)) +
           0.0722 * channel(ReportBlue(c));
}

unsigned ClampChannel(double v)
{
    return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// a moved towards b by t (0 to 1).
ReportColor Mix(ReportColor a, ReportColor b, double t)
{
    const auto m = [t](unsigned x, unsigned y) { return ClampChannel(x + (double(y) - x) * t); };
    return ReportRgb(m(ReportRed(a), ReportRed(b)), m(ReportGreen(a), ReportGreen(b)),
                     m(ReportBlue(a), ReportBlue(b)));
}

// `color` moved away from `ground` by the least step that reaches the ratio: towards white
// when it is the lighter one, else towards black; the other way when that cannot reach it
// (blue text on a mid-grey ground turns light, not black). White or black when neither can.
ReportColor WithContrast(ReportColor color, ReportColor ground, double ratio)
{
    if (ReportContrast(color, ground) >= ratio)
        return color;
    constexpr ReportColor White = ReportRgb(255, 255, 255);
    constexpr ReportColor Black = ReportRgb(0, 0, 0);
    const bool lighter = Luminance(color) >= Luminance(ground);
    for (const ReportColor end : {lighter ? White : Black, lighter ? Black : White})
    {
        if (ReportContrast(end, ground) < ratio)
            continue;
        constexpr int Steps = 64;
        for (int i = 1; i < Steps; ++i)
        {
            const ReportColor c = Mix(color, end, double(i) / Steps);
            if (ReportContrast(c, ground) >= ratio)
                return c;
        }
        return end;
    }
    return ReportContrast(White, ground) >= ReportContrast(Black, ground) ? White : Black;
}

// How a light colour maps onto a dark ground: its distance from white lifts the window colour
// towards the text by LiftScale times as much, and its cast (each channel's offset from its
// own grey) is added CastScale times, so faint tints stay faint and pink stays pink.
constexpr double LiftScale = 1.5;
constexpr double CastScale = 2.0;

} // namespace

double ReportContrast(ReportColor a, ReportColor b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDarkPalette(ReportColor window, ReportColor text)
{
    return Luminance(window) < Luminance(text);
}

ReportColor ThemedBackColor(ReportColor light, ReportColor window, ReportColor text)
{
    if (!IsDarkPalette(window, text))
        return light;
    const double r = ReportRed(light), g = ReportGreen(light), b = ReportBlue(light);
    const double grey = (r + g + b) / 3.0;
    const double lift = std::min(1.0, (255.0 - grey) / 255.0 * LiftScale);
    const ReportColor base = Mix(window, text, lift);
    const ReportColor cast = ReportRgb(ClampChannel(ReportRed(base) + (r - grey) * CastScale),
                                       ClampChannel(ReportGreen(base) + (g - grey) * CastScale),
                                       ClampChannel(ReportBlue(base) + (b - grey) * CastScale));
    return WithContrast(cast, text, MinTextContrast);
}

ReportColor ThemedTextColor(ReportColor color, ReportColor back, ReportColor window,
                            ReportColor text)
{
    if (!IsDarkPalette(window, text))
        return color;
    return WithContrast(color, back, MinTextContrast);
}

ReportColor ThemedSelectionColor(ReportColor highlight, ReportColor highlightedText,
                                 ReportColor window, ReportColor text)
{
    if (!IsDarkPalette(window, text))
        return highlight;
    return WithContrast(highlight, highlightedText, MinTextContrast);
}

void HideColumnInOrder(std::vector<int>& order, int column)
{
    int current = -1;
    for (int p = static_cast<int>(order.size()) - 1; p >= 0; --p)
    {
        if (current < 0)
        {
            if (order[static_cast<std::size_t>(p)] == column)
                current = p;
            continue;
        }
        std::swap(order[static_cast<std::size_t>(p)], order[static_cast<std::size_t>(current)]);
        current = p;
    }
}

void ShowColumnInOrder(std::vector<int>& order, int column, int restorePos,
                       const std::function<bool(int)>& isHidden)
{
    int k = -1;
    for (int p = 0; p < static_cast<int>(order.size()); ++p)
    {
        if (k < 0)
        {
            if (order[static_cast<std::size_t>(p)] == column)
                k = p;
            continue;
        }
        if (p <= restorePos || isHidden(order[static_cast<std::size_t>(p)]))
        {
            std::swap(order[static_cast<std::size_t>(k)], order[static_cast<std::size_t>(p)]);
            k = p;
        }
    }
}

int ClampDropPosition(const std::vector<int>& order, int newPos,
                      const std::function<bool(int)>& isHidden)
{
    for (int p = 0; p < static_cast<int>(order.size()); ++p)
    {
        if (!isHidden(order[static_cast<std::size_t>(p)]))
            return std::max(newPos, p);
    }
    return newPos;
}

int ColumnScrollDelta(int left, int right, int scroll, int clientLeft, int clientRight,
                      bool partlyEnough)
{
    if (partlyEnough && left - scroll < clientRight && right - scroll > 0)
        return 0;
    if (right - left > clientRight - clientLeft || left - scroll < 0)
        return left - scroll;
    if (right - scroll > clientRight)
        return right - clientRight - scroll;
    return 0;
}

EditKeyAction EditKeyRule(EditKey key, bool shift, int editRow, int editColumn, int rowCount,
                          const std::vector<uint32_t>& editableColumns)
{
    switch (key)
    {
    case EditKey::Enter:
        return {EditKeyAction::Commit};
    case EditKey::Escape:
        return {EditKeyAction::Discard};
    case EditKey::Tab:
    {
        const int n = static_cast<int>(editableColumns.size());
        if (n == 0)
            return {EditKeyAction::MoveToCell, editRow, editColumn};
        const auto it = std::find(editableColumns.begin(), editableColumns.end(),
                                  static_cast<uint32_t>(editColumn));
        const int at =
            it == editableColumns.end() ? -1 : static_cast<int>(it - editableColumns.begin());
        const int next = shift ? (at <= 0 ? n - 1 : at - 1) : (at + 1) % n;
        return {EditKeyAction::MoveToCell, editRow,
                static_cast<int>(editableColumns[static_cast<std::size_t>(next)])};
    }
    case EditKey::Up:
    case EditKey::Down:
    {
        if (rowCount <= 0)
            return {EditKeyAction::Commit};
        const int step = key == EditKey::Up ? rowCount - 1 : 1;
        return {EditKeyAction::MoveToCell, (editRow + step) % rowCount, editColumn};
    }
    }
    return {EditKeyAction::Commit};
}

std::size_t EditSelectionLength(std::u16string_view text)
{
    const std::size_t dot = text.rfind(u'.');
    return dot == std::u16string_view::npos ? text.size() : dot;
}

std::string_view HintText(unsigned index)
{
    static constexpr std::string_view texts[4] = {
        "Load your files by clicking the \"Add Files\" toolbar button",
        "Right click items in the file list, then click the floating popup menu to perform "
        "various file operations",
        "Click the column header to sort the file list",
        "Right click the column header, then click the floating popup menu to show/hide columns",
    };
    return texts[index % 4];
}

std::string_view HintKeyText(unsigned index)
{
    static constexpr std::string_view texts[4] = {
        "Keyboard: F6 adds files; Tab moves to the toolbar",
        "Keyboard: Shift+F10 or the Menu key opens the menu of the current row",
        "Keyboard: Left and Right choose a column, Ctrl+Shift+S sorts by it",
        "Keyboard: Ctrl+Shift+F10 opens the column menu to show/hide columns",
    };
    return texts[index % 4];
}
