// CReportCtrl: sorting by the header's keys and shading rows.
#include "controls/report_ctrl.h"

#include "controls/report_header.h"

// The sort keys are updated for every click. Rows are sorted, with tinting, only when the column
// exists and the header is shown with clickable sections, so otherwise the keys change without a
// sort.
void CReportCtrl::OnColumnClick(int nColumn)
{
    UpdateSortKeysOnClick(m_aSortInfo, nColumn);
    FinishCellEdit(true);
    if (nColumn < m_pModel->ColumnCount() && !isHeaderHidden() && m_pHeader->sectionsClickable())
        SortRows(0, m_pModel->RowCount() - 1, true);
}

void CReportCtrl::SortRows(int nFirst, int nLast, bool bTint)
{
    if (!IsUiThread())
        return CallSent([&]() { SortRows(nFirst, nLast, bTint); });
    // g_bListBusy stays set through both the sort and the shading.
    g_bListBusy = true;
    FinishCellEdit(true);
    // Updates stay off until ApplyRowShading turns them back on at its end.
    setUpdatesEnabled(false);
    // With no sort keys, the rows keep their order and only the shading is redone. The notify
    // window is posted the primary column, with 1 for ascending or 0 for descending.
    if (!m_aSortInfo.empty())
    {
        const ColumnSortInfo primary = m_aSortInfo.front();
        SortRowRange(nFirst, nLast, primary.nColumn, primary.bAscending != 0);
        if (m_pNotifyWnd)
            m_pNotifyWnd->PostMessage(WM_REPORT_SORTED,
                                      static_cast<platform::WPARAM>(primary.nColumn),
                                      primary.bAscending != 0 ? 1 : 0);
    }
    ApplyRowShading(bTint);
    g_bListBusy = false;
}

// A column with a value hook compares the hook's values for the two rows' user data. Any other
// column, including one past the end of the hook list, compares the cells' text bytes.
int CReportCtrl::CompareCells(int nRow1, int nRow2, int32_t nColumn) const
{
    if (nColumn >= 0 && static_cast<std::size_t>(nColumn) < m_aValueHooks.size())
    {
        const ValueHook& hook = m_aValueHooks[static_cast<std::size_t>(nColumn)];
        if (hook)
            return CompareValues(hook(m_pModel->RowAt(nRow1).data.pUserData),
                                 hook(m_pModel->RowAt(nRow2).data.pUserData));
    }
    return CompareTextBytes(m_pModel->Text(nRow1, nColumn), m_pModel->Text(nRow2, nColumn));
}

// Rows outside the model compare equal, and a negative key index counts as key 0.
int CReportCtrl::CompareRows(int nRow1, int nRow2, int nColumn, int nKey) const
{
    if (!m_pModel->IsRow(nRow1) || !m_pModel->IsRow(nRow2))
        return 0;
    return CompareRowsByKeys(nRow1, nRow2, nColumn, static_cast<std::size_t>(std::max(nKey, 0)),
                             m_aSortInfo,
                             [this](int r1, int r2, int32_t c) { return CompareCells(r1, r2, c); });
}

// Returns false for a range outside the model or for fewer than two rows. Otherwise it sorts a
// list of the range's row indices by all sort keys, starting with nColumn, and has the model
// reorder the range to match that list.
bool CReportCtrl::SortRowRange(int nFirst, int nLast, int nColumn, bool bAscending)
{
    if (!(0 <= nFirst && nFirst < nLast && nLast < m_pModel->RowCount()))
        return false;
    FinishCellEdit(true);
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(nLast - nFirst + 1));
    for (int r = nFirst; r <= nLast; ++r)
        rows.push_back(r);
    const std::function<int(int, int, int32_t)> compareCells = [this](int r1, int r2, int32_t c)
    { return CompareCells(r1, r2, c); };
    QuickSortRows(rows, bAscending,
                  [&](int r1, int r2)
                  { return CompareRowsByKeys(r1, r2, nColumn, 0, m_aSortInfo, compareCells); });
    m_pModel->PermuteRows(nFirst, rows);
    return true;
}

// A row is invalid only when a check is installed and it returns true for the row's user data.
bool CReportCtrl::IsInvalidRow(int nRow) const
{
    return m_fnInvalidRow && m_fnInvalidRow(m_pModel->RowAt(nRow).data.pUserData);
}

// Recomputes every cell's background from its row, column, the primary sort column, the tint flag
// and the row's validity. This overwrites any colour set through SetCellBackColor.
void CReportCtrl::ApplyRowShading(bool bTint)
{
    setUpdatesEnabled(false);
    const int sortColumn = m_aSortInfo.empty() ? -1 : m_aSortInfo.front().nColumn;
    const int columns = m_pModel->ColumnCount();
    for (int r = 0; r < m_pModel->RowCount(); ++r)
    {
        const bool invalid = IsInvalidRow(r);
        auto& colors = m_pModel->RowAt(r).data.aBkColors;
        for (int c = 0; c < columns; ++c)
            colors[static_cast<std::size_t>(c)] = ShadingColor(r, c, sortColumn, bTint, invalid);
    }
    m_pModel->ColorsChanged();
    setUpdatesEnabled(true);
    viewport()->repaint();
}
