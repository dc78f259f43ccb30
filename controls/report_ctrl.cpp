// CReportCtrl: construction, styles, redrawing, keys, painting and the empty-list hints. The
// other concerns live in report_ctrl_rows, _states, _columns, _sort and _edit.
#include "controls/report_ctrl.h"

#include "controls/report_header.h"
#include "platform/tick.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QThread>
#include <QToolTip>

namespace
{

ReportColor ToReportColor(const QColor& c)
{
    // toRgb converts colours held in other specs, such as HSV, before the channels are read; alpha
    // is dropped.
    const QColor rgb = c.toRgb();
    return ReportRgb(static_cast<unsigned>(rgb.red()), static_cast<unsigned>(rgb.green()),
                     static_cast<unsigned>(rgb.blue()));
}

QColor ToQColor(ReportColor c)
{
    return QColor(static_cast<int>(ReportRed(c)), static_cast<int>(ReportGreen(c)),
                  static_cast<int>(ReportBlue(c)));
}

} // namespace

int ApplyWindowTheme(QWidget* /*pWindow*/, const char* /*pszClassList*/,
                     const char* /*pszSubAppName*/, const char* /*pszSubIdList*/)
{
    // Every argument is ignored, and the result is always ThemeUnavailable.
    return ThemeUnavailable;
}

// ---------------------------------------------------------------------------------------------
// Construction

CReportCtrl::CReportCtrl(QWidget* parent) : QTreeView(parent), m_fnTicks(&platform::GetTickCount32)
{
    m_pHeader = new CReportHeader(this);
    setHeader(m_pHeader);
    m_pModel = new CReportModel(this);
    setModel(m_pModel);

    // A flat list in report view: no tree decoration, whole rows selected, native keys.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideRight);
    setIconSize(QSize(16, 16));
    setSortingEnabled(false);
    setDragEnabled(false);
    m_pHeader->setSectionsClickable(true);
    m_pHeader->setSectionsMovable(false);

    // The header reports track starts, divider double-clicks and context menus through these
    // function members, each forwarding to the control's own handler.
    m_pHeader->m_fnBeginTrack = [this](int c) { return OnHeaderBeginTrack(c); };
    m_pHeader->m_fnDividerDblClick = [this](int c) { OnHeaderDividerDblClick(c); };
    m_pHeader->m_fnContextMenu = [this](const QPoint& pos, bool keyboard)
    { OnContextMenu(pos, keyboard); };
    connect(m_pHeader, &QHeaderView::sectionClicked, this, &CReportCtrl::OnColumnClick);
    connect(m_pHeader, &QHeaderView::sectionMoved, this,
            [this](int logical, int from, int to)
            {
                // While m_bReordering is set, section moves are not passed to OnHeaderEndDrag.
                if (!m_bReordering)
                    OnHeaderEndDrag(logical, from, to);
            });

    // Scrolling by the user (bars and wheel) drops an open edit.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int) { FinishCellEdit(false); });
    // actionTriggered fires for slider actions but not for setValue, so scrolls made by code leave
    // the edit open; scrollContentsBy then moves the editor along.
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int) { FinishCellEdit(false); });

    // The selection runs are cached between changes: FindRow in a loop stays linear.
    const auto invalidate = [this]() { m_bRunsValid = false; };
    // Any change to the selection or to which rows exist marks the cached runs stale.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, invalidate);
    connect(m_pModel, &QAbstractItemModel::rowsInserted, this, invalidate);
    connect(m_pModel, &QAbstractItemModel::rowsRemoved, this, invalidate);
    connect(m_pModel, &QAbstractItemModel::layoutChanged, this, invalidate);
    connect(m_pModel, &QAbstractItemModel::modelReset, this, invalidate);
    // Runs last, once the model exists, to give it the palette's base and text colours.
    ApplyPaletteColors();
}

CReportCtrl::~CReportCtrl() = default;

void CReportCtrl::DeferPaint()
{
    if (m_pPaintTimer == nullptr)
    {
        m_pPaintTimer = new QTimer(this);
        m_pPaintTimer->setSingleShot(true);
        connect(m_pPaintTimer, &QTimer::timeout, this,
                [this]()
                {
                    // If SetRedraw(false) was called while the timer ran, the view stays frozen
                    // until SetRedraw(true).
                    if (!m_bRedrawOff)
                        ResumeRedraw();
                });
    }
    // While a deferral is running, further calls change nothing, so redraw resumes PaintDeferMs
    // after the first call of a burst, not after the last.
    if (m_pPaintTimer->isActive())
        return;
    m_pModel->SetDeferAppends(true);
    viewport()->setUpdatesEnabled(false);
    m_pPaintTimer->start(PaintDeferMs);
}

