/*
 * Checks the window-free rules behind a report-style list control, one free function at a time.
 * Sort keys change with header clicks, and text and numbers compare three-way. A quick sort orders
 * row indices through a caller's comparison, and a row-key comparison chains the columns. The
 * remaining tests cover state filters, number text, row shading and its dark-palette version, the
 * column order for hiding and dropping, scrolling to a column, in-place edit keys, the rotating
 * empty-list hints and the creation style. Fixtures are small vectors indexed by the int row and
 * column numbers the interface uses, and every expected value pins one exact behaviour.
 */
#include "controls/report_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Keys = std::vector<ColumnSortInfo>;

// Rows and columns are ints in the sort's interface; the fixtures index vectors with them.
template <class Vector> decltype(auto) At(const Vector& v, int i)
{
    // Converts the int index to size_t before indexing, so a negative index is never checked here;
    // every caller passes an index already in range.
    return v[static_cast<std::size_t>(i)];
}

TEST(ReportSortKeys, HeaderClicksFollowTheKeyRules)
{
    // Each key is {column, direction}; from the expectations below, direction 1 is ascending and 0
    // descending.
    Keys keys{{0, 1}};
    UpdateSortKeysOnClick(keys, 1); // new column: primary, ascending
    EXPECT_EQ(keys, (Keys{{1, 1}, {0, 1}}));
    UpdateSortKeysOnClick(keys, 1); // primary again: reversed
    EXPECT_EQ(keys, (Keys{{1, 0}, {0, 1}}));
    // Column 0 was the second key with direction 1, so it moves to the front keeping 1; only
    // re-clicking the current primary flips the direction.
    UpdateSortKeysOnClick(keys, 0); // a later key: primary with its own direction
    EXPECT_EQ(keys, (Keys{{0, 1}, {1, 0}}));

    // Seven more new columns each enter at the front ascending, which would give
    // 8,7,6,5,4,3,2,0,1; the expected list stops after six keys, so the oldest keys fall off the
    // end.
    for (int c = 2; c <= 8; ++c)
        UpdateSortKeysOnClick(keys, c);
    EXPECT_EQ(keys, (Keys{{8, 1}, {7, 1}, {6, 1}, {5, 1}, {4, 1}, {3, 1}}));
}

TEST(ReportCompare, TextIsComparedByUnsignedBytes)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"Banana", "apple", -1},                       // case matters: upper case first
        {"apple", "apple", 0},   {"app", "apple", -1}, // a prefix is the smaller
        {"", "a", -1},           {"\xc3\xa9", "z", 1}, // UTF-8 lead bytes sort above ASCII
        {"10.50", "9.75", -1},
    };
    // Each pair is checked in both orders, so the result must flip sign when the arguments swap
    // and must be exactly -1, 0 or 1. The "10.50" case shows text is not numeric: byte '1' is
    // below '9', so it sorts first.
    for (const Case& c : cases)
    {
        EXPECT_EQ(CompareTextBytes(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(CompareTextBytes(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(ReportCompare, ValuesCompareNumericallyAndNaNIsEqual)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(CompareValues(9.75, 10.5), -1);
    EXPECT_EQ(CompareValues(10.5, 9.75), 1);
    EXPECT_EQ(CompareValues(2.0, 2.0), 0);
    // A NaN ties with any value in either argument order, so a NaN cell leaves the decision to the
    // next sort key.
    EXPECT_EQ(CompareValues(nan, 1.0), 0);
    EXPECT_EQ(CompareValues(1.0, nan), 0);
}

TEST(ReportQuickSort, IsTheUnstableHoareSort)
{
    // Rows 0 and 2 are equal; the pivot exchanges put row 2 before row 0, where a stable sort
    // would keep 0 first.
    const std::vector<std::string> text{"b", "a", "b"};
    std::vector<int> rows{0, 1, 2};
    QuickSortRows(rows, true,
                  [&](int x, int y) { return CompareTextBytes(At(text, x), At(text, y)); });
    // The exact permutation is checked, so any change to pivot choice or the exchange steps shows
    // up here.
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 0}));
}

TEST(ReportQuickSort, SortsEveryInputBothWaysWithoutLosingRows)
{
    // A fixed seed makes the 300 rounds repeatable; sizes run from 0 to 59, so empty and one-row
    // inputs are included.
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round)
    {
        const int n = static_cast<int>(random() % 60);
        std::vector<int> value(static_cast<std::size_t>(n));
        for (int& v : value)
            v = static_cast<int>(random() % 8); // many ties
        for (const bool ascending : {true, false})
        {
            std::vector<int> rows(static_cast<std::size_t>(n));
            std::iota(rows.begin(), rows.end(), 0);
            QuickSortRows(
                rows, ascending,
                [&](int x, int y) {
                    return At(value, x) < At(value, y) ? -1 : At(value, x) > At(value, y) ? 1 : 0;
                });
            // Sorting a copy of the output and matching it against 0..n-1 proves the sort produced
            // a permutation, losing and duplicating no row.
            std::vector<int> seen = rows;
            std::sort(seen.begin(), seen.end());
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
            // Each adjacent pair must be non-decreasing when ascending and non-increasing when
            // descending; ASSERT stops at the first bad pair.
            for (int i = 1; i < n; ++i)
            {
                const int a = At(value, At(rows, i - 1)), b = At(value, At(rows, i));
                ASSERT_TRUE(ascending ? a <= b : a >= b) << "round " << round;
            }
        }
    }
}

