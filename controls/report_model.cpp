/*
 * Holds the report list's rows and columns and serves them to Qt views as a flat table. Rows live
 * in m_aRows, but views see only the first m_nAnnounced of them. Appends made while deferring wait
 * at the tail until Flush sends one insert notice for the whole batch, and every structural change
 * flushes first, so begin and end notices only use indexes views already know. Cell setters store
 * into any row but send dataChanged only for announced rows. Colours stay as set and, on a dark
 * palette, pass through ThemedBackColor and ThemedTextColor each time data() reads them.
 */
#include "controls/report_model.h"

#include <QColor>

#include <algorithm>

namespace
{

// Only the RGB channels are carried over; the QColor is fully opaque.
QColor ToQColor(ReportColor c)
{
    return QColor(static_cast<int>(ReportRed(c)), static_cast<int>(ReportGreen(c)),
                  static_cast<int>(ReportBlue(c)));
}

// Any value other than right or centre, including an unknown one, aligns left.
Qt::Alignment FormatAlignment(int format)
{
    switch (format)
    {
    case FormatRight:
        return Qt::AlignRight | Qt::AlignVCenter;
    case FormatCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Text returns this by reference for cells that do not exist, so it must outlive every caller.
const std::string g_strEmpty;

} // namespace

CReportModel::CReportModel(QObject* parent) : QAbstractTableModel(parent) {}

int CReportModel::rowCount(const QModelIndex& parent) const
{
    // Deferred rows past m_nAnnounced are left out until Flush.
    return parent.isValid() ? 0 : m_nAnnounced;
}

int CReportModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant CReportModel::data(const QModelIndex& index, int role) const
{
    // A cell in a row that views have not yet been told of gives no data.
    if (!index.isValid() || index.row() >= m_nAnnounced || !IsColumn(index.column()))
        return {};
    const Row& row = RowAt(index.row());
    const auto c = static_cast<std::size_t>(index.column());
    switch (role)
    {
    case Qt::DisplayRole:
        return QString::fromStdString(row.aTexts[c]);
    case Qt::DecorationRole:
    {
        const int32_t image = row.aImages[c];
        if (image < 0 || image >= static_cast<int32_t>(m_aSmallImages.size()))
            return {};
        // Column 0 always shows its image; other columns show theirs only while sub-item images
        // are on.
        if (c != 0 && !m_bSubItemImages)
            return {};
        return m_aSmallImages[static_cast<std::size_t>(image)];
    }
    case Qt::ForegroundRole:
    {
        const ReportColor text = row.data.aTextColors[c];
        if (text == ReportDefaultColor)
            return {};
        if (!m_bDarkPalette)
            return ToQColor(text);
        // On a dark palette the text colour is judged against what the cell will actually show
        // behind it: the themed background, or the window colour when the cell keeps the default.
        const ReportColor back = row.data.aBkColors[c] == ReportDefaultColor
                                     ? m_crWindow
                                     : ThemedBackColor(row.data.aBkColors[c], m_crWindow, m_crText);
        return ToQColor(ThemedTextColor(text, back, m_crWindow, m_crText));
    }
    case Qt::BackgroundRole:
    {
        const ReportColor back = row.data.aBkColors[c];
        if (back == ReportDefaultColor)
            return {};
        return ToQColor(m_bDarkPalette ? ThemedBackColor(back, m_crWindow, m_crText) : back);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FormatAlignment(ColumnAt(index.column()).nFormat));
    default:
        return {};
    }
}

QVariant CReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || !IsColumn(section))
        return {};
    const Column& column = ColumnAt(section);
    switch (role)
    {
    case Qt::DisplayRole:
        return column.strTitle;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FormatAlignment(column.nFormat));
    case HeaderImageRole:
        return column.nImage;
    case HeaderImageOnLeftRole:
        return column.bImageOnLeft;
    default:
        return {};
    }
}

Qt::ItemFlags CReportModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

int CReportModel::InsertRow(int row, std::string text, int32_t image, void* pUserData)
{
    row = std::clamp(row, 0, RowCount());
    Row r;
    // Each row gets at least one text and image slot even with no columns, so a row inserted
    // before any column still keeps its text and image; the colour vectors follow ColumnCount
    // exactly and may be empty.
    const auto columns = static_cast<std::size_t>(std::max(ColumnCount(), 1));
    r.aTexts.resize(columns);
    r.aImages.assign(columns, -1);
    r.aTexts[0] = std::move(text);
    r.aImages[0] = image;
    r.data.pUserData = pUserData;
    r.data.aTextColors.assign(static_cast<std::size_t>(ColumnCount()), ReportDefaultColor);
    r.data.aBkColors.assign(static_cast<std::size_t>(ColumnCount()), ReportDefaultColor);
    // Only an append at the very end is deferred, and it is stored without any notice.
    if (m_bDeferAppends && row == RowCount())
    {
        m_aRows.push_back(std::move(r));
        return row;
    }
    // Deferred rows are announced before an insert in the middle: with 5 rows announced and three
    // held back, an insert at row 2 first announces rows 5 to 7, then row 2.
    Flush();
    beginInsertRows({}, row, row);
    m_aRows.insert(m_aRows.begin() + row, std::move(r));
    ++m_nAnnounced;
    endInsertRows();
    return row;
}

