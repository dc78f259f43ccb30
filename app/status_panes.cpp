/*
 * Builds the status bar from three plain-text labels and a size grip, and places them by hand
 * rather than with a layout. The constructor creates the panes with their spoken captions, fixes
 * the bar's height and lays them out once, and each resize lays them out again. Every text and tip
 * accessor goes through Pane, so an index outside 0 to 2 is ignored on set and reads back as an
 * empty string.
 */
#include "app/status_panes.h"

#include "platform/dialog_template.h"

#include <QLabel>
#include <QPainter>
#include <QSizeGrip>

namespace
{

// The style's grip is a few light dots on a light ground; this one draws the classic three
// ridges in the palette's shadow colour, which a person sees.
class CStatusGrip : public QSizeGrip
{
public:
    using QSizeGrip::QSizeGrip;

    QSize sizeHint() const override { return {16, 16}; }

protected:
    // The grip paints itself on a 16 by 16 square.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int w = width();
        const int h = height();
        const QColor dark = palette().color(QPalette::Shadow);
        const QColor light = palette().color(QPalette::Light);
        // Three parallel diagonals 4, 8 and 12 pixels in from the bottom-right corner, each a dark
        // line with a one-pixel lighter line beside it; at 16 by 16, k = 1 runs from (12,15) to
        // (15,12).
        for (int k = 1; k <= 3; ++k)
        {
            const int d = 4 * k;
            painter.setPen(QPen(dark, 1.5));
            painter.drawLine(w - d, h - 1, w - 1, h - d);
            painter.setPen(QPen(light, 1));
            painter.drawLine(w - d + 1, h - 1, w - 1, h - d + 1);
        }
    }
};

} // namespace

CStatusPanes::CStatusPanes(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Status bar"));
    // Read before each pane's text: what the pane tells.
    const char* const captions[PaneCount] = {"List totals:", "Selection:", "Settings:"};
    for (std::size_t i = 0; i < m_aPanes.size(); ++i)
    {
        QLabel*& pane = m_aPanes[i];
        pane = new QLabel(this);
        platform::SetAccessibleCaption(*pane, QString::fromUtf8(captions[i]));
        pane->setTextFormat(Qt::PlainText); // pane texts carry file counts, never markup
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        pane->setIndent(4);
    }
    m_pGrip = new CStatusGrip(this);
    m_pGrip->setAccessibleName(QStringLiteral("Size grip"));
    setFixedHeight(BarHeight);
    LayoutPanes();
}

QLabel* CStatusPanes::Pane(int pane) const
{
    // Any index outside 0 to PaneCount - 1 gives nullptr, which the callers below treat as nothing
    // to do.
    return pane >= 0 && pane < PaneCount ? m_aPanes[static_cast<std::size_t>(pane)] : nullptr;
}

void CStatusPanes::SetPaneText(int pane, const QString& text)
{
    if (QLabel* label = Pane(pane))
        label->setText(text);
}

void CStatusPanes::SetPaneTip(int pane, const QString& tip)
{
    if (QLabel* label = Pane(pane))
        label->setToolTip(tip);
}

QString CStatusPanes::PaneText(int pane) const
{
    const QLabel* label = Pane(pane);
    return label ? label->text() : QString();
}

QString CStatusPanes::PaneTip(int pane) const
{
    const QLabel* label = Pane(pane);
    return label ? label->toolTip() : QString();
}

void CStatusPanes::LayoutPanes()
{
    const int w = width();
    const int h = height();
    const int grip = m_pGrip->sizeHint().width();
    // The grip only where the window can be sized: not while it is maximised.
    const QWidget* top = window();
    // Grip visibility is only refreshed when LayoutPanes runs, which happens on each resize.
    const bool showGrip = !(top->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    m_pGrip->setVisible(showGrip);
    const int edge0 = w * 25 / 100;
    const int edge1 = w * 50 / 100;
    // With a bar 800 wide and the grip 16 wide, the edges are 200 and 400 and the third pane ends
    // at 784. On a bar narrower than twice the grip, w - grip falls left of edge1, and max keeps
    // the third pane's width from going negative.
    const int end = showGrip ? std::max(edge1, w - grip) : w;
    // Panes start at y = 1 and are h - 1 high, leaving the bar's top pixel row uncovered.
    m_aPanes[0]->setGeometry(0, 1, edge0, h - 1);
    m_aPanes[1]->setGeometry(edge0, 1, edge1 - edge0, h - 1);
    m_aPanes[2]->setGeometry(edge1, 1, end - edge1, h - 1);
    m_pGrip->setGeometry(w - grip, h - m_pGrip->sizeHint().height(), grip,
                         m_pGrip->sizeHint().height());
}

void CStatusPanes::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first, then LayoutPanes, which reads the new width and height.
    QWidget::resizeEvent(event);
    LayoutPanes();
}
