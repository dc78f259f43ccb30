// CReportCtrl: inserting and removing rows, and the texts, images, colours and owner data of
// their cells.
#include "controls/report_ctrl.h"

#include <utility>

// Text, image and user data are taken only where nMask has their bit, and otherwise default to
// empty, -1 and null. Returns the model's index for the new row, or -1 for a negative nRow, and
// calls from another thread run on the UI thread through CallSent.
int CReportCtrl::InsertRow(unsigned nMask, int nRow, const QString& strText, unsigned nState,
                           unsigned nStateMask, int nImage, void* pUserData)
{
    if (!IsUiThread())
        return CallSent(
            [&]()
            { return InsertRow(nMask, nRow, strText, nState, nStateMask, nImage, pUserData); });
    // Any open edit is committed before the insert shifts row indices under it.
    FinishCellEdit(true);
    if (nRow < 0)
        return -1;
    std::string text = (nMask & RowMaskText) != 0 ? strText.toStdString() : std::string();
    const int32_t image = (nMask & RowMaskImage) != 0 ? nImage : -1;
    void* user = (nMask & RowMaskParam) != 0 ? pUserData : nullptr;
    const int row = m_pModel->InsertRow(nRow, std::move(text), image, user);
    // Only the selected and focused bits that survive nStateMask are applied, and any other state
    // bit is ignored. Example: nState ItemSelected | ItemFocused with mask ItemSelected selects
    // the row without making it current.
    if ((nMask & RowMaskState) != 0)
    {
        const unsigned state = nState & nStateMask;
        unsigned flags = 0;
        if ((state & ItemSelected) != 0)
            flags |= StateSelected;
        if ((state & ItemFocused) != 0)
            flags |= StateFocused;
        if (flags != 0)
            ApplyRowStatesNow(row, flags);
    }
    return row;
}

// Short form that takes only text and user data; the row gets no image and no state.
int CReportCtrl::InsertRow(int nRow, const QString& strText, void* pUserData)
{
    return InsertRow(RowMaskText | RowMaskParam, nRow, strText, 0, 0, -1, pUserData);
}

void CReportCtrl::RemoveRow(int nRow, bool bSelectNext)
{
    if (!IsUiThread())
        return CallSent([&]() { RemoveRow(nRow, bSelectNext); });
    if (!m_pModel->IsRow(nRow))
        return;
    // An edit on the row being removed is discarded, while an edit on any other row is committed.
    FinishCellEdit(nRow != m_nEditRow);
    // The next row is selected while it still has index nRow + 1, before the removal shifts it;
    // rows already selected stay selected.
    if (bSelectNext && m_pModel->IsRow(nRow + 1))
        ApplyRowStatesNow(nRow + 1, StateSelected);
    m_pModel->RemoveRowAt(nRow);
}

// Any StateAll bit in nFilter removes every row; otherwise only rows whose states match are
// removed, and a filter of 0 removes none. Any open edit is discarded, and the count of removed
// rows is returned.
int CReportCtrl::RemoveRows(unsigned nFilter)
{
    if (!IsUiThread())
        return CallSent([&]() { return RemoveRows(nFilter); });
    FinishCellEdit(false);
    // Painting is paused during the removal and then put back to whatever it was before.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    int removed = 0;
    if ((nFilter & StateAll) != 0)
    {
        removed = m_pModel->RowCount();
        m_pModel->RemoveAllRows();
    }
    else if (nFilter != 0)
    {
        // Matching rows are collected first, with the current row read once, and then removed
        // together, so no index shifts during the scan.
        const int current = CurrentRow();
        std::vector<int> rows;
        for (int r = 0; r < m_pModel->RowCount(); ++r)
        {
            if (RowMatchesFilter(StatesOf(r, current), nFilter))
                rows.push_back(r);
        }
        m_pModel->RemoveRowList(rows);
        removed = static_cast<int>(rows.size());
    }
    setUpdatesEnabled(updates);
    return removed;
}

bool CReportCtrl::SetCellText(int nRow, int nColumn, const QString& strText)
{
    if (!IsUiThread())
        return CallSent([&]() { return SetCellText(nRow, nColumn, strText); });
    if (!m_pModel->IsRow(nRow) || !m_pModel->IsColumn(nColumn))
        return false;
    FinishCellEdit(true);
    // The edit's owner may have removed rows or columns.
    if (!m_pModel->IsRow(nRow) || !m_pModel->IsColumn(nColumn))
        return false;
    m_pModel->SetText(nRow, nColumn, strText.toStdString());
    return true;
}