TEST(ReportQuickSort, TwoSortedRunsSortInNLogNComparisons)
{
    // A sorted list with a second sorted batch appended, and the same rows twice: the middle
    // pivot is then the smallest row at every step. The comparison gives up long before a
    // quadratic sort would end.
    const int n = 100000;
    for (const int distinct : {n / 2, n / 4})
    {
        std::vector<int> value(static_cast<std::size_t>(n));
        // Trace: with distinct = 50000 each half is 0..49999 in order, so every value appears
        // twice; with 25000, i = 30000 gives 30000 % 25000 = 5000, so each half holds two
        // ascending runs.
        for (int i = 0; i < n; ++i)
            value[static_cast<std::size_t>(i)] = (i % (n / 2)) % distinct;
        std::vector<int> rows(static_cast<std::size_t>(n));
        std::iota(rows.begin(), rows.end(), 0);
        long long comparisons = 0;
        const auto at = [&](int row) { return value[static_cast<std::size_t>(row)]; };
        const auto compare = [&](int x, int y)
        {
            // The cap of 60·n is 6,000,000 comparisons, about 3.6 times n·log2 n (about 1.66
            // million), far below the roughly 5·10^9 a quadratic sort needs. Throwing from inside
            // the comparison ends the sort at once, and ASSERT_NO_THROW reports it.
            if (++comparisons > 60LL * n)
                throw std::runtime_error("quadratic");
            return at(x) < at(y) ? -1 : at(x) > at(y) ? 1 : 0;
        };
        ASSERT_NO_THROW(QuickSortRows(rows, true, compare)) << distinct;
        for (std::size_t i = 1; i < rows.size(); ++i)
            ASSERT_LE(at(rows[i - 1]), at(rows[i]));
    }
}

TEST(ReportQuickSort, AnInconsistentComparisonStaysInsideTheArray)
{
    std::mt19937 random(7);
    std::vector<int> rows(500);
    std::iota(rows.begin(), rows.end(), 0);
    // The comparison answers a random -1, 0 or 1 whatever its arguments, so it contradicts itself.
    // Only termination inside the array and an intact permutation are required, and the
    // sort-and-check below confirms the permutation.
    QuickSortRows(rows, true, [&](int, int) { return static_cast<int>(random() % 3) - 1; });
    std::sort(rows.begin(), rows.end());
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(rows[static_cast<std::size_t>(i)], i);
}

