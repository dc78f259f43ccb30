/*
 * Tests the encoding rules for the stored list layout. Column records and sort keys both encode as
 * pairs of little-endian 32-bit fields. Each decoder takes the byte block and the column count and
 * returns an empty optional for any block that is not fully usable. Le builds the expected blocks
 * from plain numbers and Cut shortens them, so every case reads as the field values it holds. The
 * cases fix which blocks count as absent: bad lengths, out-of-range flags, widths, columns or
 * directions, a repeated sort column, and a layout with no visible column.
 */
#include "app/list_state_rules.h"

#include <gtest/gtest.h>

#include <string>

using namespace app;

namespace
{

// Little-endian 32-bit fields as bytes.
std::vector<std::uint8_t> Le(std::initializer_list<std::int64_t> fields)
{
    std::vector<std::uint8_t> out;
    for (std::int64_t f : fields)
    {
        // Casting to uint32_t first gives negative fields their two's-complement bytes, for
        // example -1 as four 0xFF bytes.
        const auto u = static_cast<std::uint32_t>(f);
        // The lowest byte comes first, so 0x1234 gives 34 12 00 00.
        for (int s = 0; s < 32; s += 8)
            out.push_back(static_cast<std::uint8_t>(u >> s));
    }
    return out;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

TEST(ListStateRulesTest, RecordsEncodeAsLittleEndianPairsAndDecodeBack)
{
    const std::vector<ColumnRecord> columns = {{1, 150}, {0, 300}, {1, 0x1234}};
    const auto bytes = EncodeColumnRecords(columns);
    EXPECT_EQ(bytes, Le({1, 150, 0, 300, 1, 0x1234}));
    // The 8 is the list's column count, and three records, fewer than eight, still decode.
    EXPECT_EQ(DecodeColumnRecords(bytes, 8), columns);

    const std::vector<ColumnSortInfo> keys = {{3, 0}, {0, 1}, {7, 1}};
    const auto keyBytes = EncodeSortKeys(keys);
    EXPECT_EQ(keyBytes, Le({3, 0, 0, 1, 7, 1}));
    EXPECT_EQ(DecodeSortKeys(keyBytes, 8), keys);
    EXPECT_EQ(DefaultSortKeys(), (std::vector<ColumnSortInfo>{{0, 1}}));
}

TEST(ListStateRulesTest, ColumnValuesThatCountAsAbsent)
{
    const auto full = Le({1, 150, 0, 65, 1, 85, 1, 120, 1, 88, 1, 96, 1, 88, 1, 70});
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool usable;
    };
    const Case cases[] = {
        {"eight records", full, true},
        {"fewer records than columns", Cut(full, 24), true},
        {"empty", {}, false},
        {"cut inside the last record", Cut(full, 60), false},
        {"cut inside the first record", Cut(full, 3), false},
        {"more records than columns",
         Le({1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10}), false},
        {"flag other than 0 or 1", Le({2, 150}), false},
        {"negative width", Le({1, -5}), false},
        {"width beyond what a column keeps", Le({1, 0x10000}), false},
        {"widest allowed width", Le({0, 0xFFFF}), true},
        {"every column hidden", Le({0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}), false},
        {"all but the last hidden, the rest absent", Le({0, 1, 0, 1, 0, 1}), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto decoded = DecodeColumnRecords(c.bytes, 8);
        EXPECT_EQ(decoded.has_value(), c.usable);
        if (decoded)
        {
            // A successful decode yields one record for every 8 bytes.
            EXPECT_EQ(decoded->size(), c.bytes.size() / 8);
        }
    }
}

TEST(ListStateRulesTest, SortValuesThatCountAsAbsent)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool usable;
    };
    const Case cases[] = {
        {"one key", Le({5, 0}), true},
        {"six keys", Le({0, 1, 1, 1, 2, 1, 3, 0, 4, 1, 5, 1}), true},
        {"empty", {}, false},
        {"cut inside a key", Cut(Le({0, 1, 3, 0}), 12), false},
        {"seven keys", Le({0, 1, 1, 1, 2, 1, 3, 0, 4, 1, 5, 1, 6, 1}), false},
        {"column past the last", Le({8, 1}), false},
        {"negative column", Le({-1, 1}), false},
        {"direction other than 0 or 1", Le({0, 2}), false},
        {"column twice", Le({3, 1, 3, 0}), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeSortKeys(c.bytes, 8).has_value(), c.usable);
    }
}

} // namespace
