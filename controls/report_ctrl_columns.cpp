// CReportCtrl: columns (adding, removing, order, widths, showing and hiding), the header's
// menu, drags and images.
#include "controls/report_ctrl.h"

#include "controls/report_header.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include <algorithm>

int CReportCtrl::AddColumn(int nColumn, const QString& strTitle, int nFormat, int nWidth,
                           int /*nSubItem*/)
{
    // Any open cell edit is committed first, so its text lands in the cells it was opened on
    // rather than in columns that shift. nSubItem plays no part.
    FinishCellEdit(true);
    if (nColumn < 0)
        return -1;
    CReportModel::Column info;
    info.strTitle = strTitle;
    info.nFormat = nFormat;
    return OnInsertColumn(nColumn, info, nWidth);
}

int CReportCtrl::OnInsertColumn(int nColumn, const CReportModel::Column& info, int nWidth)
{
    // The model picks the real index, which may differ from nColumn; every per-column table below
    // is updated at that index.
    const int at = m_pModel->InsertColumn(nColumn, info);
    // A negative width becomes 0 before it sizes the section and is kept as the column's state
    // width.
    const int width = std::max(nWidth, 0);
    m_pHeader->resizeSection(at, width);
    m_pHeader->setSectionResizeMode(at, QHeaderView::Interactive);
    // A state is added only while there are fewer states than model columns, so the list keeps at
    // most one state per column.
    if (m_aColumnStates.size() < static_cast<std::size_t>(m_pModel->ColumnCount()))
    {
        m_aColumnStates.insert(m_aColumnStates.begin() + at, ColumnState{1, width, -1});
    }
    // Value hooks are kept aligned only as far as the vector reaches. A column past its end gets
    // no entry and compares by text. An empty vector with at = 0 still gets an empty hook
    // inserted.
    if (static_cast<std::size_t>(at) <= m_aValueHooks.size())
        m_aValueHooks.insert(m_aValueHooks.begin() + at, ValueHook());
    return at;
}

bool CReportCtrl::DeleteColumn(int nColumn)
{
    // The edit is committed before the column goes, as in AddColumn.
    FinishCellEdit(true);
    if (!m_pModel->IsColumn(nColumn))
        return false;
    return OnDeleteColumn(nColumn);
}

bool CReportCtrl::OnDeleteColumn(int nColumn)
{
    m_pModel->RemoveColumn(nColumn);
    // Erasing shifts the states and hooks of later columns down by one, matching the model's new
    // indexes.
    if (static_cast<std::size_t>(nColumn) < m_aColumnStates.size())
        m_aColumnStates.erase(m_aColumnStates.begin() + nColumn);
    if (static_cast<std::size_t>(nColumn) < m_aValueHooks.size())
        m_aValueHooks.erase(m_aValueHooks.begin() + nColumn);
    return true;
}

int CReportCtrl::GetColumnCount() const
{
    return m_pModel->ColumnCount();
}

QString CReportCtrl::GetColumnTitle(int nColumn) const
{
    return m_pModel->IsColumn(nColumn) ? m_pModel->ColumnAt(nColumn).strTitle : QString();
}

bool CReportCtrl::IsHiddenColumn(int nColumn) const
{
    // A column without a state counts as shown.
    return nColumn >= 0 && static_cast<std::size_t>(nColumn) < m_aColumnStates.size() &&
           m_aColumnStates[static_cast<std::size_t>(nColumn)].bVisible == 0;
}

std::vector<int> CReportCtrl::GetColumnOrder() const
{
    std::vector<int> order;
    // Logical indexes in display order. For example, if column 2 was dragged to the front of
    // three, this gives {2, 0, 1}.
    for (int p = 0; p < m_pHeader->count(); ++p)
        order.push_back(m_pHeader->logicalIndex(p));
    return order;
}

bool CReportCtrl::SetColumnOrder(const std::vector<int>& order)
{
    if (static_cast<int>(order.size()) != m_pHeader->count())
        return false;
    // Accepts only a permutation of 0..count-1. {2, 0, 1} sorts to {0, 1, 2} and passes. {0, 0, 2}
    // sorts to {0, 0, 2} and fails at i = 1. A list of the wrong size fails above.
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < static_cast<int>(sorted.size()); ++i)
    {
        if (sorted[static_cast<std::size_t>(i)] != i)
            return false;
    }
    ApplyColumnOrder(order);
    return true;
}

