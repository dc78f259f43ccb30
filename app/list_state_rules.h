// The file list's saved column and sort state as bytes: "Column" holds one 8-byte record per
// column in column-index order (shown flag, width), "SortEx" one 8-byte record per sort key,
// primary first (column, ascending flag); every field a little-endian 32-bit integer. These
// layouts are what earlier runs left in users' profiles, so they must not change.
#pragma once

#include "controls/report_rules.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace app
{

inline constexpr std::size_t ListRecordSize = 8;
// The widest column the list can show again after hiding it (its saved width keeps 16 bits).
inline constexpr std::int32_t MaxColumnWidth = 0xFFFF;

struct ColumnRecord
{
    std::int32_t visible = 1; // 1 shown, 0 hidden
    std::int32_t width = 0;   // current width when shown, the width to restore when hidden
    friend bool operator==(const ColumnRecord&, const ColumnRecord&) = default;
};

std::vector<std::uint8_t> EncodeColumnRecords(std::span<const ColumnRecord> records);

// The records of a stored "Column" value for a list of `columnCount` columns, or nullopt when
// the value counts as absent: empty, cut inside a record, more records than columns, a flag
// other than 0 or 1, a width outside 0..MaxColumnWidth, or every column hidden. Fewer records
// than columns is fine: the others keep their defaults.
std::optional<std::vector<ColumnRecord>> DecodeColumnRecords(std::span<const std::uint8_t> bytes,
                                                             std::size_t columnCount);

std::vector<std::uint8_t> EncodeSortKeys(std::span<const ColumnSortInfo> keys);

// The keys of a stored "SortEx" value, or nullopt when it counts as absent: empty, cut inside
// a record, more than MaxSortKeys keys, a column outside the list, a direction other than 0
// or 1, or a column that appears twice.
std::optional<std::vector<ColumnSortInfo>> DecodeSortKeys(std::span<const std::uint8_t> bytes,
                                                          std::size_t columnCount);

// The keys of a list without a stored order: the first column, ascending.
std::vector<ColumnSortInfo> DefaultSortKeys();

} // namespace app