TEST(ReportQuickSort, LaterKeysBreakTiesInThePrimaryDirection)
{
    // Column 0 names, column 1 groups; keys: group, then name (its own direction ignored).
    const std::vector<std::vector<std::string>> cells{
        {"b", "x"}, {"a", "y"}, {"c", "x"}, {"a", "x"}, {"b", "y"}};
    // Column 1 ascending is the primary key; column 0 is the second key and carries direction 0.
    const Keys keys{{1, 1}, {0, 0}};
    const auto compareColumn = [&](int r1, int r2, int32_t c)
    { return CompareTextBytes(At(At(cells, r1), c), At(At(cells, r2), c)); };
    const auto order = [&](bool ascending)
    {
        std::vector<int> rows{0, 1, 2, 3, 4};
        QuickSortRows(rows, ascending,
                      [&](int r1, int r2)
                      { return CompareRowsByKeys(r1, r2, 1, 0, keys, compareColumn); });
        std::string names;
        for (int r : rows)
            names += At(cells, r)[0] + At(cells, r)[1] + " ";
        return names;
    };
    // Ascending groups x before y and orders names a, b, c within each group. Descending is the
    // exact reverse: y first, then names from high to low, even though the name key's own
    // direction differs.
    EXPECT_EQ(order(true), "ax bx cx ay by ");
    EXPECT_EQ(order(false), "by ay cx bx ax ");
    // Equal on every key.
    EXPECT_EQ(CompareRowsByKeys(0, 0, 1, 0, keys, compareColumn), 0);
}

TEST(ReportRowStates, FilterMatching)
{
    // Every row state holds one bit from each pair: selected or unselected, check on or off,
    // focused or unfocused.
    const unsigned selectedFocused = StateSelected | StateCheckOff | StateFocused;
    const unsigned plain = StateUnselected | StateCheckOff | StateUnfocused;
    // A zero filter matches nothing, and StateAll matches everything even with other bits set.
    // Otherwise each requested bit must be in the row's state, so Selected|Unfocused fails for a
    // focused row.
    EXPECT_FALSE(RowMatchesFilter(selectedFocused, 0));
    EXPECT_TRUE(RowMatchesFilter(plain, StateAll));
    EXPECT_TRUE(RowMatchesFilter(plain, StateAll | StateSelected)); // StateAll wins
    EXPECT_TRUE(RowMatchesFilter(selectedFocused, StateSelected));
    EXPECT_TRUE(RowMatchesFilter(selectedFocused, StateSelected | StateFocused));
    EXPECT_FALSE(RowMatchesFilter(selectedFocused, StateSelected | StateUnfocused));
    EXPECT_FALSE(RowMatchesFilter(plain, StateSelected));
    EXPECT_TRUE(RowMatchesFilter(plain, StateUnselected | StateCheckOff));
}

TEST(ReportNumbers, CellNumberTexts)
{
    struct Case
    {
        double value;
        int precision;
        const char* text;
    } cases[] = {
        {1.5, -1, "1.5"},
        {2.0, -1, "2"},
        {0.0, -1, "0"},
        {100.0, -1, "100"},
        {3.14159, 2, "3.14"},
        {10.5, 2, "10.50"},
        {-0.25, -1, "-0.25"},
        {1e20, -1, "100000000000000000000"},
        {0.0000001, -1, "0"},
        {2.0, 0, "2"},
        {1234.5678, 3, "1234.568"},
    };
    // With precision -1 the text has no trailing zeros and no exponent: 2.0 gives "2" and 1e20
    // gives all 21 digits, while 1e-7 rounds to "0". A non-negative precision gives that many
    // rounded decimals: 1234.5678 at 3 gives "1234.568".
    for (const Case& c : cases)
        EXPECT_EQ(FormatCellNumber(c.value, c.precision), c.text) << c.value << " " << c.precision;
    // A silly precision is bounded, not a huge allocation.
    EXPECT_LE(FormatCellNumber(1.0, 2000000000).size(), 1200u);
}