void CReportCtrl::ApplyColumnOrder(const std::vector<int>& order)
{
    m_bReordering = true;
    // Position by position, the wanted column is moved from where it is now into p. Positions
    // before p already hold their columns, so each column is moved at most once.
    for (int p = 0; p < static_cast<int>(order.size()); ++p)
    {
        const int from = m_pHeader->visualIndex(order[static_cast<std::size_t>(p)]);
        if (from != p)
            m_pHeader->moveSection(from, p);
    }
    m_bReordering = false;
}

bool CReportCtrl::ShowColumn(int nColumn, bool bShow)
{
    if (!m_pModel->IsColumn(nColumn) || static_cast<std::size_t>(nColumn) >= m_aColumnStates.size())
        return false;
    ColumnState& state = m_aColumnStates[static_cast<std::size_t>(nColumn)];
    // Hiding a hidden column again would save its width of 0 and lose the real one.
    if ((state.bVisible != 0) == bShow)
        return true;

    // Painting stays off while the order and width change, and the earlier setting is restored
    // afterwards, so the intermediate layouts are not drawn.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    std::vector<int> order = GetColumnOrder();
    if (bShow)
    {
        ShowColumnInOrder(order, nColumn, state.nRestorePos,
                          [this](int c) { return IsHiddenColumn(c); });
    }
    else
    {
        // On hiding, the restore position is set to the model's column count at that moment.
        state.nRestorePos = m_pModel->ColumnCount();
        HideColumnInOrder(order, nColumn);
    }
    ApplyColumnOrder(order);
    if (bShow)
    {
        // The column is marked visible before its width is set, because OnSetColumnWidth refuses
        // hidden columns. Only the low 16 bits of the saved width are used.
        state.bVisible = 1;
        SetColumnWidth(nColumn, state.nSavedWidth & 0xFFFF);
        m_pHeader->setSectionResizeMode(nColumn, QHeaderView::Interactive);
    }
    else
    {
        // The width is saved and zeroed while the column still counts as visible, for the same
        // reason; it is marked hidden only after that.
        state.nSavedWidth = GetColumnWidth(nColumn);
        SetColumnWidth(nColumn, 0);
        state.bVisible = 0;
        // Qt's own guard against dragging the divider, besides OnHeaderBeginTrack.
        m_pHeader->setSectionResizeMode(nColumn, QHeaderView::Fixed);
    }
    setUpdatesEnabled(updates);
    viewport()->update();
    return true;
}

bool CReportCtrl::IsColumnShown(int nColumn) const
{
    if (!m_pModel->IsColumn(nColumn) || static_cast<std::size_t>(nColumn) >= m_aColumnStates.size())
        return false;
    return m_aColumnStates[static_cast<std::size_t>(nColumn)].bVisible != 0;
}

std::optional<ColumnState> CReportCtrl::GetColumnState(int nColumn) const
{
    // The state is returned as a copy; nullopt for a column with no model entry or no state.
    if (!m_pModel->IsColumn(nColumn) || static_cast<std::size_t>(nColumn) >= m_aColumnStates.size())
        return std::nullopt;
    return m_aColumnStates[static_cast<std::size_t>(nColumn)];
}

bool CReportCtrl::SetColumnWidth(int nColumn, int nWidth)
{
    if (!m_pModel->IsColumn(nColumn))
        return false;
    return OnSetColumnWidth(nColumn, nWidth);
}

bool CReportCtrl::OnSetColumnWidth(int nColumn, int nWidth)
{
    // Widths are refused for a hidden column, so it stays at 0 until ShowColumn marks it visible
    // again.
    if (IsHiddenColumn(nColumn))
        return false;
    if (nWidth == ColumnAutoSize || nWidth == ColumnAutoSizeUseHeader)
        nWidth = ContentWidth(nColumn, nWidth == ColumnAutoSizeUseHeader);
    // Negative values other than the two auto-size codes are refused, for example -3.
    if (nWidth < 0)
        return false;
    m_pHeader->resizeSection(nColumn, nWidth);
    return true;
}

