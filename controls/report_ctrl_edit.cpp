// CReportCtrl: in-place editing of cells with a line edit over the cell, and the clicks that
// start it.
#include "controls/report_ctrl.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace
{

// Maps a column's format to the small alignment code the edit box uses: 1 for centred, 2 for
// right, 0 for any other format. BeginCellEdit compares these codes with the one last applied, so
// the box's alignment is set only when it changes.
int EditAlignOf(int format)
{
    switch (format)
    {
    case FormatCenter:
        return 1;
    case FormatRight:
        return 2;
    default:
        return 0;
    }
}

// Turns a code from EditAlignOf into Qt flags. Every case keeps the text vertically centred, and
// any unknown code, including -1, falls back to left.
Qt::Alignment EditAlignment(int align)
{
    switch (align)
    {
    case 1:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case 2:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

// Disabling first ends any open edit, and that edit's text is committed, not dropped.
void CReportCtrl::EnableCellEditing(bool bEnable)
{
    if (!bEnable)
        FinishCellEdit(true);
    m_bEditEnabled = bEnable;
}

// Fails on a column the model does not have and on a column already listed, so each column appears
// at most once.
bool CReportCtrl::AddEditableColumn(int nColumn)
{
    if (!m_pModel->IsColumn(nColumn) || IsEditableColumn(nColumn))
        return false;
    m_aEditableColumns.push_back(static_cast<uint32_t>(nColumn));
    return true;
}

// The sign test comes before the cast, so a negative column is never looked up as a large unsigned
// number.
bool CReportCtrl::IsEditableColumn(int nColumn) const
{
    return nColumn >= 0 && std::find(m_aEditableColumns.begin(), m_aEditableColumns.end(),
                                     static_cast<uint32_t>(nColumn)) != m_aEditableColumns.end();
}

// An edit counts as open only while the stored row and column still exist in the model. The -1
// that FinishCellEdit stores, or a row removed since, reads as no edit.
bool CReportCtrl::IsCellEditing() const
{
    return m_pModel->IsRow(m_nEditRow) && m_pModel->IsColumn(m_nEditColumn);
}

// Builds the style option the view would paint this cell with, so the style can report where the
// text starts after any icon. The returned rectangle starts 2 pixels left of that text, without
// passing the cell's left edge, and runs to the cell's right edge.
QRect CReportCtrl::CellEditRect(int nRow, int nColumn) const
{
    m_pModel->Flush();
    const QModelIndex cell = m_pModel->index(nRow, nColumn);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(cell);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = m_pModel->data(cell, Qt::DisplayRole).toString();
    const QVariant icon = m_pModel->data(cell, Qt::DecorationRole);
    if (icon.isValid())
    {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.icon = icon.value<QIcon>();
        option.decorationSize = iconSize();
    }
    // The label: the text's own area, past any image, to the cell's right edge.
    const QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    QRect rect = option.rect;
    rect.setLeft(std::max(rect.left(), text.left() - 2));
    // The box is never shorter than the cell or than the line edit's own size hint, and a taller
    // box is centred on the cell. Example: a 20-pixel cell at top 100 with a 24-pixel hint gives
    // top 100 + (20 - 24) / 2 = 98 and height 24.
    const int height =
        std::max(rect.height(), m_pCellEdit ? m_pCellEdit->sizeHint().height() : rect.height());
    rect.setTop(rect.top() + (rect.height() - height) / 2);
    rect.setHeight(height);
    return rect;
}

// Does nothing when no box exists yet or no edit is open.
void CReportCtrl::PlaceCellEdit()
{
    if (m_pCellEdit != nullptr && IsCellEditing())
        m_pCellEdit->setGeometry(CellEditRect(m_nEditRow, m_nEditColumn));
}

// Returns false only for a cell the model lacks. Asking again for the cell already being edited
// returns true and keeps the text typed so far.
bool CReportCtrl::BeginCellEdit(int nRow, int nColumn)
{
    if (!m_pModel->IsRow(nRow) || !m_pModel->IsColumn(nColumn))
        return false;
    if (IsCellEditing() && nRow == m_nEditRow && nColumn == m_nEditColumn)
        return true;
    // Any other open edit is committed first. The owner's handling of that commit may add or
    // remove rows, so the target cell is checked again afterwards.
    FinishCellEdit(true);
    if (!m_pModel->IsRow(nRow) || !m_pModel->IsColumn(nColumn))
        return false;
    m_nEditRow = nRow;
    m_nEditColumn = nColumn;
    m_pModel->Flush();

    // The edited row becomes the current row and the only selected one.
    selectionModel()->setCurrentIndex(
        m_pModel->index(nRow, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    // With the header hidden, the box is always left-aligned.
    const int align = isHeaderHidden() ? 0 : EditAlignOf(m_pModel->ColumnAt(nColumn).nFormat);
    // The line edit is created once, as a child of the viewport so that visualRect's coordinates
    // place it directly, and it is reused for later edits. The event filter sends its keys to
    // eventFilter, and an m_nEditAlign of -1 forces the alignment to be set below.
    if (m_pCellEdit == nullptr)
    {
        m_pCellEdit = new QLineEdit(viewport());
        m_pCellEdit->setObjectName(QStringLiteral("reportCellEdit"));
        m_pCellEdit->setFrame(true);
        m_pCellEdit->installEventFilter(this);
        m_pCellEdit->hide();
        m_nEditAlign = -1;
    }
    if (align != m_nEditAlign)
    {
        m_nEditAlign = align;
        m_pCellEdit->setAlignment(EditAlignment(align));
    }
    m_pCellEdit->setFont(font());
    // The box has no label of its own: assistive technology reads the column it edits.
    const QString title = GetColumnTitle(nColumn).trimmed();
    m_pCellEdit->setAccessibleName(title.isEmpty() ? QStringLiteral("Cell") : title);
    PlaceCellEdit();

    const QString text = GetCellText(nRow, nColumn);
    m_pCellEdit->setText(text);
    m_pCellEdit->show();
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<std::size_t>(text.size()));
    // Only the first EditSelectionLength UTF-16 code units start out selected. The string_view
    // reads the QString's own buffer without copying it.
    m_pCellEdit->setSelection(0, static_cast<int>(EditSelectionLength(view)));
    m_pCellEdit->setFocus(Qt::OtherFocusReason);
    PlaceCellEdit();
    // For the first column only, the text as it stood when the edit began is kept in
    // m_strEditOriginal.
    if (nColumn == 0)
        m_strEditOriginal = GetCellText(nRow, 0);
    return true;
}

// Writes the text to the model only when bCommit is set and the text differs from the cell, and
// returns whether it did.
bool CReportCtrl::FinishCellEdit(bool bCommit)
{
    if (!IsCellEditing())
    {
        // The cell may have gone with its row; the box must not linger over another one.
        if (m_pCellEdit != nullptr && m_pCellEdit->isVisible())
            m_pCellEdit->hide();
        // Clearing both indices stops a stale row number from reading as an open edit again once
        // another row takes that index.
        m_nEditRow = m_nEditColumn = -1;
        return false;
    }
    const QString text = m_pCellEdit->text();
    bool changed = false;
    if (bCommit && text != GetCellText(m_nEditRow, m_nEditColumn))
    {
        m_pModel->SetText(m_nEditRow, m_nEditColumn, text.toStdString());
        changed = true;
        // The cell struct lives on this call's stack, so the pointer sent with the message is
        // valid only until this method returns.
        if (m_pNotifyWnd)
        {
            EditedCell cell{m_nEditRow, m_nEditColumn};
            m_pNotifyWnd->SendMessage(WM_REPORT_EDITED, reinterpret_cast<platform::WPARAM>(&cell),
                                      reinterpret_cast<platform::LPARAM>(this));
        }
    }
    // Focus is read before the box is hidden, and the view takes focus back only if the box held
    // it.
    const bool hadFocus = m_pCellEdit->hasFocus();
    m_pCellEdit->hide();
    m_nEditRow = m_nEditColumn = -1;
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    return changed;
}

// Adjusts the vertical scroll bar by the row's overshoot past the viewport, either upward or
// downward. Example: a row whose bottom is at 509 in a viewport 500 high moves the bar by 509 + 1
// - 500 = 10.
void CReportCtrl::EnsureRowVisible(int nRow)
{
    m_pModel->Flush();
    const QRect rect = visualRect(m_pModel->index(nRow, 0));
    QScrollBar* bar = verticalScrollBar();
    if (rect.top() < 0)
        bar->setValue(bar->value() + rect.top());
    else if (rect.bottom() >= viewport()->height())
        bar->setValue(bar->value() + rect.bottom() + 1 - viewport()->height());
}

// Backtab counts as Shift+Tab. Any key not listed returns false, so the line edit handles it
// normally, and EditKeyRule picks the action from the key, Shift, the cell, the row count and the
// editable columns.
bool CReportCtrl::HandleEditKey(QKeyEvent* e)
{
    EditKey key;
    bool shift = (e->modifiers() & Qt::ShiftModifier) != 0;
    switch (e->key())
    {
    case Qt::Key_Tab:
        key = EditKey::Tab;
        break;
    case Qt::Key_Backtab:
        key = EditKey::Tab;
        shift = true;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = EditKey::Enter;
        break;
    case Qt::Key_Escape:
        key = EditKey::Escape;
        break;
    case Qt::Key_Up:
        key = EditKey::Up;
        break;
    case Qt::Key_Down:
        key = EditKey::Down;
        break;
    default:
        return false;
    }
    const EditKeyAction action = EditKeyRule(key, shift, m_nEditRow, m_nEditColumn,
                                             m_pModel->RowCount(), m_aEditableColumns);
    switch (action.kind)
    {
    case EditKeyAction::Commit:
        FinishCellEdit(true);
        break;
    case EditKeyAction::Discard:
        FinishCellEdit(false);
        break;
    // Moving commits the current edit first. For Tab the target column is scrolled into view; for
    // other keys the target row is scrolled to only if it exists, and BeginCellEdit then fails
    // quietly on a cell the model lacks.
    case EditKeyAction::MoveToCell:
        FinishCellEdit(true);
        if (key == EditKey::Tab)
            ScrollColumnIntoView(action.column, false);
        else if (m_pModel->IsRow(action.row))
            EnsureRowVisible(action.row);
        BeginCellEdit(action.row, action.column);
        break;
    }
    return true;
}

// Events on the box are intercepted only while an edit is open; everything else goes to the base
// filter.
bool CReportCtrl::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_pCellEdit && IsCellEditing())
    {
        if (e->type() == QEvent::ShortcutOverride)
        {
            // The edit keys are ours even where the window has shortcuts for them.
            const auto* key = static_cast<QKeyEvent*>(e);
            switch (key->key())
            {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
            case Qt::Key_Up:
            case Qt::Key_Down:
                e->accept();
                return true;
            default:
                break;
            }
        }
        if (e->type() == QEvent::KeyPress && HandleEditKey(static_cast<QKeyEvent*>(e)))
            return true;
    }
    return QTreeView::eventFilter(watched, e);
}

// Handles single and double left clicks. It commits any open edit and records, before the base
// handler changes the selection, whether the clicked row was already selected and current. An edit
// then opens only if editing is enabled, no edit was open, that row was selected and current, and
// the column is editable, so a first click selects and a later click edits.
void CReportCtrl::ClickToEdit(QMouseEvent* e, bool bDouble)
{
    const QModelIndex hit = indexAt(e->position().toPoint());
    const int row = hit.isValid() ? hit.row() : -1;
    const int column = hit.isValid() ? hit.column() : -1;
    const bool wasEditing = IsCellEditing();
    FinishCellEdit(true);
    const unsigned both = StateSelected | StateFocused;
    const bool selectedAndFocused = m_pModel->IsRow(row) && (QueryRowStates(row) & both) == both;
    // While m_bInClick is set, the base handler's nested press and double-click events go straight
    // to QTreeView instead of coming back here.
    m_bInClick = true;
    if (bDouble)
        QTreeView::mouseDoubleClickEvent(e);
    else
        QTreeView::mousePressEvent(e);
    m_bInClick = false;
    if (bDouble)
        emit RowDoubleClicked(row);
    if (m_bEditEnabled && !wasEditing && selectedAndFocused && IsEditableColumn(column))
        BeginCellEdit(row, column);
}

// Left presses go through ClickToEdit. Right and middle presses commit any open edit first, and
// right presses then report the row under the mouse, or -1, with the global position.
void CReportCtrl::mousePressEvent(QMouseEvent* e)
{
    if (m_bInClick)
    {
        QTreeView::mousePressEvent(e);
        return;
    }
    if (e->button() == Qt::LeftButton)
    {
        ClickToEdit(e, false);
        return;
    }
    if (e->button() == Qt::RightButton || e->button() == Qt::MiddleButton)
        FinishCellEdit(true);
    QTreeView::mousePressEvent(e);
    if (e->button() == Qt::RightButton)
    {
        const QModelIndex hit = indexAt(e->position().toPoint());
        emit RowRightClicked(hit.isValid() ? hit.row() : -1, e->globalPosition().toPoint());
    }
}

// Works as mousePressEvent does for double clicks, but emits no right-click signal.
void CReportCtrl::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (m_bInClick)
    {
        QTreeView::mouseDoubleClickEvent(e);
        return;
    }
    if (e->button() == Qt::LeftButton)
    {
        ClickToEdit(e, true);
        return;
    }
    if (e->button() == Qt::RightButton || e->button() == Qt::MiddleButton)
        FinishCellEdit(true);
    QTreeView::mouseDoubleClickEvent(e);
}
