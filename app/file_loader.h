// The loader's work, without windows: finds the files of a load, probes each into a row and
// hands the rows over in batches. Runs on the loader thread; the main window supplies the
// hand-over (a message sent to the user-interface thread) and the busy flag that stops it.
#pragma once

#include "app/file_entry.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

enum class LoadSource
{
    Picked,  // names from the open-file dialog: each is looked up as one file
    Dropped, // paths dropped on the list: folders walked, only audio files taken
};

struct LoadRequest
{
    std::vector<std::string> paths;
    LoadSource source = LoadSource::Picked;
};

struct LoadCallbacks
{
    // Before each file is probed, with its full path.
    std::function<void(const std::string& path)> reading;
    // Rows in the order found; returns once they are in the list.
    std::function<void(std::vector<FileRow>&& rows)> deliver;
};

// Rows go over at most this many at a time, and at least this often while files come, so the
// list grows visibly and the hand-over costs little per file.
inline constexpr std::size_t LoadBatchRows = 64;
inline constexpr unsigned LoadBatchMs = 50;

// Loads every file of the request while busy stays set; a cleared busy stops the load
// between two files (the rows found so far are still delivered). A folder that cannot be read
// is named in a warning box and skipped. Returns the number of rows delivered.
std::size_t LoadFiles(const LoadRequest& request, const FileTypeTable& table,
                      const std::atomic<bool>& busy, const LoadCallbacks& callbacks);