void CReportCtrl::ResumeRedraw()
{
    m_pModel->SetDeferAppends(false);
    viewport()->setUpdatesEnabled(true); // repaints as well
}

void CReportCtrl::SetRedraw(bool bRedraw)
{
    m_bRedrawOff = !bRedraw;
    if (!bRedraw)
    {
        // Freezing also defers the model's appends, as DeferPaint does.
        m_pModel->SetDeferAppends(true);
        viewport()->setUpdatesEnabled(false);
    }
    else if (m_pPaintTimer == nullptr || !m_pPaintTimer->isActive())
    {
        // Resumes now only when no deferral is pending; a running timer resumes on its own when it
        // fires.
        ResumeRedraw();
    }
}

bool CReportCtrl::IsUiThread() const
{
    // Compares against the thread this widget object lives in.
    return QThread::currentThread() == thread();
}

bool CReportCtrl::CreateReport(QWidget* pParent, int nId, const QRect* pRect, uint32_t dwStyle)
{
    // The adjusted style is stored, and the flags below are read from it rather than from the raw
    // argument.
    m_dwStyle = AdjustReportStyle(dwStyle);
    m_nCtrlId = nId;
    setParent(pParent);
    // Without a rectangle, the control fills its parent; with neither a rectangle nor a parent,
    // the geometry is left as it is.
    if (pRect != nullptr)
        setGeometry(*pRect);
    else if (pParent != nullptr)
        setGeometry(pParent->rect());
    setHeaderHidden((m_dwStyle & ReportStyleNoColumnHeader) != 0);
    m_pHeader->setSectionsClickable((m_dwStyle & ReportStyleNoSortHeader) == 0);
    setSelectionMode((m_dwStyle & ReportStyleSingleSel) != 0
                         ? QAbstractItemView::SingleSelection
                         : QAbstractItemView::ExtendedSelection);
    if ((m_dwStyle & WindowStyleVisible) != 0)
        show();
    // Always succeeds.
    return true;
}

uint32_t CReportCtrl::SetReportExStyle(uint32_t dwExStyle)
{
    const uint32_t previous = m_dwExStyle;
    // The ReportExAlways bits are forced on whatever the caller passes, and the previous value
    // returned includes them.
    m_dwExStyle = dwExStyle | ReportExAlways;
    m_pHeader->setSectionsMovable((m_dwExStyle & ReportExHeaderDragDrop) != 0);
    m_pModel->SetSubItemImages((m_dwExStyle & ReportExSubItemImages) != 0);
    viewport()->update();
    return previous;
}

// ---------------------------------------------------------------------------------------------
// Look, images and owner hooks

void CReportCtrl::ApplyExplorerLook()
{
    // Qt already draws the list in the application's style; there is no other look to ask for.
}

void CReportCtrl::SetSmallImageList(std::vector<QIcon> images)
{
    m_pModel->SetSmallImages(std::move(images));
}

void CReportCtrl::SetHeaderImageList(std::vector<QIcon> images)
{
    m_pHeader->SetImages(std::move(images));
    m_bHeaderImagesSet = true;
}

void CReportCtrl::SetValueColumn(int nColumn, ValueHook hook)
{
    if (nColumn < 0)
        return;
    // The hook list grows on demand with empty hooks; setting column 3 on an empty list gives four
    // entries, the first three empty.
    if (static_cast<std::size_t>(nColumn) >= m_aValueHooks.size())
        m_aValueHooks.resize(static_cast<std::size_t>(nColumn) + 1);
    m_aValueHooks[static_cast<std::size_t>(nColumn)] = std::move(hook);
}

void CReportCtrl::SetInvalidRowHook(InvalidRowHook hook)
{
    m_fnInvalidRow = std::move(hook);
}

// ---------------------------------------------------------------------------------------------
// Keys, scrolling, painting

