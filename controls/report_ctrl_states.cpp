// CReportCtrl: querying and changing row states (selected, focused, checked) by flag sets.
#include "controls/report_ctrl.h"

#include <QItemSelection>

#include <algorithm>
#include <climits>

// Caches the selection as sorted, disjoint ranges of rows, rebuilt only while m_bRunsValid is
// false. Whatever changes the selection must clear that flag for these ranges to stay correct.
const std::vector<std::pair<int, int>>& CReportCtrl::SelectedRuns() const
{
    if (!m_bRunsValid)
    {
        m_aSelectedRuns.clear();
        for (const QItemSelectionRange& range : selectionModel()->selection())
            m_aSelectedRuns.emplace_back(range.top(), range.bottom());
        std::sort(m_aSelectedRuns.begin(), m_aSelectedRuns.end());
        // Merge overlapping and touching runs.
        std::size_t out = 0;
        for (std::size_t i = 0; i < m_aSelectedRuns.size(); ++i)
        {
            if (out > 0 && m_aSelectedRuns[i].first <= m_aSelectedRuns[out - 1].second + 1)
                m_aSelectedRuns[out - 1].second =
                    std::max(m_aSelectedRuns[out - 1].second, m_aSelectedRuns[i].second);
            else
                m_aSelectedRuns[out++] = m_aSelectedRuns[i];
        }
        m_aSelectedRuns.resize(out);
        m_bRunsValid = true;
    }
    return m_aSelectedRuns;
}

// upper_bound with (nRow, INT_MAX) finds the first run that starts after nRow, so only the run
// before it can hold the row. Example: with runs (0,5), (8,9), row 7 finds (8,9); the run before
// it ends at 5, so row 7 is not selected.
bool CReportCtrl::IsRowSelected(int nRow) const
{
    const auto& runs = SelectedRuns();
    const auto it = std::upper_bound(runs.begin(), runs.end(), std::make_pair(nRow, INT_MAX));
    return it != runs.begin() && std::prev(it)->second >= nRow;
}

