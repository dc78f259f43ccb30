/*
 * Tests saving and restoring the file list's column layout, its sort keys and the open dialog's
 * filter index through the settings profile. SetUp points user-scope native-format QSettings at a
 * fresh temporary folder, so each test starts with a profile of its own. NewList builds the
 * eight-column list. Store and Stored write and read raw byte blocks in the list-state section,
 * and ExpectDefaults checks that a restore left the list exactly as built. Round trips compare the
 * stored bytes exactly, and missing or unusable values must leave every column and the sort keys
 * at their defaults.
 */
#include "app/list_state.h"

#include "app/list_state_rules.h"
#include "controls/report_ctrl.h"
#include "platform/profile.h"
#include "tests/support/temp_dir.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

using namespace app;

namespace
{

// Default widths indexed by column number, used both to build a list and to check its defaults.
const int kWidths[] = {150, 150, 65, 85, 120, 88, 96, 88};

QString Q(const char16_t* text)
{
    return QString::fromUtf16(text);
}

class ListStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before any settings are read or written, so every profile access in the test lands
        // in the temporary folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_dir.Path()));
    }

    // A list as the main window builds it: eight columns at their default widths.
    static std::unique_ptr<CReportCtrl> NewList()
    {
        auto list = std::make_unique<CReportCtrl>();
        list->resize(900, 300);
        for (int c = 0; c < 8; ++c)
            list->AddColumn(c, QStringLiteral("Column %1").arg(c), 0, kWidths[c]);
        return list;
    }

    static QByteArray Stored(const char16_t* entry)
    {
        QByteArray value;
        platform::GetProfileBinary(Q(ListStateSection), Q(entry), value);
        return value;
    }

    static void Store(const char16_t* entry, const std::vector<std::uint8_t>& bytes)
    {
        // ASSERT_TRUE in a void helper ends only this helper on failure, not the calling test.
        ASSERT_TRUE(
            platform::WriteProfileBinary(Q(ListStateSection), Q(entry),
                                         QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()))));
    }

    static void ExpectDefaults(const CReportCtrl& list)
    {
        for (int c = 0; c < 8; ++c)
        {
            SCOPED_TRACE(c);
            EXPECT_TRUE(list.IsColumnShown(c));
            EXPECT_EQ(list.GetColumnWidth(c), kWidths[c]);
        }
        EXPECT_EQ(list.GetSortKeys(), DefaultSortKeys());
    }

    testing_support::TempDir m_dir;
};

TEST_F(ListStateTest, ClosingAndStartingAgainKeepsColumnsAndKeysByteForByte)
{
    auto before = NewList();
    // The user drags Path to 300 pixels and to the front, hides Type and Channel, and sorts.
    ASSERT_TRUE(before->SetColumnWidth(1, 300));
    // Column 2 is narrowed before it is hidden, so that its width can later be checked after it is
    // shown again.
    ASSERT_TRUE(before->SetColumnWidth(2, 71));
    ASSERT_TRUE(before->SetColumnOrder({1, 0, 2, 3, 4, 5, 6, 7}));
    ASSERT_TRUE(before->ShowColumn(2, false));
    ASSERT_TRUE(before->ShowColumn(7, false));
    before->SetSortKeys({{0, 1}, {3, 0}, {6, 1}});
    ASSERT_TRUE(SaveListState(*before));

    // Records stay in column-index order whatever the display order.
    const QByteArray columns = Stored(ColumnEntry);
    const QByteArray keys = Stored(SortEntry);
    const auto expected = EncodeColumnRecords(std::vector<ColumnRecord>{
        {1, 150}, {1, 300}, {0, 71}, {1, 85}, {1, 120}, {1, 88}, {1, 96}, {0, 88}});
    EXPECT_EQ(columns, QByteArray(reinterpret_cast<const char*>(expected.data()),
                                  static_cast<qsizetype>(expected.size())));

    auto after = NewList();
    RestoreListState(*after);
    EXPECT_FALSE(after->IsColumnShown(2));
    EXPECT_FALSE(after->IsColumnShown(7));
    EXPECT_EQ(after->GetColumnWidth(1), 300);
    EXPECT_EQ(after->GetSortKeys(), before->GetSortKeys());
    // Saving the restored list gives the same bytes.
    ASSERT_TRUE(SaveListState(*after));
    EXPECT_EQ(Stored(ColumnEntry), columns);
    EXPECT_EQ(Stored(SortEntry), keys);

    // A hidden column comes back with the width it had before it was hidden.
    ASSERT_TRUE(after->ShowColumn(2, true));
    EXPECT_EQ(after->GetColumnWidth(2), 71);
}

