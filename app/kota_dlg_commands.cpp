// The main window's file commands on the rows of its list: open, remove, select all, rename
// and properties. Those that change the list wait while a load runs.
#include "app/kota_dlg.h"

#include "app/file_commands.h"
#include "app/file_entry.h"
#include "app/kota_dlg_rows.h"
#include "app/list_commands.h"
#include "controls/report_ctrl.h"
#include "platform/message_box.h"

#include <vector>

using app::main_window::EntryOf;
using app::main_window::OwnedEntryOf;
using app::main_window::ToNative;

std::string CKOTADlg::RowFilePath(int row) const
{
    // The bytes the system gave, not the cells: a shown name that is not UTF-8 cannot name
    // its file again. A rename in place keeps them up to date.
    const AudioFileEntry* entry = EntryOf(m_pList->GetRowUserData(row));
    return entry ? entry->path : std::string();
}

int CKOTADlg::FindRowOfEntry(const AudioFileEntry* entry) const
{
    for (int row = 0; row < m_pList->GetRowCount(); ++row)
        if (m_pList->GetRowUserData(row) == entry)
            return row;
    return -1;
}

void CKOTADlg::OnOpen()
{
    if (m_bLoading)
        return;
    const int row = m_pList->FindRow(StateSelected, -1);
    if (row < 0)
        return;
    AudioFileEntry* entry = OwnedEntryOf(m_pList->GetRowUserData(row));
    if (OpenListFile(RowFilePath(row)) != OpenResult::RemoveRow)
        return;
    // The question was modal: look the row up again rather than trust its old index.
    const int current = FindRowOfEntry(entry);
    if (m_bLoading || current < 0)
        return;
    m_bBusy = true;
    if (entry)
        m_totals.Remove(*entry);
    m_pList->RemoveRow(current, false);
    m_aEntries.erase(entry);
    m_bBusy = false;
    RefreshAfterRemoval();
}

void CKOTADlg::OnRemoveSelected()
{
    if (m_bLoading)
        return;
    // An edit of a row that stays is kept, as a single removal keeps it; one of a row that
    // goes is dropped with it. A kept rename may show its box, so this comes first.
    if (m_pList->IsCellEditing())
    {
        const bool rowStays = (m_pList->QueryRowStates(m_pList->GetEditRow()) & StateSelected) == 0;
        m_pList->FinishCellEdit(rowStays);
    }
    m_bBusy = true;
    m_pList->SetRedraw(false);
    // The totals and entries row by row, the rows in one batch: one by one, removing
    // thousands of selected rows would move the rest of the list once per row.
    std::vector<AudioFileEntry*> gone;
    for (int row = m_pList->FindRow(StateSelected, -1); row >= 0;
         row = m_pList->FindRow(StateSelected, row))
    {
        AudioFileEntry* entry = OwnedEntryOf(m_pList->GetRowUserData(row));
        if (entry)
            m_totals.Remove(*entry);
        gone.push_back(entry);
    }
    m_pList->RemoveRows(StateSelected);
    for (AudioFileEntry* entry : gone)
        m_aEntries.erase(entry);
    RefreshAfterRemoval();
    m_pList->SetRedraw(true);
    m_bBusy = false;
}

void CKOTADlg::OnSelectAll()
{
    if (m_bLoading)
        return;
    // One pane update at the end instead of one per row.
    m_bBusy = true;
    m_pList->ApplyStatesToRows(StateAll, StateSelected);
    m_bBusy = false;
    UpdateSelectionPane();
}

void CKOTADlg::OnRename()
{
    if (m_bLoading)
        return;
    const int row = m_pList->FindRow(StateSelected, -1);
    if (row < 0)
        return;
    m_pList->SetEditOriginal(m_pList->GetCellText(row, ColName));
    m_pList->BeginCellEdit(row, ColName);
}

void CKOTADlg::OnRenameCommitted(const EditedCell& cell)
{
    // Not refused during a load: the cell already shows the new name, and the loader only
    // appends rows, so the file follows the cell.
    if (cell.nColumn != ColName || cell.nRow < 0 || cell.nRow >= m_pList->GetRowCount())
        return;
    const QString original = m_pList->GetEditOriginal();
    const QString name = m_pList->GetCellText(cell.nRow, ColName);
    // The file is found by its own bytes; the new name is the text typed.
    if (AudioFileEntry* entry = OwnedEntryOf(m_pList->GetRowUserData(cell.nRow)))
    {
        const std::string newName = ToNative(name);
        if (RenameListFile(entry->path, newName) == 0)
        {
            entry->path = FolderWithSeparator(entry->path) + newName;
            return;
        }
    }
    // The old name goes back first, so the editor does not linger over the box with the
    // refused name in it.
    m_pList->SetCellText(cell.nRow, ColName, original);
    platform::ShowMessageBox(RenameFailedText, platform::MbOk | platform::MbIconWarning);
}

void CKOTADlg::OnProperties()
{
    if (m_bLoading)
        return;
    const int row = m_pList->FindRow(StateSelected, -1);
    if (row < 0)
        return;
    ShowFileProperties(RowFilePath(row), this);
}