void CReportCtrl::OnKeyDown(QKeyEvent* e)
{
    const auto mods = e->modifiers();
    // Only Ctrl with the keypad Plus matches, because the keypad bit is required; the main
    // keyboard's Plus falls through.
    if (e->key() == Qt::Key_Plus && (mods & Qt::ControlModifier) && (mods & Qt::KeypadModifier))
    {
        FitColumn(-1, false);
        e->accept();
        return;
    }
    // While a cell edit is open, Space goes on to the normal handling.
    if (e->key() == Qt::Key_Space && !IsCellEditing())
    {
        // Space neither selects nor toggles in this list.
        e->accept();
        return;
    }
    // The keyboard's ways to the menus and to sorting (see SortKey in the header).
    const auto plain = mods & ~Qt::KeypadModifier;
    if ((e->key() == Qt::Key_F10 && plain == (Qt::ControlModifier | Qt::ShiftModifier)) ||
        (e->key() == Qt::Key_Menu && plain == Qt::ControlModifier))
    {
        OpenHeaderMenuFromKeyboard();
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_F10 && plain == Qt::ShiftModifier)
    {
        OpenRowMenuFromKeyboard();
        e->accept();
        return;
    }
    // keyCombination compares key and modifiers together, so SortKey with an extra modifier falls
    // through to the tree view.
    if (e->keyCombination() == SortKey)
    {
        // Sorting by keyboard acts on the focused column; with no focused column, the key is still
        // swallowed.
        if (const int column = FocusedColumn(); column >= 0)
        {
            m_bKeyboardColumn = true;
            OnColumnClick(column);
            UpdateHeaderFocus();
        }
        e->accept();
        return;
    }
    if ((e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) && plain == Qt::NoModifier &&
        currentIndex().isValid())
    {
        // Right moves forward and Left moves back, swapped in a right-to-left layout, where Right
        // gives -1.
        MoveFocusedColumn((e->key() == Qt::Key_Right) != isRightToLeft() ? 1 : -1);
        e->accept();
        return;
    }
    // Keys not handled above keep QTreeView's behaviour.
    QTreeView::keyPressEvent(e);
}

void CReportCtrl::keyPressEvent(QKeyEvent* e)
{
    OnKeyDown(e);
}

void CReportCtrl::wheelEvent(QWheelEvent* e)
{
    FinishCellEdit(false);
    QTreeView::wheelEvent(e);
}

void CReportCtrl::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    // Scrolls that no user started (a row made visible) carry an open edit along.
    PlaceCellEdit();
}

void CReportCtrl::resizeEvent(QResizeEvent* e)
{
    QTreeView::resizeEvent(e);
    // A resize can move or clip the cell under an open edit, so the editor is placed again.
    PlaceCellEdit();
}

void CReportCtrl::changeEvent(QEvent* e)
{
    QTreeView::changeEvent(e);
    // A palette change gives the model new base and text colours for its rows.
    if (e->type() == QEvent::PaletteChange)
        ApplyPaletteColors();
}

void CReportCtrl::ApplyPaletteColors()
{
    // The list's window colour is its base, on which the rows are drawn.
    m_pModel->SetPaletteColors(ToReportColor(palette().color(QPalette::Base)),
                               ToReportColor(palette().color(QPalette::Text)));
}

void CReportCtrl::ShowEmptyHints(bool bShow)
{
    m_bShowHints = bShow;
}

void CReportCtrl::SetTickSource(std::function<uint32_t()> ticks)
{
    // An empty function restores the platform tick count.
    m_fnTicks = ticks ? std::move(ticks) : std::function<uint32_t()>(&platform::GetTickCount32);
}

int CReportCtrl::CurrentHintIndex() const
{
    // -1 means no hint, either because hints are off or because the list has rows. Otherwise the
    // hint follows the tick count, so it can differ between paints.
    if (!m_bShowHints || m_pModel->RowCount() != 0)
        return -1;
    return static_cast<int>(HintIndex(m_fnTicks()));
}

