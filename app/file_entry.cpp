/*
 * Builds the file list's row texts and its running totals from probed file data. BuildFileRow
 * takes a found file, probes it against the type table and fills the name, folder, size, modified,
 * type, duration, frequency and channel texts; an invalid entry gets the type "Unknown" and blank
 * audio columns. FileListTotals keeps the count, megabytes and seconds as rows are added and
 * removed, and the two pane-text functions turn such numbers into status texts.
 */
#include "app/file_entry.h"

#include "platform/format_hms.h"
#include "platform/message_box.h"

#include <cstdio>
#include <ctime>

void FileListTotals::Add(const AudioFileEntry& entry, ProbeResult probe)
{
    ++fileCount;
    totalMB += entry.sizeMB;
    // Seconds count for every file libsndfile opened, even one it found empty.
    if (probe == ProbeResult::Ok || probe == ProbeResult::Empty)
        totalSec += entry.durationSec;
}

void FileListTotals::Remove(const AudioFileEntry& entry)
{
    --fileCount;
    totalMB -= entry.sizeMB;
    totalSec -= entry.durationSec;
}

// Keeps everything up to and including the last '/': "/music/a.wav" gives "/music/", and a name
// without any slash gives an empty text.
std::string FolderWithSeparator(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ModifiedText(int64_t secondsSinceEpoch)
{
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    // A time that localtime_r cannot convert leaves the Modified column blank.
    if (!localtime_r(&t, &local))
        return {};
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
    return std::string(buf, n);
}

std::string DurationText(const AudioFileEntry& entry)
{
    // Written as !(x >= 1.0) so that a NaN duration also gives a blank cell, as does anything
    // under one second.
    if (entry.invalid || !(entry.durationSec >= 1.0))
        return {};
    return platform::FormatHms(entry.durationSec);
}

std::string FrequencyText(const AudioFileEntry& entry)
{
    if (entry.invalid)
        return {};
    return std::to_string(entry.sampleRate) + " Hz";
}

std::string ChannelText(const AudioFileEntry& entry)
{
    if (entry.invalid)
        return {};
    if (entry.channels == 1)
        return "1 (Mono)";
    if (entry.channels == 2)
        return "2 (Stereo)";
    return std::to_string(entry.channels);
}

FileRow BuildFileRow(const FoundFile& file, const FileTypeTable& table)
{
    FileRow row;
    row.path = file.path;
    row.entry.path = file.path;
    row.texts[ColName] = file.name;
    row.texts[ColPath] = FolderWithSeparator(file.path);
    row.entry.sizeMB = BytesToMB(file.size);
    row.texts[ColModified] = ModifiedText(file.modified);
    row.probe = ProbeAudioFile(file.path, file.name, table, row.entry);
    // A refused file is reported to the user but still gets a row, with its probe result kept in
    // row.probe.
    if (row.probe == ProbeResult::Refused)
        platform::ShowMessageBox("Error : could not open file : " + file.path,
                                 platform::MbOk | platform::MbIconWarning);
    row.texts[ColType] =
        row.entry.invalid ? std::string("Unknown") : TypeText(row.entry, file.name);
    row.texts[ColDuration] = DurationText(row.entry);
    row.texts[ColFrequency] = FrequencyText(row.entry);
    row.texts[ColChannel] = ChannelText(row.entry);
    return row;
}

std::string TotalsPaneText(const FileListTotals& totals)
{
    if (totals.fileCount == 0)
        return "No file";
    char buf[64];
    // For 3 files of 12.5 MB in all this gives "3 file(s)   12.50 MB   ", and the total time
    // follows.
    std::snprintf(buf, sizeof buf, "%d file(s)   %.2f MB   ", totals.fileCount, totals.totalMB);
    return buf + platform::FormatHms(totals.totalSec);
}

std::string SelectionPaneText(int count, double totalMB, double totalSec)
{
    if (count <= 0)
        return "No file selected";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d file(s) selected, %.2f MB   ", count, totalMB);
    return buf + platform::FormatHms(totalSec);
}
