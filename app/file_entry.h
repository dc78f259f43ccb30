// One found file turned into a file list row: its eight column texts and its AudioFileEntry,
// and the running totals of the list. Plain logic without Qt, so the loader builds rows on its
// own thread and tests need no display.
#pragma once

#include "app/audio_file.h"

#include <array>
#include <cstdint>
#include <string>

// What a file search tells of one file. Paths are the system's own bytes, "/" separated.
struct FoundFile
{
    std::string name; // with extension, as the directory lists it
    std::string path; // full path
    uint64_t size = 0;
    int64_t modified = 0; // last write, seconds since the epoch
};

// The file list's columns, in order.
enum FileColumn : int
{
    ColName,
    ColPath,
    ColType,
    ColSize,
    ColModified,
    ColDuration,
    ColFrequency,
    ColChannel,
    FileColumnCount
};

// A row ready to append: the texts (column 3 empty, the list formats sizeMB itself) and the
// entry; a row of an invalid entry shows its Type in red.
struct FileRow
{
    std::string path; // the file's full path
    std::array<std::string, FileColumnCount> texts;
    AudioFileEntry entry;
    ProbeResult probe = ProbeResult::Ok;
};

// File count, megabytes and seconds of the whole list.
struct FileListTotals
{
    int32_t fileCount = 0;
    double totalMB = 0;
    double totalSec = 0; // over the entries that libsndfile opened

    // Counts a row just appended.
    void Add(const AudioFileEntry& entry, ProbeResult probe);
    // Takes back a removed row.
    void Remove(const AudioFileEntry& entry);
};

// The folder of a path, up to and including its last "/" ("" without one).
std::string FolderWithSeparator(const std::string& path);
// Local time as "%Y/%m/%d %H:%M:%S".
std::string ModifiedText(int64_t secondsSinceEpoch);
// Duration, frequency and channel texts; empty for an invalid entry (and the duration also
// below one second).
std::string DurationText(const AudioFileEntry& entry);
std::string FrequencyText(const AudioFileEntry& entry);
std::string ChannelText(const AudioFileEntry& entry);

// Probes the file and fills every text. A file libsndfile refuses is reported to the user
// ("Error : could not open file : " and the path) before this returns.
FileRow BuildFileRow(const FoundFile& file, const FileTypeTable& table);

// Status pane 0: "%d file(s)   %.2f MB   %02d:%02d:%02d", or "No file" for an empty list.
std::string TotalsPaneText(const FileListTotals& totals);
// Status pane 1 over the selected rows: "%d file(s) selected, %.2f MB   %02d:%02d:%02d", or
// "No file selected".
std::string SelectionPaneText(int count, double totalMB, double totalSec);