void CReportModel::SetDeferAppends(bool defer)
{
    // Turning deferral off announces any held-back rows at once.
    m_bDeferAppends = defer;
    if (!defer)
        Flush();
}

void CReportModel::Flush()
{
    if (m_nAnnounced == RowCount())
        return;
    // With 5 rows announced and 8 stored, this announces rows 5 to 7 in one notice.
    beginInsertRows({}, m_nAnnounced, RowCount() - 1);
    m_nAnnounced = RowCount();
    endInsertRows();
}

void CReportModel::RemoveRowAt(int row)
{
    // Flushing first lets row name a deferred row, which is then announced and removed.
    Flush();
    beginRemoveRows({}, row, row);
    m_aRows.erase(m_aRows.begin() + row);
    --m_nAnnounced;
    endRemoveRows();
}

void CReportModel::RemoveRowList(const std::vector<int>& rows)
{
    Flush();
    // From the bottom up, so the indexes still to remove stay valid.
    std::size_t end = rows.size();
    while (end > 0)
    {
        std::size_t begin = end - 1;
        // For rows {2, 3, 4, 9}, the first pass removes 9 alone, and the second walks back over 4,
        // 3 and 2 and removes rows 2 to 4 in one notice.
        while (begin > 0 && rows[begin - 1] + 1 == rows[begin])
            --begin;
        const int first = rows[begin];
        const int last = rows[end - 1];
        beginRemoveRows({}, first, last);
        m_aRows.erase(m_aRows.begin() + first, m_aRows.begin() + last + 1);
        m_nAnnounced -= last - first + 1;
        endRemoveRows();
        end = begin;
    }
}

void CReportModel::RemoveAllRows()
{
    // A reset needs no flush, as views drop every row anyway; shrink_to_fit also gives back the
    // vector's memory.
    beginResetModel();
    m_aRows.clear();
    m_aRows.shrink_to_fit();
    m_nAnnounced = 0;
    endResetModel();
}

int CReportModel::InsertColumn(int column, Column info)
{
    Flush();
    column = std::clamp(column, 0, ColumnCount());
    const auto at = static_cast<std::ptrdiff_t>(column);
    beginInsertColumns({}, column, column);
    // Checked before the insert, because with no columns yet each row already holds its single
    // text and image slot.
    const bool first = m_aColumns.empty();
    m_aColumns.insert(m_aColumns.begin() + at, std::move(info));
    for (Row& row : m_aRows)
    {
        // Rows inserted before any column already hold the one cell for column 0.
        if (!first)
        {
            row.aTexts.insert(row.aTexts.begin() + at, std::string());
            row.aImages.insert(row.aImages.begin() + at, -1);
        }
        // The colour vectors hold exactly one entry per column, so they grow on every insert.
        row.data.aTextColors.insert(row.data.aTextColors.begin() + at, ReportDefaultColor);
        row.data.aBkColors.insert(row.data.aBkColors.begin() + at, ReportDefaultColor);
    }
    endInsertColumns();
    return column;
}

void CReportModel::RemoveColumn(int column)
{
    // column must be a valid index, because erase is not range-checked here.
    Flush();
    const auto at = static_cast<std::ptrdiff_t>(column);
    beginRemoveColumns({}, column, column);
    m_aColumns.erase(m_aColumns.begin() + at);
    for (Row& row : m_aRows)
    {
        // Column 0's cell stays while it is the last, as a row always has its own text.
        if (row.aTexts.size() > 1)
        {
            row.aTexts.erase(row.aTexts.begin() + at);
            row.aImages.erase(row.aImages.begin() + at);
        }
        row.data.aTextColors.erase(row.data.aTextColors.begin() + at);
        row.data.aBkColors.erase(row.data.aBkColors.begin() + at);
    }
    endRemoveColumns();
}

const std::string& CReportModel::Text(int row, int column) const
{
    // Also works on deferred rows, as IsRow counts every stored row; any missing cell gives the
    // shared empty string.
    if (!IsRow(row) || column < 0)
        return g_strEmpty;
    const Row& r = RowAt(row);
    if (static_cast<std::size_t>(column) >= r.aTexts.size())
        return g_strEmpty;
    return r.aTexts[static_cast<std::size_t>(column)];
}