int CReportCtrl::GetColumnWidth(int nColumn) const
{
    // A column not in the model reads as width 0.
    return m_pModel->IsColumn(nColumn) ? m_pHeader->sectionSize(nColumn) : 0;
}

int CReportCtrl::ContentWidth(int nColumn, bool bUseHeader) const
{
    m_pModel->Flush();
    // Measure every row's text cheaply, then let the delegate size the widest ones (with and
    // without an image), so the result matches what painting needs.
    const QFontMetrics fm(font());
    // The widest row with an image and the widest without are tracked apart, because an image adds
    // room that plain text measurement leaves out. Only those two rows go to the delegate's
    // sizeHint, not every row.
    int widestPlain = -1, widestPlainWidth = -1;
    int widestImage = -1, widestImageWidth = -1;
    const auto& images = m_pModel->SmallImages();
    for (int r = 0; r < m_pModel->RowCount(); ++r)
    {
        const int w = fm.horizontalAdvance(QString::fromStdString(m_pModel->Text(r, nColumn)));
        const int32_t image = m_pModel->Image(r, nColumn);
        const bool hasImage = image >= 0 && image < static_cast<int32_t>(images.size());
        int& best = hasImage ? widestImageWidth : widestPlainWidth;
        if (w > best)
        {
            best = w;
            (hasImage ? widestImage : widestPlain) = r;
        }
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int width = 0;
    for (const int r : {widestPlain, widestImage})
    {
        if (r >= 0)
            width = std::max(width,
                             itemDelegate()->sizeHint(option, m_pModel->index(r, nColumn)).width());
    }
    // With no rows the width comes only from the focus frame margin. For example, a margin of 2
    // gives 2 * (2 + 1) = 6.
    if (m_pModel->RowCount() == 0)
    {
        // An empty column still keeps room for its margins.
        width = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    }
    if (bUseHeader)
    {
        const QFontMetrics hfm(m_pHeader->font());
        const CReportModel::Column& column = m_pModel->ColumnAt(nColumn);
        const int margin =
            std::max(6, style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_pHeader));
        // The title needs its text plus a margin of at least 6 on each side, plus 2. A 50-pixel
        // title with margin 6 needs 50 + 12 + 2 = 64, and 84 with a header image (16 + 4 more).
        int title = hfm.horizontalAdvance(column.strTitle) + 2 * margin + 2;
        if (column.nImage >= 0)
            title += 16 + 4;
        width = std::max(width, title);
    }
    return width;
}

bool CReportCtrl::FitColumn(int nColumn, bool bUseHeader)
{
    const int mode = bUseHeader ? ColumnAutoSizeUseHeader : ColumnAutoSize;
    if (nColumn == -1)
    {
        // Column -1 fits every column; hidden ones refuse the width, and the result is true
        // regardless.
        for (int c = 0; c < m_pModel->ColumnCount(); ++c)
            SetColumnWidth(c, mode);
        return true;
    }
    return SetColumnWidth(nColumn, mode);
}

bool CReportCtrl::ScrollColumnIntoView(int nColumn, bool bPartlyEnough)
{
    if (!m_pModel->IsColumn(nColumn))
        return false;
    // Edges in content coordinates. ColumnScrollDelta compares them with the scroll value and
    // viewport width, and a nonzero result scrolls by that amount.
    const int left = m_pHeader->sectionPosition(nColumn);
    const int right = left + m_pHeader->sectionSize(nColumn);
    const int scroll = horizontalScrollBar()->value();
    const int delta = ColumnScrollDelta(left, right, scroll, 0, viewport()->width(), bPartlyEnough);
    if (delta != 0)
        horizontalScrollBar()->setValue(scroll + delta);
    return true;
}

