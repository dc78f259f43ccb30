/*
 * Tests the pure conversions on AppSettingsRecord: how the stored indices LameBits, Freq and
 * LameChannel become a bit rate, an output sample rate and a channel count, and how the one-line
 * summary is built from them. Each test is table-driven. Record builds a record with only the
 * three indices replaced. The cases show that out-of-range indices never fail: they read as
 * automatic or as the default.
 */
#include "settings/app_settings.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{

// Every other field, such as DesDir, Filter, FilesAtOnce and CopyTags, keeps its default member
// value.
AppSettingsRecord Record(int16_t lameBits, int16_t freq, int16_t lameChannel)
{
    AppSettingsRecord record;
    record.LameBits = lameBits;
    record.Freq = freq;
    record.LameChannel = lameChannel;
    return record;
}

TEST(AppSettingsTest, AutoFrequencyIsTheFirstTableEntryAtOrAboveTheSourceRate)
{
    // Sources at or below 8000 give 8000. 8001 rounds up to 11025, and 23000 rounds up to 24000.
    // Anything above 44100, even UINT_MAX, clamps to 44100, so 44100 is the top of the table.
    const std::pair<unsigned, unsigned> cases[] = {
        {0, 8000},      {6000, 8000},   {8000, 8000},   {8001, 11025},  {11025, 11025},
        {12000, 12000}, {16000, 16000}, {22050, 22050}, {23000, 24000}, {32000, 32000},
        {44100, 44100}, {44101, 44100}, {48000, 44100}, {96000, 44100}, {UINT_MAX, 44100},
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(PickAutoFrequency(source), expected) << source;
}

TEST(AppSettingsTest, OutputFrequencyUsesTheStoredIndexOrPicksAutomatically)
{
    struct Case
    {
        int16_t freq;
        unsigned source;
        unsigned expected;
    };
    // Index 0 defers to PickAutoFrequency with the source rate. Indices 1 to 8 pick a fixed rate
    // whatever the source: 1 gives 8000, 3 gives 12000 and 8 gives 44100.
    const Case cases[] = {
        {0, 48000, 44100},
        {0, 11025, 11025},
        {0, 6000, 8000},
        {1, 48000, 8000},
        {3, 44100, 12000},
        {8, 8000, 44100},
        // A hand-edited index outside the table behaves as automatic.
        {-1, 48000, 44100},
        {9, 6000, 8000},
        {SHRT_MAX, 22050, 22050},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Record(DefaultLameBits, c.freq, 0).OutputFrequency(c.source), c.expected)
            << "Freq=" << c.freq << " source=" << c.source;
}

TEST(AppSettingsTest, OutputChannelsFollowTheChannelMode)
{
    struct Case
    {
        int16_t mode;
        unsigned source;
        unsigned expected;
    };
    // Mode 0 keeps mono as mono and folds more than two channels to 2, so 6 becomes 2. Mode 1
    // forces mono. Every other mode shown, including 3 and -1, gives 2.
    const Case cases[] = {
        {0, 1, 1}, {0, 2, 2}, {0, 6, 2}, {1, 2, 1},  {1, 6, 1},
        {2, 1, 2}, {2, 6, 2}, {3, 1, 2}, {-1, 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Record(DefaultLameBits, 0, c.mode).OutputChannels(c.source), c.expected)
            << "LameChannel=" << c.mode << " source=" << c.source;
}

TEST(AppSettingsTest, BitRateComesFromTheTableAndOutOfRangeReadsTheDefault)
{
    // Index 0 is 8 kbps, 11 is the default 128 and 16 is the top, 320. The indices -1, 17 and
    // SHRT_MAX all read as 128.
    const std::pair<int16_t, int> cases[] = {
        {0, 8},    {7, 64},   {8, 80},   {11, 128},       {13, 192},
        {16, 320}, {-1, 128}, {17, 128}, {SHRT_MAX, 128},
    };
    for (const auto& [index, kbps] : cases)
        EXPECT_EQ(Record(index, 0, 0).BitRateKbps(), kbps) << index;
}

TEST(AppSettingsTest, SummaryText)
{
    struct Case
    {
        AppSettingsRecord record;
        const char* expected;
    };
    // The bit rate is padded to three columns and the rate to five, so 8 kbps prints as "  8" and
    // 8000 Hz as " 8000". A channel mode outside 0..2 drops the channel clause, as Record(13, 5,
    // 7) shows, while out-of-range bit and frequency indices fall back to the default or automatic
    // wording.
    const Case cases[] = {
        {AppSettingsRecord{}, "  MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel;"},
        {Record(0, 8, 1), "  MP3:  CBR   8 kbps; 44100 Hz; Mono;"},
        {Record(16, 1, 2), "  MP3:  CBR 320 kbps;  8000 Hz; Stereo;"},
        {Record(13, 5, 7), "  MP3:  CBR 192 kbps; 22050 Hz;"},
        {Record(40, 99, 0), "  MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel;"},
        // Files at once is said only when it is set; a count not offered is automatic.
        {AppSettingsRecord{.DesDir = "", .FilesAtOnce = 4},
         "  MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel; 4 Files at Once;"},
        {AppSettingsRecord{.DesDir = "", .FilesAtOnce = 1},
         "  MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel; 1 File at Once;"},
        {AppSettingsRecord{.DesDir = "", .FilesAtOnce = 5},
         "  MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel;"},
        {AppSettingsRecord{.DesDir = "", .CopyTags = false},
         "  MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.record.SettingsSummaryText(), c.expected);
}

} // namespace