TEST(ReportShading, ColoursBySortColumnParityAndValidity)
{
    // Column 3 primary, tint on.
    EXPECT_EQ(ShadingColor(0, 3, 3, true, false), ReportRgb(241, 242, 247));
    // Trace: odd row in the sort column gives the darkest tint; the same odd row in column 0 gives
    // the plain odd shade.
    EXPECT_EQ(ShadingColor(1, 3, 3, true, false), ReportRgb(227, 230, 242));
    EXPECT_EQ(ShadingColor(1, 0, 3, true, false), ReportRgb(244, 245, 252));
    EXPECT_EQ(ShadingColor(0, 0, 3, true, false), ReportRgb(255, 255, 255));
    // Tint off, or no sort column: plain alternation.
    EXPECT_EQ(ShadingColor(0, 3, 3, false, false), ReportRgb(255, 255, 255));
    EXPECT_EQ(ShadingColor(1, 3, -1, true, false), ReportRgb(244, 245, 252));
    // Invalid rows are pink in every column.
    EXPECT_EQ(ShadingColor(0, 3, 3, true, true), ReportRgb(255, 225, 241));
    // The invalid pink wins over everything else, here with tint off and a column other than the
    // sort column.
    EXPECT_EQ(ShadingColor(1, 5, 3, false, true), ReportRgb(255, 225, 241));
}

// The colours a list uses: the five shades, the log list's two rows and the empty-list hint's
// white box. Text colours: the palette's, an invalid type's red, the log's blue and red, the
// hint's blue.
const ReportColor kBacks[] = {ReportRgb(255, 255, 255), ReportRgb(244, 245, 252),
                              ReportRgb(241, 242, 247), ReportRgb(227, 230, 242),
                              ReportRgb(255, 225, 241), ReportRgb(243, 245, 252)};
const ReportColor kInks[] = {ReportRgb(255, 0, 0), ReportRgb(0, 0, 255), ReportRgb(106, 106, 255)};

// Each palette is given as window, text, highlight and highlighted-text colours; the label names
// the case in failure traces.
struct PaletteCase
{
    const char* what;
    ReportColor window, text, highlight, highlightedText;
};

TEST(ReportShading, LightPalettesKeepEveryColourAsItIs)
{
    const PaletteCase cases[] = {
        {"white and black", ReportRgb(255, 255, 255), ReportRgb(0, 0, 0), ReportRgb(48, 140, 198),
         ReportRgb(255, 255, 255)},
        {"grey window, dark blue text", ReportRgb(200, 200, 200), ReportRgb(20, 20, 90),
         ReportRgb(0, 120, 215), ReportRgb(255, 255, 255)},
    };
    for (const PaletteCase& p : cases)
    {
        SCOPED_TRACE(p.what);
        // A light palette leaves every background, text colour and the highlight exactly as passed
        // in.
        EXPECT_FALSE(IsDarkPalette(p.window, p.text));
        for (const ReportColor back : kBacks)
        {
            EXPECT_EQ(ThemedBackColor(back, p.window, p.text), back);
            for (const ReportColor ink : kInks)
                EXPECT_EQ(ThemedTextColor(ink, back, p.window, p.text), ink);
        }
        // A highlight that carries its text poorly is still the palette's own.
        EXPECT_EQ(ThemedSelectionColor(p.highlight, p.highlightedText, p.window, p.text),
                  p.highlight);
    }
}