int CReportCtrl::CurrentRow() const
{
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Sets one bit from each pair (selected or unselected, check on or off, focused or unfocused), so
// a filter can ask for either side. The caller passes the current row in, so its loops read it
// only once.
unsigned CReportCtrl::StatesOf(int nRow, int nCurrent) const
{
    unsigned states = IsRowSelected(nRow) ? StateSelected : StateUnselected;
    states |= m_pModel->RowAt(nRow).bChecked ? StateCheckOn : StateCheckOff;
    states |= nRow == nCurrent ? StateFocused : StateUnfocused;
    return states;
}

unsigned CReportCtrl::QueryRowStates(int nRow) const
{
    if (!IsUiThread())
        return CallSent([&]() { return QueryRowStates(nRow); });
    if (!m_pModel->IsRow(nRow))
        return 0;
    return StatesOf(nRow, CurrentRow());
}

// Has no thread or range checks, which ApplyRowStates supplies. Focusing moves the current index
// without changing the selection, unfocusing clears it only when this row is current, and the
// result is always true.
bool CReportCtrl::ApplyRowStatesNow(int nRow, unsigned nFlags)
{
    m_pModel->Flush();
    const QModelIndex cell = m_pModel->index(nRow, 0);
    if ((nFlags & StateSelected) != 0)
        selectionModel()->select(cell, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if ((nFlags & StateUnselected) != 0)
        selectionModel()->select(cell, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    if ((nFlags & StateCheckOn) != 0)
        m_pModel->RowAt(nRow).bChecked = true;
    if ((nFlags & StateCheckOff) != 0)
        m_pModel->RowAt(nRow).bChecked = false;
    if ((nFlags & StateFocused) != 0)
        selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
    if ((nFlags & StateUnfocused) != 0 && CurrentRow() == nRow)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return true;
}

bool CReportCtrl::ApplyRowStates(int nRow, unsigned nFlags)
{
    if (!IsUiThread())
        return CallSent([&]() { return ApplyRowStates(nRow, nFlags); });
    if (nFlags == 0 || !m_pModel->IsRow(nRow))
        return false;
    return ApplyRowStatesNow(nRow, nFlags);
}

// Returns how many rows matched nFilter. Each row is tested as it stood before this call, except
// for the current row, which moves as focus flags are applied to earlier rows. Example:
// StateFocused over three matching rows leaves the last of them current.
int CReportCtrl::ApplyStatesToRows(unsigned nFilter, unsigned nFlags)
{
    if (!IsUiThread())
        return CallSent([&]() { return ApplyStatesToRows(nFilter, nFlags); });
    if (nFilter == 0 || nFlags == 0)
        return 0;
    m_pModel->Flush();
    // The selection changes as one block of runs: one signal instead of one per row, which
    // matters for "select all" over a long list.
    int current = CurrentRow();
    QItemSelection runs;
    int applied = 0;
    // A runStart of -1 means no run is open. Runs are opened only when selection flags are given,
    // and closeRun adds each block of consecutive matching rows to the selection as one range.
    int runStart = -1;
    const int rows = m_pModel->RowCount();
    const unsigned selectFlags = nFlags & (StateSelected | StateUnselected);
    const auto closeRun = [&](int end)
    {
        if (runStart >= 0)
            runs.select(m_pModel->index(runStart, 0), m_pModel->index(end, 0));
        runStart = -1;
    };
    for (int r = 0; r < rows; ++r)
    {
        if (!RowMatchesFilter(StatesOf(r, current), nFilter))
        {
            closeRun(r - 1);
            continue;
        }
        ++applied;
        if (selectFlags != 0 && runStart < 0)
            runStart = r;
        CReportModel::Row& row = m_pModel->RowAt(r);
        if ((nFlags & StateCheckOn) != 0)
            row.bChecked = true;
        if ((nFlags & StateCheckOff) != 0)
            row.bChecked = false;
        if ((nFlags & StateFocused) != 0)
            current = r;
        if ((nFlags & StateUnfocused) != 0 && current == r)
            current = -1;
    }
    closeRun(rows - 1);
    const auto rowsFlag = QItemSelectionModel::Rows;
    // If both selection flags are given, the runs are selected and then deselected, so they end up
    // unselected.
    if ((selectFlags & StateSelected) != 0)
        selectionModel()->select(runs, QItemSelectionModel::Select | rowsFlag);
    if ((selectFlags & StateUnselected) != 0)
        selectionModel()->select(runs, QItemSelectionModel::Deselect | rowsFlag);
    // The current index is set only if the loop actually moved it.
    if ((nFlags & (StateFocused | StateUnfocused)) != 0 && current != CurrentRow())
        selectionModel()->setCurrentIndex(current >= 0 ? m_pModel->index(current, 0)
                                                       : QModelIndex(),
                                          QItemSelectionModel::NoUpdate);
    return applied;
}

int CReportCtrl::CountRows(unsigned nFilter) const
{
    if (!IsUiThread())
        return CallSent([&]() { return CountRows(nFilter); });
    // A filter of exactly StateAll counts every row without reading any states.
    if (nFilter == StateAll)
        return m_pModel->RowCount();
    const int current = CurrentRow();
    int count = 0;
    for (int r = 0; r < m_pModel->RowCount(); ++r)
    {
        if (RowMatchesFilter(StatesOf(r, current), nFilter))
            ++count;
    }
    return count;
}

int CReportCtrl::FindRow(unsigned nFilter, int nAfter) const
{
    if (!IsUiThread())
        return CallSent([&]() { return FindRow(nFilter, nAfter); });
    const int current = CurrentRow();
    // The scan starts at the row after nAfter, and any nAfter below -1 starts it at row 0. Returns
    // -1 when no later row matches.
    for (int r = std::max(nAfter, -1) + 1; r < m_pModel->RowCount(); ++r)
    {
        if (RowMatchesFilter(StatesOf(r, current), nFilter))
            return r;
    }
    return -1;
}