void CReportModel::SetText(int row, int column, std::string text)
{
    // row and column must name an existing cell, because no range check is made.
    RowAt(row).aTexts[static_cast<std::size_t>(column)] = std::move(text);
    // A deferred row is only stored; views learn its contents when Flush announces it.
    if (row >= m_nAnnounced)
        return;
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

int32_t CReportModel::Image(int row, int column) const
{
    if (!IsRow(row) || column < 0)
        return -1;
    const Row& r = RowAt(row);
    if (static_cast<std::size_t>(column) >= r.aImages.size())
        return -1;
    return r.aImages[static_cast<std::size_t>(column)];
}

void CReportModel::SetImage(int row, int column, int32_t image)
{
    RowAt(row).aImages[static_cast<std::size_t>(column)] = image;
    if (row >= m_nAnnounced)
        return;
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DecorationRole});
}

void CReportModel::SetTextColors(int firstRow, int lastRow, int firstColumn, int lastColumn,
                                 ReportColor color)
{
    for (int r = firstRow; r <= lastRow; ++r)
    {
        auto& colors = RowAt(r).data.aTextColors;
        std::fill(colors.begin() + firstColumn, colors.begin() + lastColumn + 1, color);
    }
    // The notice is trimmed to announced rows: with 5 announced, rows 3 to 7 notify rows 3 to 4,
    // and rows 6 to 7 notify nothing.
    if (firstRow <= LastAnnounced(lastRow))
        emit dataChanged(index(firstRow, firstColumn), index(LastAnnounced(lastRow), lastColumn),
                         {Qt::ForegroundRole});
}

void CReportModel::SetBackColors(int firstRow, int lastRow, int firstColumn, int lastColumn,
                                 ReportColor color)
{
    for (int r = firstRow; r <= lastRow; ++r)
    {
        auto& colors = RowAt(r).data.aBkColors;
        std::fill(colors.begin() + firstColumn, colors.begin() + lastColumn + 1, color);
    }
    if (firstRow <= LastAnnounced(lastRow))
        emit dataChanged(index(firstRow, firstColumn), index(LastAnnounced(lastRow), lastColumn),
                         {Qt::BackgroundRole});
}

void CReportModel::ColorsChanged()
{
    // Covers every announced cell; with no rows or no columns there is nothing to notify.
    if (m_nAnnounced > 0 && ColumnCount() > 0)
        emit dataChanged(index(0, 0), index(m_nAnnounced - 1, ColumnCount() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
}

void CReportModel::SetPaletteColors(ReportColor window, ReportColor text)
{
    // The same palette again skips the repaint of every cell.
    if (window == m_crWindow && text == m_crText)
        return;
    m_crWindow = window;
    m_crText = text;
    m_bDarkPalette = IsDarkPalette(window, text);
    ColorsChanged();
}

void CReportModel::HeaderChanged(int column)
{
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void CReportModel::PermuteRows(int first, const std::vector<int>& order)
{
    // order must be a permutation of first..first + n - 1, since newRowOf is indexed by order[k] -
    // first.
    Flush();
    const int n = static_cast<int>(order.size());
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    std::vector<Row> moved;
    moved.reserve(order.size());
    // Every row is moved out before any is written back, so no row is overwritten before it is
    // read.
    for (int oldRow : order)
        moved.push_back(std::move(RowAt(oldRow)));
    std::vector<int> newRowOf(order.size());
    for (int k = 0; k < n; ++k)
    {
        RowAt(first + k) = std::move(moved[static_cast<std::size_t>(k)]);
        // For first = 2 and order {4, 2, 3}, row 2 takes old row 4, row 3 takes old row 2 and row
        // 4 takes old row 3, and newRowOf sends old row 2 to 3, old row 3 to 4 and old row 4 to 2.
        newRowOf[static_cast<std::size_t>(order[static_cast<std::size_t>(k)] - first)] = first + k;
    }

    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
    {
        const int row = index.row();
        // Indexes outside the permuted range keep their row.
        const int to =
            row >= first && row < first + n ? newRowOf[static_cast<std::size_t>(row - first)] : row;
        after.push_back(this->index(to, index.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CReportModel::SetSmallImages(std::vector<QIcon> images)
{
    m_aSmallImages = std::move(images);
    // Stored image indexes may now point at other icons or past the list, so the decoration of
    // every announced cell is renewed.
    if (m_nAnnounced > 0 && ColumnCount() > 0)
        emit dataChanged(index(0, 0), index(m_nAnnounced - 1, ColumnCount() - 1),
                         {Qt::DecorationRole});
}

void CReportModel::SetSubItemImages(bool on)
{
    // data() reads this for every column except 0.
    m_bSubItemImages = on;
}