QFont CReportCtrl::HintFont()
{
    QFont font;
    // The hint's own face where installed, else a close sans-serif face.
    font.setFamilies({QStringLiteral("Trebuchet MS"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Sans Serif")});
    font.setPointSizeF(15.6);
    return font;
}

void CReportCtrl::paintEvent(QPaintEvent* e)
{
    // The hint is painted on the viewport over what the tree view drew.
    QTreeView::paintEvent(e);
    const int hint = CurrentHintIndex();
    if (hint < 0)
        return;
    QPainter painter(viewport());
    const QFont font = HintFont();
    painter.setFont(font);
    const QFontMetrics fm(font);
    QRect area = viewport()->rect();
    // Only the top edge moves; the hint keeps the viewport's full width and wraps within it.
    area.setTop(HintTextTop(area.top(), area.top() + area.height(), fm.height()));
    const QString text = QString::fromUtf8(HintText(static_cast<unsigned>(hint)));
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // Opaque text: the lines' cells are white whatever lies below them (the window colour on
    // a dark palette, where white would glare and the text is lightened to read).
    const ReportColor window = ToReportColor(palette().color(QPalette::Base));
    const ReportColor textColor = ToReportColor(palette().color(QPalette::Text));
    const ReportColor box = ThemedBackColor(ShadeEven, window, textColor);
    // boundingRect gives the space the wrapped text takes, so filling just that rectangle makes
    // the text opaque without covering the rest of the viewport.
    const QRect textRect = painter.boundingRect(area, flags, text);
    painter.fillRect(textRect, ToQColor(box));
    // The text colour is chosen against the box colour it stands on.
    painter.setPen(ToQColor(ThemedTextColor(HintTextColor, box, window, textColor)));
    painter.drawText(area, flags, text);

    // The keyboard's way to the same, half a line below, in the list's own font.
    painter.setFont(QTreeView::font());
    const QString keys = QString::fromUtf8(HintKeyText(static_cast<unsigned>(hint)));
    QRect keyArea = area;
    // QRect's bottom is inclusive, hence the +1. The half-line gap uses the hint font's height,
    // although the key text is drawn in the list's font.
    keyArea.setTop(textRect.bottom() + 1 + fm.height() / 2);
    painter.fillRect(painter.boundingRect(keyArea, flags, keys), ToQColor(box));
    painter.drawText(keyArea, flags, keys);
}

void CReportCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const
{
    const ReportColor window = ToReportColor(option.palette.color(QPalette::Base));
    const ReportColor text = ToReportColor(option.palette.color(QPalette::Text));
    // Only a dark palette gets a changed copy of the option; a light one paints with the option as
    // given.
    if (IsDarkPalette(window, text))
    {
        // The style fills selected rows with the highlight; on a dark palette it is made to
        // carry the highlighted text (hot rows, where a style draws them, derive from it too).
        QStyleOptionViewItem themed = option;
        // Disabled keeps its highlight; only the active and inactive groups get a themed colour,
        // derived from their own highlight and highlighted text.
        for (const auto group : {QPalette::Active, QPalette::Inactive})
        {
            themed.palette.setColor(
                group, QPalette::Highlight,
                ToQColor(ThemedSelectionColor(
                    ToReportColor(option.palette.color(group, QPalette::Highlight)),
                    ToReportColor(option.palette.color(group, QPalette::HighlightedText)), window,
                    text)));
        }
        QTreeView::drawRow(painter, themed, index);
    }
    else
    {
        QTreeView::drawRow(painter, option, index);
    }
    // Grid lines are drawn after the row, over its cells.
    if ((m_dwExStyle & ReportExGridLines) == 0)
        return;
    painter->save();
    // This uses the widget's palette, not the option's.
    painter->setPen(palette().color(QPalette::Midlight));
    const QRect r = option.rect;
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    // Visual positions are walked and mapped to logical sections; sectionViewportPosition includes
    // the horizontal scroll, so the lines move with the columns.
    for (int p = 0; p < m_pHeader->count(); ++p)
    {
        const int logical = m_pHeader->logicalIndex(p);
        // Each vertical line falls on the last pixel of its section; for example, a section at 0
        // with size 80 gets x = 79.
        const int x =
            m_pHeader->sectionViewportPosition(logical) + m_pHeader->sectionSize(logical) - 1;
        painter->drawLine(x, r.top(), x, r.bottom());
    }
    painter->restore();
}

bool CReportCtrl::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::ToolTip && (m_dwExStyle & ReportExInfoTip) != 0)
    {
        // Info tips: the whole text of a cell that is cut short.
        const auto* help = static_cast<QHelpEvent*>(e);
        const QModelIndex cell = indexAt(help->pos());
        if (cell.isValid())
        {
            const QString text = m_pModel->data(cell, Qt::DisplayRole).toString();
            const QRect rect = CellEditRect(cell.row(), cell.column());
            // A tip shows only when the text is wider than the cell less 4 pixels; a 100-pixel
            // cell shows it for text of 97 pixels but not for 96.
            if (QFontMetrics(font()).horizontalAdvance(text) > rect.width() - 4)
            {
                // Passing the cell's rectangle hides the tip once the pointer leaves that cell.
                QToolTip::showText(help->globalPos(), text, viewport(), visualRect(cell));
                return true;
            }
        }
        // With info tips on, the event is consumed either way, so the tree view's own tool tips
        // never show and any old tip is hidden.
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QTreeView::viewportEvent(e);
}
