/*
 * Loads and stores the file list's column widths, hidden columns and sort keys, and the open
 * dialog's filter index, in the per-user profile. Stored bytes go through the decoders in
 * list_state_rules, and a value that is missing or rejected leaves the list's defaults in place.
 * Saving writes every column and the current sort keys back.
 */
#include "app/list_state.h"

#include "app/list_state_rules.h"
#include "controls/report_ctrl.h"
#include "platform/profile.h"

#include <QByteArray>
#include <QString>

namespace app
{
namespace
{

QString Name(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Views the array's bytes without copying them, so the span is valid only while value lives; here
// that is the decode call it is passed to.
std::span<const std::uint8_t> Bytes(const QByteArray& value)
{
    return {reinterpret_cast<const std::uint8_t*>(value.constData()),
            static_cast<std::size_t>(value.size())};
}

QByteArray ToByteArray(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Returns nullopt when the profile has no such value, so the caller treats a missing value like a
// rejected one.
std::optional<QByteArray> Stored(const char16_t* entry)
{
    QByteArray value;
    if (!platform::GetProfileBinary(Name(ListStateSection), Name(entry), value))
        return std::nullopt;
    return value;
}

} // namespace

void RestoreListState(CReportCtrl& list)
{
    // A negative column count is taken as zero, and then the decoders accept no record and no key.
    const auto columnCount = static_cast<std::size_t>(std::max(0, list.GetColumnCount()));

    std::optional<std::vector<ColumnRecord>> records;
    if (const auto value = Stored(ColumnEntry))
        records = DecodeColumnRecords(Bytes(*value), columnCount);
    if (records)
    {
        for (std::size_t i = 0; i < records->size(); ++i)
        {
            const int column = static_cast<int>(i);
            const ColumnRecord& r = (*records)[i];
            // A hidden column refuses a width; show it for a moment so that hiding it again
            // keeps the stored width as the one to come back with.
            list.ShowColumn(column, true);
            // A hidden column refuses a width, which is why it is shown just before this call.
            list.SetColumnWidth(column, r.width);
        }
        for (std::size_t i = 0; i < records->size(); ++i)
        {
            if (!(*records)[i].visible)
                list.ShowColumn(static_cast<int>(i), false);
        }
    }

    std::optional<std::vector<ColumnSortInfo>> keys;
    if (const auto value = Stored(SortEntry))
        keys = DecodeSortKeys(Bytes(*value), columnCount);
    // The sort keys fall back to DefaultSortKeys on their own, whether or not the column records
    // were accepted.
    list.SetSortKeys(keys ? *keys : DefaultSortKeys());
}

bool SaveListState(const CReportCtrl& list)
{
    std::vector<ColumnRecord> records;
    for (int column = 0; column < list.GetColumnCount(); ++column)
    {
        ColumnRecord r;
        // A hidden column stores the width it would be shown again with, taken from its saved
        // state; without that state the record keeps width 0.
        r.visible = list.IsColumnShown(column) ? 1 : 0;
        if (r.visible)
            r.width = list.GetColumnWidth(column);
        else if (const auto state = list.GetColumnState(column))
            r.width = state->nSavedWidth;
        records.push_back(r);
    }
    const bool columnsWritten = platform::WriteProfileBinary(
        Name(ListStateSection), Name(ColumnEntry), ToByteArray(EncodeColumnRecords(records)));
    // Both writes are tried even when the first fails, so one value can be saved while the other
    // is not.
    const bool keysWritten = platform::WriteProfileBinary(
        Name(ListStateSection), Name(SortEntry), ToByteArray(EncodeSortKeys(list.GetSortKeys())));
    return columnsWritten && keysWritten;
}

int RestoreOpenFilter(int filterCount)
{
    const int index = platform::GetProfileInt(Name(ListStateSection), Name(OpenFilterEntry), 0);
    // With 3 filters, a stored 5 or -1 gives 0.
    return index >= 0 && index < filterCount ? index : 0;
}

bool SaveOpenFilter(int index)
{
    return platform::WriteProfileInt(Name(ListStateSection), Name(OpenFilterEntry), index);
}

} // namespace app