QString CReportCtrl::GetCellText(int nRow, int nColumn) const
{
    if (!IsUiThread())
        return CallSent([&]() { return GetCellText(nRow, nColumn); });
    return QString::fromStdString(m_pModel->Text(nRow, nColumn));
}

// The number is formatted by FormatCellNumber with nPrecision and stored as ordinary text, so it
// goes through the same commit and checks.
bool CReportCtrl::SetCellNumber(int nRow, int nColumn, double dValue, int32_t nPrecision)
{
    return SetCellText(nRow, nColumn, QString::fromStdString(FormatCellNumber(dValue, nPrecision)));
}

// Unlike SetCellText, this leaves any open edit open.
bool CReportCtrl::SetCellImage(int nRow, int nColumn, int nImage)
{
    if (!IsUiThread())
        return CallSent([&]() { return SetCellImage(nRow, nColumn, nImage); });
    if (!m_pModel->IsRow(nRow) || !m_pModel->IsColumn(nColumn))
        return false;
    m_pModel->SetImage(nRow, nColumn, nImage);
    return true;
}

int CReportCtrl::GetCellImage(int nRow, int nColumn) const
{
    if (!IsUiThread())
        return CallSent([&]() { return GetCellImage(nRow, nColumn); });
    return m_pModel->Image(nRow, nColumn);
}

void* CReportCtrl::GetRowUserData(int nRow) const
{
    if (!IsUiThread())
        return CallSent([&]() { return GetRowUserData(nRow); });
    // Returns null for a row the model lacks.
    return m_pModel->IsRow(nRow) ? m_pModel->RowAt(nRow).data.pUserData : nullptr;
}

void CReportCtrl::SetRowUserData(int nRow, void* pUserData)
{
    if (!IsUiThread())
        return CallSent([&]() { SetRowUserData(nRow, pUserData); });
    if (m_pModel->IsRow(nRow))
        m_pModel->RowAt(nRow).data.pUserData = pUserData;
}

// A row or column outside the model widens the range to all rows or all columns. Example: nRow 3
// with nColumn -1 colours every column of row 3, and -1 for both colours every cell; an empty
// model changes nothing.
void CReportCtrl::SetColors(bool bText, int nRow, int nColumn, ReportColor color, bool bRedraw)
{
    const int rows = m_pModel->RowCount();
    const int columns = m_pModel->ColumnCount();
    if (rows == 0 || columns == 0)
        return;
    const bool oneRow = m_pModel->IsRow(nRow);
    const bool oneColumn = m_pModel->IsColumn(nColumn);
    const int firstRow = oneRow ? nRow : 0;
    const int lastRow = oneRow ? nRow : rows - 1;
    const int firstColumn = oneColumn ? nColumn : 0;
    const int lastColumn = oneColumn ? nColumn : columns - 1;
    if (bText)
        m_pModel->SetTextColors(firstRow, lastRow, firstColumn, lastColumn, color);
    else
        m_pModel->SetBackColors(firstRow, lastRow, firstColumn, lastColumn, color);
    if (bRedraw)
        viewport()->repaint();
}

void CReportCtrl::SetCellTextColor(int nRow, int nColumn, ReportColor color, bool bRedraw)
{
    if (!IsUiThread())
        return CallSent([&]() { SetCellTextColor(nRow, nColumn, color, bRedraw); });
    SetColors(true, nRow, nColumn, color, bRedraw);
}

void CReportCtrl::SetCellBackColor(int nRow, int nColumn, ReportColor color, bool bRedraw)
{
    if (!IsUiThread())
        return CallSent([&]() { SetCellBackColor(nRow, nColumn, color, bRedraw); });
    SetColors(false, nRow, nColumn, color, bRedraw);
}

// Gives ReportDefaultColor for a cell outside the model; unlike the setters, it does not pass
// through CallSent.
ReportColor CReportCtrl::GetCellTextColor(int nRow, int nColumn) const
{
    if (!m_pModel->IsRow(nRow) || !m_pModel->IsColumn(nColumn))
        return ReportDefaultColor;
    return m_pModel->RowAt(nRow).data.aTextColors[static_cast<std::size_t>(nColumn)];
}

ReportColor CReportCtrl::GetCellBackColor(int nRow, int nColumn) const
{
    if (!m_pModel->IsRow(nRow) || !m_pModel->IsColumn(nColumn))
        return ReportDefaultColor;
    return m_pModel->RowAt(nRow).data.aBkColors[static_cast<std::size_t>(nColumn)];
}

int CReportCtrl::GetRowCount() const
{
    return m_pModel->RowCount();
}