TEST(ReportShading, DarkPalettesKeepTextReadableAndInvalidRowsMarked)
{
    const PaletteCase cases[] = {
        {"Fusion dark", ReportRgb(42, 42, 42), ReportRgb(255, 255, 255), ReportRgb(42, 130, 218),
         ReportRgb(255, 255, 255)},
        {"black and grey text", ReportRgb(0, 0, 0), ReportRgb(170, 170, 170),
         ReportRgb(60, 60, 140), ReportRgb(170, 170, 170)},
        {"blue-grey window, warm text", ReportRgb(40, 44, 52), ReportRgb(220, 215, 200),
         ReportRgb(90, 160, 255), ReportRgb(20, 20, 20)},
        {"barely dark", ReportRgb(110, 110, 110), ReportRgb(255, 255, 255),
         ReportRgb(150, 190, 255), ReportRgb(255, 255, 255)},
    };
    for (const PaletteCase& p : cases)
    {
        SCOPED_TRACE(p.what);
        // Dark palettes are checked by bounds rather than exact colours, since the derived shades
        // depend on the palette.
        EXPECT_TRUE(IsDarkPalette(p.window, p.text));
        // Even rows are the window itself; every derived ground carries the palette's text.
        EXPECT_EQ(ThemedBackColor(ShadeEven, p.window, p.text), p.window);
        const double own = ReportContrast(p.window, p.text);
        for (const ReportColor light : kBacks)
        {
            const ReportColor back = ThemedBackColor(light, p.window, p.text);
            // std::min lets a palette whose own text-on-window contrast is below MinTextContrast
            // pass with derived grounds that merely match that contrast.
            EXPECT_GE(ReportContrast(back, p.text), std::min(own, MinTextContrast))
                << std::hex << light;
            // Below 3:1 against the window, so no shaded row stands out as a bright band in a dark
            // list.
            EXPECT_LT(ReportContrast(back, p.window), 3.0)
                << "a glaring row: " << std::hex << light;
            for (const ReportColor ink : kInks)
                EXPECT_GE(ReportContrast(ThemedTextColor(ink, back, p.window, p.text), back),
                          MinTextContrast)
                    << std::hex << ink << " on " << light;
        }
        // Odd rows and the sort column stand apart from the even rows.
        EXPECT_NE(ThemedBackColor(ShadeOdd, p.window, p.text), p.window);
        EXPECT_NE(ThemedBackColor(ShadeEvenSorted, p.window, p.text), p.window);
        EXPECT_NE(ThemedBackColor(ShadeOddSorted, p.window, p.text),
                  ThemedBackColor(ShadeOdd, p.window, p.text));
        // The invalid row is plainly red-violet: red leads green by a clear margin and it
        // differs from every other row's ground.
        const ReportColor invalid = ThemedBackColor(ShadeInvalid, p.window, p.text);
        // Both channels are cast to int so the difference is signed; the hex output shows the
        // colour on failure.
        EXPECT_GE(static_cast<int>(ReportRed(invalid)) - static_cast<int>(ReportGreen(invalid)), 40)
            << std::hex << invalid;
        const ReportColor selected =
            ThemedSelectionColor(p.highlight, p.highlightedText, p.window, p.text);
        // Unlike a light palette, a dark palette's highlight may be replaced so its text reaches
        // MinTextContrast.
        EXPECT_GE(ReportContrast(selected, p.highlightedText), MinTextContrast);
    }
}

