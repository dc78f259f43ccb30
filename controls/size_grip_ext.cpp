#include "controls/size_grip_ext.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QPolygon>
#include <QRegion>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace controls
{
namespace
{

double Luminance(const QColor& c)
{
    const auto channel = [](float component)
    {
        const double v = static_cast<double>(component);
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor GripMarkColor(const QPalette& palette)
{
    const QColor ground = palette.color(QPalette::Window);
    for (const QPalette::ColorRole role : {QPalette::Shadow, QPalette::Dark})
    {
        const QColor c = palette.color(role);
        if (ContrastRatio(c, ground) >= 3.0)
            return c;
    }
    return palette.color(QPalette::WindowText);
}

CSizeGripExt::CSizeGripExt(QWidget* parent) : QSizeGrip(parent)
{
    // Keyboard navigation passes over the grip.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Size grip"));
    ReadMetrics();
    setGeometry(0, 0, m_nGripWidth, m_nGripHeight);
    hide();
}

CSizeGripExt::~CSizeGripExt() = default;

bool CSizeGripExt::Create(bool visible, bool triangular, bool transparent)
{
    SetTriangular(triangular);
    SetTransparent(transparent);
    m_bVisible = visible;
    Reposition();
    return true;
}

void CSizeGripExt::Reposition()
{
    const QWidget* parent = parentWidget();
    if (!parent)
        return;
    const int x = isRightToLeft() ? 0 : parent->width() - width();
    move(x, parent->height() - height());
    // Beneath its siblings, so that a control reaching into the corner draws over it.
    lower();
    setVisible(m_bVisible);
}

void CSizeGripExt::SetTriangular(bool on)
{
    m_bTriangular = on;
    ApplyMask();
}

void CSizeGripExt::SetTransparent(bool on)
{
    m_bTransparent = on;
    // Qt paints a widget's marks over whatever its parent drew, so transparency is only the
    // absence of our own background fill.
    setAutoFillBackground(!on);
}

int CSizeGripExt::HitTest() const
{
    return isRightToLeft() ? HitBottomLeft : HitBottomRight;
}

void CSizeGripExt::ReadMetrics()
{
    // The thickness of a scroll bar, across and along.
    m_nGripWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    m_nGripHeight = m_nGripWidth;
}

void CSizeGripExt::ApplyMask()
{
    if (!m_bTriangular)
    {
        clearMask();
        return;
    }
    const int w = width();
    const int h = height();
    QPolygon triangle;
    if (isRightToLeft())
        triangle << QPoint(0, 0) << QPoint(0, h) << QPoint(w, h);
    else
        triangle << QPoint(0, h) << QPoint(w, h) << QPoint(w, 0);
    setMask(QRegion(triangle, Qt::WindingFill));
}

void CSizeGripExt::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
    {
        const int oldWidth = m_nGripWidth;
        const int oldHeight = m_nGripHeight;
        ReadMetrics();
        // The grip keeps the corner it sits in; only its other edges move.
        QRect r = geometry();
        if (!isRightToLeft())
            r.setLeft(r.left() + oldWidth - m_nGripWidth);
        r.setTop(r.top() + oldHeight - m_nGripHeight);
        r.setSize(QSize(m_nGripWidth, m_nGripHeight));
        setGeometry(r);
        ApplyMask();
        update();
    }
    else if (event->type() == QEvent::LayoutDirectionChange)
    {
        ApplyMask();
    }
    QSizeGrip::changeEvent(event);
}

void CSizeGripExt::paintEvent(QPaintEvent* /*event*/)
{
    // Three diagonal ridges in the corner, each a dark line with a light one beside it, as
    // desktop grips have long looked; the style's own marks are too faint on many themes.
    QPainter painter(this);
    const int w = width();
    const int h = height();
    if (isRightToLeft())
    {
        painter.translate(w, 0);
        painter.scale(-1, 1);
    }
    const int side = std::min(w, h);
    const int step = std::max(3, side / 4);
    const int thick = std::max(1, side / 16);
    QPen dark(GripMarkColor(palette()), thick, Qt::SolidLine, Qt::FlatCap);
    QPen light(palette().color(QPalette::Light), thick, Qt::SolidLine, Qt::FlatCap);
    for (int k = 1; k <= 3; ++k)
    {
        const int d = k * step;
        if (d >= side)
            break;
        painter.setPen(dark);
        painter.drawLine(QPoint(w - d, h - 1), QPoint(w - 1, h - d));
        painter.setPen(light);
        painter.drawLine(QPoint(w - d + thick, h - 1), QPoint(w - 1, h - d + thick));
    }
}

void CSizeGripExt::resizeEvent(QResizeEvent* event)
{
    ApplyMask();
    QSizeGrip::resizeEvent(event);
}

} // namespace controls