void CReportCtrl::BuildHeaderMenu(QMenu& menu)
{
    for (int c = 0; c < m_pModel->ColumnCount(); ++c)
    {
        // A separator goes between the third and fourth columns.
        if (c == 3)
            menu.addSeparator();
        QAction* action = menu.addAction(m_pModel->ColumnAt(c).strTitle);
        action->setData(c);
        action->setCheckable(true);
        action->setChecked(IsColumnShown(c));
        // Name and path identify a file: they stay.
        action->setEnabled(c >= 2);
        // Each item toggles its own column through OnCommand, which reads the shown state again
        // when triggered.
        connect(action, &QAction::triggered, this, [this, c]() { OnCommand(c); });
    }
}

void CReportCtrl::OnContextMenu(const QPoint& globalPos, bool bFromKeyboard)
{
    // The menu key means the row menu; the header menu has keys of its own (Ctrl+Shift+F10).
    if (bFromKeyboard || isHeaderHidden())
        return;
    // Right clicks on rows belong to the owner (RowRightClicked).
    if (!m_pHeader->rect().contains(m_pHeader->mapFromGlobal(globalPos)))
        return;
    ShowHeaderMenu(globalPos);
}

void CReportCtrl::ShowHeaderMenu(const QPoint& globalPos)
{
    // The menu deletes itself when closed. popup does not block, so nothing here waits for the
    // choice.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    BuildHeaderMenu(*menu);
    menu->popup(globalPos);
}

void CReportCtrl::OpenRowMenuFromKeyboard()
{
    // As a right click on the current row would open it, placed under the current cell.
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    const QRect cell = visualRect(current);
    // The x position is clamped into the viewport, so the menu still opens over the list when the
    // cell is scrolled partly off to the left.
    const int left = std::clamp(cell.left(), 0, std::max(0, viewport()->width() - 1));
    emit RowRightClicked(current.row(), viewport()->mapToGlobal(QPoint(left, cell.bottom())));
}

void CReportCtrl::OpenHeaderMenuFromKeyboard()
{
    if (isHeaderHidden() || m_pModel->ColumnCount() == 0)
        return;
    // Under the focused column's title, else under the first shown one.
    int column = FocusedColumn();
    // The loop stops at the first shown column in display order, or not at all when a focused
    // column exists.
    for (int p = 0; column < 0 && p < m_pHeader->count(); ++p)
    {
        if (!IsHiddenColumn(m_pHeader->logicalIndex(p)))
            column = m_pHeader->logicalIndex(p);
    }
    if (column < 0)
        return;
    ScrollColumnIntoView(column, true);
    // The x position is clamped to the header's width, so a column scrolled partly out still gets
    // its menu over the header.
    const int x = std::clamp(m_pHeader->sectionViewportPosition(column), 0,
                             std::max(0, m_pHeader->width() - 1));
    m_bKeyboardColumn = true;
    UpdateHeaderFocus();
    ShowHeaderMenu(m_pHeader->mapToGlobal(QPoint(x, m_pHeader->height())));
}

int CReportCtrl::FocusedColumn() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || IsHiddenColumn(current.column()))
        return -1;
    return current.column();
}

void CReportCtrl::MoveFocusedColumn(int step)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // The walk goes one display position at a time, skipping hidden columns, and stops at either
    // edge without wrapping.
    for (int p = m_pHeader->visualIndex(current.column()) + step; p >= 0 && p < m_pHeader->count();
         p += step)
    {
        const int column = m_pHeader->logicalIndex(p);
        if (IsHiddenColumn(column))
            continue;
        // The current cell moves along the row; the selection stays as it is.
        m_bMovingColumn = true;
        selectionModel()->setCurrentIndex(current.sibling(current.row(), column),
                                          QItemSelectionModel::NoUpdate);
        m_bMovingColumn = false;
        break;
    }
    // The flag is set even at an edge where nothing moved, so the frame still shows after Left or
    // Right.
    m_bKeyboardColumn = true;
    if (FocusedColumn() >= 0)
        ScrollColumnIntoView(FocusedColumn(), false);
    UpdateHeaderFocus();
}

void CReportCtrl::UpdateHeaderFocus()
{
    // Column -1 clears the frame. It is called after focus changes and current-cell changes, so
    // the frame shows only while the list has the focus.
    m_pHeader->SetFocusSection(m_bKeyboardColumn && hasFocus() ? FocusedColumn() : -1);
}

void CReportCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    // A click on another column takes the frame away until the keyboard moves it again.
    if (current.column() != previous.column() && !m_bMovingColumn)
        m_bKeyboardColumn = false;
    UpdateHeaderFocus();
}

void CReportCtrl::focusInEvent(QFocusEvent* e)
{
    QTreeView::focusInEvent(e);
    UpdateHeaderFocus();
}

void CReportCtrl::focusOutEvent(QFocusEvent* e)
{
    QTreeView::focusOutEvent(e);
    UpdateHeaderFocus();
}

void CReportCtrl::OnCommand(int nId)
{
    if (!m_pModel->IsColumn(nId))
        return;
    // The column is shown or hidden opposite to its current state; ShowColumn returns early when
    // nothing would change.
    ShowColumn(nId, !IsColumnShown(nId));
}

void CReportCtrl::contextMenuEvent(QContextMenuEvent* e)
{
    // The menu key (as the system delivers it): the row menu, or with Ctrl the header menu.
    if (e->reason() == QContextMenuEvent::Keyboard && hasFocus())
    {
        if (e->modifiers() & Qt::ControlModifier)
            OpenHeaderMenuFromKeyboard();
        else
            OpenRowMenuFromKeyboard();
        e->accept();
        return;
    }
    OnContextMenu(e->globalPos(), e->reason() == QContextMenuEvent::Keyboard);
    // The event is accepted in every case, so it never travels on to the parent widget.
    e->accept();
}

bool CReportCtrl::OnHeaderBeginTrack(int nColumn)
{
    // An open edit is dropped without committing, since the edit box would no longer match the
    // cell it covers.
    FinishCellEdit(false);
    return IsHiddenColumn(nColumn);
}

void CReportCtrl::OnHeaderEndDrag(int /*nColumn*/, int nOldPos, int nNewPos)
{
    FinishCellEdit(false);
    // Qt has already moved the column: judge the drop against the order before it.
    std::vector<int> before = GetColumnOrder();
    // The order from before the drop is rebuilt. For example, with the order {0, 2, 1, 3}, nOldPos
    // 1 and nNewPos 2, the moved column is 1, and removing and reinserting it gives {0, 1, 2, 3}.
    const int moved = before[static_cast<std::size_t>(nNewPos)];
    before.erase(before.begin() + nNewPos);
    before.insert(before.begin() + nOldPos, moved);
    const int target =
        ClampDropPosition(before, nNewPos, [this](int c) { return IsHiddenColumn(c); });
    // When ClampDropPosition gives another position, the column is moved there, flagged as our own
    // move.
    if (target != nNewPos)
    {
        m_bReordering = true;
        m_pHeader->moveSection(nNewPos, target);
        m_bReordering = false;
    }
}

void CReportCtrl::OnHeaderDividerDblClick(int nColumn)
{
    FitColumn(nColumn, false);
}

void CReportCtrl::SetColumnImage(int nColumn, int nImage, bool bImageOnLeft)
{
    if (!m_bHeaderImagesSet)
    {
        m_pHeader->SetImages(m_pModel->SmallImages());
        m_bHeaderImagesSet = true;
    }
    if (!m_pModel->IsColumn(nColumn))
        return;
    CReportModel::Column& column = m_pModel->ColumnAt(nColumn);
    // The change is written into the model's column and then announced with HeaderChanged, so the
    // header redraws its image.
    column.nImage = nImage;
    column.bImageOnLeft = bImageOnLeft;
    m_pModel->HeaderChanged(nColumn);
}

int CReportCtrl::GetColumnImage(int nColumn) const
{
    return m_pModel->IsColumn(nColumn) ? m_pModel->ColumnAt(nColumn).nImage : -1;
}

bool CReportCtrl::EnableHeaderClicks(bool bEnable)
{
    // Refused when the control was made without a header.
    if ((m_dwStyle & ReportStyleNoColumnHeader) != 0)
        return false;
    m_pHeader->setSectionsClickable(bEnable);
    // An immediate repaint shows the new clickable state at once.
    m_pHeader->viewport()->repaint();
    return true;
}