TEST(ReportShading, ContrastRatioOfKnownPairs)
{
    // Contrast is (lighter luminance + 0.05) / (darker + 0.05) and symmetric: white over black is
    // 1.05 / 0.05 = 21. Pure red has luminance 0.2126, so 1.05 / 0.2626 ≈ 4.0.
    EXPECT_NEAR(ReportContrast(ReportRgb(0, 0, 0), ReportRgb(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(ReportContrast(ReportRgb(255, 255, 255), ReportRgb(0, 0, 0)), 21.0, 1e-9);
    EXPECT_NEAR(ReportContrast(ReportRgb(119, 119, 119), ReportRgb(255, 255, 255)), 4.48, 0.01);
    EXPECT_NEAR(ReportContrast(ReportRgb(255, 0, 0), ReportRgb(255, 255, 255)), 4.0, 0.01);
}

TEST(ReportColumnOrder, HideAndShowSequence)
{
    std::vector<int> order{0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<bool> hidden(8, false);
    const auto isHidden = [&](int c) { return static_cast<bool>(At(hidden, c)); };

    // Hiding moves the column to the front of the order, so hidden columns gather at the left,
    // most recently hidden first.
    HideColumnInOrder(order, 4);
    // The test keeps the hidden flags itself, after each hide, because ShowColumnInOrder reads
    // them only through the callback.
    hidden[4] = true;
    EXPECT_EQ(order, (std::vector<int>{4, 0, 1, 2, 3, 5, 6, 7}));
    HideColumnInOrder(order, 6);
    hidden[6] = true;
    EXPECT_EQ(order, (std::vector<int>{6, 4, 0, 1, 2, 3, 5, 7}));
    // Column 4 leaves the hidden group at the front and travels right to the end, while 6 stays in
    // front.
    ShowColumnInOrder(order, 4, 8, isHidden); // restore bound: the count when hidden
    EXPECT_EQ(order, (std::vector<int>{6, 0, 1, 2, 3, 5, 7, 4}));

    // A small bound stops the walk early.
    std::vector<int> partial{3, 0, 1, 2};
    // With bound 1 the shown column moves only one place right, from index 0 to index 1.
    ShowColumnInOrder(partial, 3, 1, [](int c) { return c == 3; });
    EXPECT_EQ(partial, (std::vector<int>{0, 3, 1, 2}));

    // A column that is not in the order changes nothing.
    std::vector<int> same{0, 1};
    HideColumnInOrder(same, 5);
    EXPECT_EQ(same, (std::vector<int>{0, 1}));
}

TEST(ReportColumnOrder, DropsLandRightOfTheHiddenColumns)
{
    const std::vector<int> order{6, 4, 0, 1, 2, 3, 5, 7};
    const auto isHidden = [](int c) { return c == 6 || c == 4; };
    // Positions 0 and 1 lie among the leading hidden columns 6 and 4, so a drop there lands at 2,
    // the first visible slot; later positions are kept.
    EXPECT_EQ(ClampDropPosition(order, 0, isHidden), 2);
    EXPECT_EQ(ClampDropPosition(order, 1, isHidden), 2);
    EXPECT_EQ(ClampDropPosition(order, 5, isHidden), 5);
    EXPECT_EQ(ClampDropPosition({0, 1}, 0, [](int) { return false; }), 0);
}

TEST(ReportColumnScroll, DeltaBringsTheColumnIntoView)
{
    struct Case
    {
        int left, right, scroll;
        bool partly;
        int delta;
    } cases[] = {
        {100, 200, 0, false, 0},     // fully visible
        {100, 200, 150, false, -50}, // left edge hidden: align left edges
        {450, 600, 0, false, 100},   // right edge hidden: align right edges
        {450, 600, 0, true, 0},      // partly visible is enough
        {600, 700, 0, true, 200},    // not visible at all: right edges aligned
        {0, 900, 100, false, -100},  // wider than the view: left edge first
    };
    // The view spans 0 to 500 with the given scroll offset. Trace: 100..200 at scroll 150 sits at
    // -50..50 on screen, so -50 aligns left edges. 600..700 is wholly off screen, so +200 puts its
    // right edge at 500. A 900-wide column aligns its left edge.
    for (const Case& c : cases)
        EXPECT_EQ(ColumnScrollDelta(c.left, c.right, c.scroll, 0, 500, c.partly), c.delta)
            << c.left << ".." << c.right << " at " << c.scroll;
}

TEST(ReportEditKeys, KeyTable)
{
    const std::vector<uint32_t> nameOnly{0};
    const std::vector<uint32_t> two{0, 2};
    struct Case
    {
        EditKey key;
        bool shift;
        int row, column;
        const std::vector<uint32_t>* editable;
        EditKeyAction::Kind kind;
        int toRow, toColumn;
    } cases[] = {
        {EditKey::Enter, false, 2, 0, &nameOnly, EditKeyAction::Commit, -1, -1},
        {EditKey::Escape, false, 2, 0, &nameOnly, EditKeyAction::Discard, -1, -1},
        {EditKey::Up, false, 0, 0, &nameOnly, EditKeyAction::MoveToCell, 4, 0},
        {EditKey::Up, false, 3, 0, &nameOnly, EditKeyAction::MoveToCell, 2, 0},
        {EditKey::Down, false, 4, 0, &nameOnly, EditKeyAction::MoveToCell, 0, 0},
        {EditKey::Down, false, 1, 2, &two, EditKeyAction::MoveToCell, 2, 2},
        {EditKey::Tab, false, 1, 0, &nameOnly, EditKeyAction::MoveToCell, 1, 0},
        {EditKey::Tab, false, 1, 0, &two, EditKeyAction::MoveToCell, 1, 2},
        {EditKey::Tab, false, 1, 2, &two, EditKeyAction::MoveToCell, 1, 0},
        {EditKey::Tab, true, 1, 0, &two, EditKeyAction::MoveToCell, 1, 2},
        {EditKey::Tab, true, 1, 2, &two, EditKeyAction::MoveToCell, 1, 0},
    };
    for (const Case& c : cases)
    {
        // There are five rows, and editable lists the columns that can be edited. Up from row 0
        // wraps to 4 and Down from 4 to 0. Tab cycles through the editable list, staying put when
        // there is one entry; with two entries either Tab direction lands on the other column.
        const EditKeyAction a = EditKeyRule(c.key, c.shift, c.row, c.column, 5, *c.editable);
        EXPECT_EQ(a.kind, c.kind) << static_cast<int>(c.key) << " row " << c.row;
        if (c.kind == EditKeyAction::MoveToCell)
        {
            EXPECT_EQ(a.row, c.toRow) << static_cast<int>(c.key) << " row " << c.row;
            EXPECT_EQ(a.column, c.toColumn) << static_cast<int>(c.key) << " col " << c.column;
        }
    }
}

TEST(ReportEditKeys, SelectionStopsBeforeTheLastFullStop)
{
    // The length is in UTF-16 units up to the last full stop: "a.b.c" selects "a.b" (3). With no
    // full stop the whole text is selected, and a leading one selects nothing.
    EXPECT_EQ(EditSelectionLength(u"song.wav"), 4u);
    EXPECT_EQ(EditSelectionLength(u"a.b.c"), 3u);
    EXPECT_EQ(EditSelectionLength(u"no extension"), 12u);
    EXPECT_EQ(EditSelectionLength(u".hidden"), 0u);
    EXPECT_EQ(EditSelectionLength(u""), 0u);
}

TEST(ReportHints, IndexRotatesEverySixSeconds)
{
    EXPECT_EQ(HintIndex(0), 0u);
    EXPECT_EQ(HintIndex(5999), 0u);
    EXPECT_EQ(HintIndex(6000), 1u);
    // The index is the millisecond count divided by 6000, modulo 4: 23999 / 6000 = 3 and 24000 /
    // 6000 = 4, which wraps to 0.
    EXPECT_EQ(HintIndex(23999), 3u);
    EXPECT_EQ(HintIndex(24000), 0u);
    // Trace: 4294967295 / 6000 = 715827 and 715827 % 4 = 3.
    EXPECT_EQ(HintIndex(0xFFFFFFFFu), 3u); // 715827 slots: no special case at the wrap
    EXPECT_EQ(HintText(0), "Load your files by clicking the \"Add Files\" toolbar button");
    EXPECT_EQ(HintText(1), "Right click items in the file list, then click the floating popup "
                           "menu to perform various file operations");
    EXPECT_EQ(HintText(2), "Click the column header to sort the file list");
    EXPECT_EQ(HintText(3), "Right click the column header, then click the floating popup menu to "
                           "show/hide columns");
    // Each hint's keyboard way, in the line beneath it.
    EXPECT_EQ(HintKeyText(0), "Keyboard: F6 adds files; Tab moves to the toolbar");
    EXPECT_EQ(HintKeyText(1),
              "Keyboard: Shift+F10 or the Menu key opens the menu of the current row");
    EXPECT_EQ(HintKeyText(2), "Keyboard: Left and Right choose a column, Ctrl+Shift+S sorts by it");
    EXPECT_EQ(HintKeyText(3),
              "Keyboard: Ctrl+Shift+F10 opens the column menu to show/hide columns");
    // First line ends at the middle of the area.
    EXPECT_EQ(HintTextTop(20, 420, 30), 20 + 200 - 30);
}

TEST(ReportStyle, CreationStyleIsAdjusted)
{
    // The small-icon, edit-labels and no-scroll bits are cleared, show-selection-always is kept,
    // and child, visible, both scroll bars and report mode are forced on.
    const uint32_t style = AdjustReportStyle(ReportStyleSmallIcon | ReportStyleEditLabels |
                                             ReportStyleNoScroll | ReportStyleShowSelAlways);
    EXPECT_EQ(style & (ReportStyleSmallIcon | ReportStyleEditLabels | ReportStyleNoScroll), 0u);
    EXPECT_EQ(style & ReportStyleShowSelAlways, ReportStyleShowSelAlways);
    const uint32_t required = WindowStyleChild | WindowStyleVisible | WindowStyleVScroll |
                              WindowStyleHScroll | ReportStyleReport;
    EXPECT_EQ(style & required, required);
}

} // namespace
