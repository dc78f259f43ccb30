/*
 * Turns the record's stored indexes into bit rate, output frequency and channel count, and builds
 * the one-line MP3 summary. EntryOrDefault sends any out-of-range index to the table's default
 * entry. Frequency index 0, or a fallback landing on entry 0, means automatic and goes to
 * PickAutoFrequency.
 */
#include "settings/app_settings.h"

#include <cstdio>

AppSettingsRecord AppSettings;

namespace
{
// For example, LameBits 40 or -1 reads index 11, giving 128 kbps.
template <typename Table> auto EntryOrDefault(const Table& table, int index, int defaultIndex)
{
    if (index < 0 || index >= static_cast<int>(table.size()))
        index = defaultIndex;
    return table[static_cast<size_t>(index)];
}
} // namespace

unsigned PickAutoFrequency(unsigned sourceRate)
{
    // Starts at 1 to skip the automatic entry. A source of 23000 Hz gives 24000, and 48000 finds
    // nothing and falls to 44100.
    for (size_t i = 1; i < FrequencyTable.size(); ++i)
        if (FrequencyTable[i] >= sourceRate)
            return FrequencyTable[i];
    return 44100;
}

int AppSettingsRecord::BitRateKbps() const
{
    return EntryOrDefault(BitRateTable, LameBits, DefaultLameBits);
}

unsigned AppSettingsRecord::OutputFrequency(unsigned sourceRate) const
{
    if (Freq == 0)
        return PickAutoFrequency(sourceRate);
    const unsigned hz = EntryOrDefault(FrequencyTable, Freq, DefaultFreq);
    return hz != 0 ? hz : PickAutoFrequency(sourceRate);
}

unsigned AppSettingsRecord::OutputChannels(unsigned sourceChannels) const
{
    if (LameChannel == 0)
        return sourceChannels < 2 ? sourceChannels : 2;
    // Any value other than 1, including out-of-range ones, gives stereo.
    return LameChannel == 1 ? 1 : 2;
}

int AppSettingsRecord::FilesAtOnceSetting() const
{
    // A count that is not offered, such as 5, yields 0.
    for (int16_t choice : FilesAtOnceChoices)
        if (FilesAtOnce == choice)
            return choice;
    return 0;
}

std::string AppSettingsRecord::SettingsSummaryText() const
{
    char buf[128];
    std::string text = "  MP3:  ";
    // An out-of-range index behaves as automatic, so the summary says so too.
    const unsigned hz = EntryOrDefault(FrequencyTable, Freq, DefaultFreq);
    if (hz == 0)
        std::snprintf(buf, sizeof buf, "CBR %3d kbps; Automatic Frequency;", BitRateKbps());
    else
        std::snprintf(buf, sizeof buf, "CBR %3d kbps; %5u Hz;", BitRateKbps(), hz);
    text += buf;
    switch (LameChannel)
    {
    case 0:
        text += " Automatic Channel;";
        break;
    case 1:
        text += " Mono;";
        break;
    case 2:
        text += " Stereo;";
        break;
    // Other values add no channel text.
    default:
        break;
    }
    // Said only when set: with automatic, the line reads as it always has.
    if (const int files = FilesAtOnceSetting(); files != 0)
        text += ' ' + std::to_string(files) + (files == 1 ? " File at Once;" : " Files at Once;");
    return text;
}
