/*
 * Turns column records and sort keys into the stored byte layout and back, checking every decoded
 * field so that one bad field refuses the whole value. Both layouts share SplitRecords, which cuts
 * the bytes into 8-byte records of two little-endian 32-bit fields. The decoders then check each
 * pair against the list's column count. On nullopt the restore code falls back to the list's
 * defaults.
 */
#include "app/list_state_rules.h"

#include <algorithm>

namespace app
{
namespace
{

void PutLe32(std::vector<std::uint8_t>& out, std::int32_t value)
{
    // A negative value is written as its two's-complement bits, low byte first; e.g. 150 gives
    // 0x96 0x00 0x00 0x00.
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(u >> shift));
}

// Needs at least 4 bytes; SplitRecords only passes 4-byte slices of whole 8-byte records.
std::int32_t GetLe32(std::span<const std::uint8_t> in)
{
    const std::uint32_t u = std::uint32_t{in[0]} | (std::uint32_t{in[1]} << 8) |
                            (std::uint32_t{in[2]} << 16) | (std::uint32_t{in[3]} << 24);
    return static_cast<std::int32_t>(u);
}

// The two fields of each whole record; nullopt for an empty value or one cut inside a record.
std::optional<std::vector<std::pair<std::int32_t, std::int32_t>>>
SplitRecords(std::span<const std::uint8_t> bytes)
{
    // For example, 16 bytes give two records, while 12 bytes or 0 bytes give nullopt.
    if (bytes.empty() || bytes.size() % ListRecordSize != 0)
        return std::nullopt;
    std::vector<std::pair<std::int32_t, std::int32_t>> records;
    for (std::size_t at = 0; at < bytes.size(); at += ListRecordSize)
        records.emplace_back(GetLe32(bytes.subspan(at, 4)), GetLe32(bytes.subspan(at + 4, 4)));
    return records;
}

bool IsFlag(std::int32_t value)
{
    return value == 0 || value == 1;
}

} // namespace

std::vector<std::uint8_t> EncodeColumnRecords(std::span<const ColumnRecord> records)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(records.size() * ListRecordSize);
    for (const ColumnRecord& r : records)
    {
        PutLe32(bytes, r.visible);
        PutLe32(bytes, r.width);
    }
    return bytes;
}

std::optional<std::vector<ColumnRecord>> DecodeColumnRecords(std::span<const std::uint8_t> bytes,
                                                             std::size_t columnCount)
{
    const auto fields = SplitRecords(bytes);
    // More records than columns refuses the value; fewer records are accepted.
    if (!fields || fields->size() > columnCount)
        return std::nullopt;
    std::vector<ColumnRecord> records;
    for (const auto& [visible, width] : *fields)
    {
        // One bad field refuses the whole value, not just its record.
        if (!IsFlag(visible) || width < 0 || width > MaxColumnWidth)
            return std::nullopt;
        records.push_back({visible, width});
    }
    // A list with every column hidden shows nothing, not even a header to show them again.
    const bool allHidden = records.size() == columnCount &&
                           std::none_of(records.begin(), records.end(),
                                        [](const ColumnRecord& r) { return r.visible; });
    if (allHidden)
        return std::nullopt;
    return records;
}

std::vector<std::uint8_t> EncodeSortKeys(std::span<const ColumnSortInfo> keys)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(keys.size() * ListRecordSize);
    for (const ColumnSortInfo& k : keys)
    {
        PutLe32(bytes, k.nColumn);
        PutLe32(bytes, k.bAscending);
    }
    return bytes;
}

std::optional<std::vector<ColumnSortInfo>> DecodeSortKeys(std::span<const std::uint8_t> bytes,
                                                          std::size_t columnCount)
{
    const auto fields = SplitRecords(bytes);
    if (!fields || fields->size() > MaxSortKeys)
        return std::nullopt;
    std::vector<ColumnSortInfo> keys;
    for (const auto& [column, ascending] : *fields)
    {
        // With 8 columns, keys (3,1),(9,1) are refused for the unknown column and (3,1),(3,0) for
        // the repeat.
        const bool known = column >= 0 && static_cast<std::size_t>(column) < columnCount;
        const bool repeated = std::any_of(keys.begin(), keys.end(),
                                          [c = column](const auto& k) { return k.nColumn == c; });
        if (!known || repeated || !IsFlag(ascending))
            return std::nullopt;
        keys.push_back({column, ascending});
    }
    return keys;
}

std::vector<ColumnSortInfo> DefaultSortKeys()
{
    // Column 0, ascending as 1.
    return {ColumnSortInfo{0, 1}};
}

} // namespace app