TEST_F(ListStateTest, ShortColumnValueLeavesTheOtherColumnsAtTheirDefaults)
{
    // Only two records are stored: column 0 shown at 40, and column 1 hidden at 222.
    Store(ColumnEntry, EncodeColumnRecords(std::vector<ColumnRecord>{{1, 40}, {0, 222}}));
    auto list = NewList();
    RestoreListState(*list);
    EXPECT_EQ(list->GetColumnWidth(0), 40);
    EXPECT_FALSE(list->IsColumnShown(1));
    for (int c = 2; c < 8; ++c)
    {
        EXPECT_TRUE(list->IsColumnShown(c));
        EXPECT_EQ(list->GetColumnWidth(c), kWidths[c]);
    }
    ASSERT_TRUE(list->ShowColumn(1, true));
    // Showing column 1 brings back the stored 222 instead of its default 150.
    EXPECT_EQ(list->GetColumnWidth(1), 222);
}

TEST_F(ListStateTest, AbsentOrUnusableValuesGiveTheDefaults)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> column;
        std::vector<std::uint8_t> sort;
    };
    const std::vector<std::uint8_t> hideType =
        EncodeColumnRecords(std::vector<ColumnRecord>{{1, 150}, {1, 150}, {0, 65}});
    std::vector<std::uint8_t> cut = hideType;
    // Dropping the last byte leaves 23 bytes, which ends inside the third record.
    cut.pop_back();
    const Case cases[] = {
        {"nothing stored", {}, {}},
        {"cut inside a record", cut, {0x03, 0, 0, 0, 0}},
        {"text where bytes belong", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o'}, {'x', 'y', 'z'}},
        {"sort column beyond the list", {}, EncodeSortKeys(std::vector<ColumnSortInfo>{{9, 1}})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears the whole profile between cases so that a value stored by one case cannot reach
        // the next.
        QSettings(QStringLiteral("Quillory Corporation"), QStringLiteral("Sonoria")).clear();
        if (!c.column.empty())
            Store(ColumnEntry, c.column);
        if (!c.sort.empty())
            Store(SortEntry, c.sort);
        auto list = NewList();
        RestoreListState(*list);
        ExpectDefaults(*list);
    }

    // A value of another kind than a byte block (edited by hand) is absent as well.
    QSettings settings(QStringLiteral("Quillory Corporation"), QStringLiteral("Sonoria"));
    settings.clear();
    // Writes under the application's group directly rather than through the binary helper, so the
    // restore finds a string and an integer where byte blocks belong.
    settings.setValue(platform::ProfileApplicationName() + QStringLiteral("/FileList/Column"),
                      QStringLiteral("0,0,0"));
    settings.setValue(platform::ProfileApplicationName() + QStringLiteral("/FileList/SortEx"), 7);
    settings.sync();
    auto list = NewList();
    RestoreListState(*list);
    ExpectDefaults(*list);
}

// The open-file dialog's filter: kept as stored when it is one of the dialog's, else the first.
TEST_F(ListStateTest, OpenFilterComesBackOnlyWhenItIsOneOfTheDialogs)
{
    // The argument is the number of filters the dialog offers; 0 comes back when nothing is
    // stored.
    EXPECT_EQ(RestoreOpenFilter(2), 0); // nothing stored
    ASSERT_TRUE(SaveOpenFilter(1));
    EXPECT_EQ(RestoreOpenFilter(2), 1);
    // With only one filter, the stored index 1 is out of range and 0 comes back.
    EXPECT_EQ(RestoreOpenFilter(1), 0); // a dialog with fewer filters
    const struct
    {
        QVariant stored;
        int index;
    } cases[] = {{-1, 0}, {2, 0}, {QStringLiteral("audio"), 0}, {0, 0}, {QStringLiteral("1"), 1}};
    for (const auto& c : cases)
    {
        QSettings profile(QStringLiteral("Quillory Corporation"), QStringLiteral("Sonoria"));
        profile.setValue(platform::ProfileApplicationName() + u'/' + Q(ListStateSection) + u'/' +
                             Q(OpenFilterEntry),
                         c.stored);
        // sync writes the value out before RestoreOpenFilter reads the profile.
        profile.sync();
        EXPECT_EQ(RestoreOpenFilter(2), c.index) << c.stored.toString().toStdString();
    }
}

} // namespace
