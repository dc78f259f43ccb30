/*
 * Draws the report list's column header and turns presses on column dividers into calls to the
 * owner's hooks. Each section is painted as the style's plain header bevel, then the title and an
 * optional image from m_aImages placed together by the column's alignment, as CReportModel's
 * header roles describe, then a focus frame on the section set by SetFocusSection. Presses and
 * double-clicks are first matched to a divider by DividerAt, and QHeaderView only sees those the
 * hooks do not take. SetImages and SetFocusSection repaint the viewport so the change shows at
 * once.
 */
#include "controls/report_header.h"

#include "controls/report_model.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QStyleOptionHeader>

CReportHeader::CReportHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHighlightSections(false);
    setStretchLastSection(false);
    // Zero lets a divider drag narrow a column to no width at all.
    setMinimumSectionSize(0);
    setTextElideMode(Qt::ElideRight);
}

void CReportHeader::SetImages(std::vector<QIcon> images)
{
    m_aImages = std::move(images);
    viewport()->update();
}

int CReportHeader::DividerAt(int x) const
{
    // The same pick as QHeaderView's own: near a section's left edge the divider belongs to
    // the section before it, near its right edge to the section itself.
    int visual = visualIndexAt(x);
    if (visual < 0)
    {
        // Right of the last section: its right divider is still in reach.
        const int last = count() - 1;
        // There are no sections at all, so there is no divider.
        if (last < 0)
            return -1;
        const int logical = logicalIndex(last);
        const int edge = sectionViewportPosition(logical) + sectionSize(logical);
        const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
        // Only the grip-wide strip just past the last section's right edge counts.
        return x >= edge && x < edge + grip ? logical : -1;
    }
    const int logical = logicalIndex(visual);
    const int pos = sectionViewportPosition(logical);
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    // With a grip margin of 4 and a section at 100 that is 80 wide, x = 102 picks the section
    // before it, x = 177 (past 176) picks this one, and x = 140 picks none.
    if (x < pos + grip)
        return visual > 0 ? logicalIndex(visual - 1) : -1;
    if (x > pos + sectionSize(logical) - grip)
        return logical;
    return -1;
}

void CReportHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    const QString title = opt.text;
    const Qt::Alignment align = opt.textAlignment;
    // Text, icon and sort indicator are cleared so the style draws only the empty bevel; the title
    // and image are drawn by hand below.
    opt.text.clear();
    opt.icon = QIcon();
    opt.sortIndicator = QStyleOptionHeader::None;
    // Saved because the clip and pen change below; restore hands the painter back as it was for
    // the next section.
    painter->save();
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);

    // Title and image as one block, placed by the column's alignment: the image stands right
    // of the title unless asked to stand left of it.
    // Native headers keep a few pixels between a title and the dividers.
    const int margin = std::max(6, style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, this));
    const QRect area = rect.adjusted(margin, 0, -margin, 0);
    const QVariant imageData =
        model() ? model()->headerData(logicalIndex, Qt::Horizontal, CReportModel::HeaderImageRole)
                : QVariant();
    const int image = imageData.isValid() ? imageData.toInt() : -1;
    const bool imageOnLeft = model() && model()
                                            ->headerData(logicalIndex, Qt::Horizontal,
                                                         CReportModel::HeaderImageOnLeftRole)
                                            .toBool();
    // An image index outside m_aImages, including -1 for none, draws no image and takes no room.
    const bool hasImage = image >= 0 && image < static_cast<int>(m_aImages.size());
    const int imageSize = 16;
    const int gap = hasImage && !title.isEmpty() ? 4 : 0;
    const int imageRoom = hasImage ? imageSize + gap : 0;

    const QFontMetrics fm = painter->fontMetrics();
    const QString text =
        fm.elidedText(title, Qt::ElideRight, std::max(0, area.width() - imageRoom));
    const int textWidth = fm.horizontalAdvance(text);
    const int block = textWidth + imageRoom;
    int left = area.left();
    // With the area running from 106 to 205 (100 wide), a 50-pixel title and an image taking 20,
    // right alignment starts the block at 136 and centring starts it at 121.
    if (align & Qt::AlignRight)
        left = area.right() + 1 - block;
    else if (align & Qt::AlignHCenter)
        left = area.left() + (area.width() - block) / 2;
    // When the area is narrower than the image's room, the block starts at the area's left edge
    // and the overflow is clipped on the right.
    left = std::max(left, area.left());

    int textLeft = left;
    int imageLeft = left + textWidth + gap;
    if (imageOnLeft)
    {
        imageLeft = left;
        textLeft = left + imageRoom;
    }
    // Keeps the title and image inside the margins.
    painter->setClipRect(area);
    painter->setPen(opt.palette.color(QPalette::ButtonText));
    painter->drawText(QRect(textLeft, area.top(), textWidth, area.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, text);
    if (hasImage)
    {
        // Centred in the full section height, not just the area.
        const QRect imageRect(imageLeft, rect.top() + (rect.height() - imageSize) / 2, imageSize,
                              imageSize);
        m_aImages[static_cast<std::size_t>(image)].paint(painter, imageRect);
    }
    if (logicalIndex == m_nFocusSection)
    {
        // The frame is drawn just inside the section's edges, beyond the margins the clip keeps
        // to.
        painter->setClipping(false);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Styles draw the frame only for focus the keyboard moved, which this always is.
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
        focus.rect = rect.adjusted(2, 2, -3, -3);
        focus.backgroundColor = opt.palette.color(QPalette::Button);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
    }
    painter->restore();
}

void CReportHeader::SetFocusSection(int logicalIndex)
{
    // Setting the same section again skips the repaint.
    if (logicalIndex == m_nFocusSection)
        return;
    m_nFocusSection = logicalIndex;
    viewport()->update();
}

void CReportHeader::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
    {
        const int divider = DividerAt(e->position().toPoint().x());
        if (divider >= 0)
        {
            // A true answer consumes the press, so QHeaderView never starts its own resize; false,
            // or no hook, lets the base class handle the press as usual.
            if (m_fnBeginTrack && m_fnBeginTrack(divider))
            {
                e->accept();
                return;
            }
        }
    }
    QHeaderView::mousePressEvent(e);
}

void CReportHeader::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
    {
        const int divider = DividerAt(e->position().toPoint().x());
        if (divider >= 0)
        {
            // Handled here, so the view's own resize-to-contents does not run as well.
            if (m_fnDividerDblClick)
                m_fnDividerDblClick(divider);
            e->accept();
            return;
        }
    }
    QHeaderView::mouseDoubleClickEvent(e);
}

void CReportHeader::contextMenuEvent(QContextMenuEvent* e)
{
    if (m_fnContextMenu)
        m_fnContextMenu(e->globalPos(), e->reason() == QContextMenuEvent::Keyboard);
    // Accepted whether or not a hook is set, so the request goes no further.
    e->accept();
}
