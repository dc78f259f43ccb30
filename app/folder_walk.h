// Finding the files to add: one named file, or every audio file below a folder. Plain POSIX,
// shared by the main window's loader and the command line.
#pragma once

#include "app/file_entry.h"

#include <functional>
#include <optional>
#include <string>

// The file at path when it is there and no folder (the open-file dialog's search for one
// name); nullopt otherwise.
std::optional<FoundFile> FindFile(const std::string& path);

// A folder below the walk that could not be read (it cannot be opened or listed, or its
// entries cannot be looked at), with its path as the walk reached it. Its files are missing
// from the walk, so the caller tells the user.
using UnreadableFolder = std::function<void(const std::string& folder)>;

// Calls visit for every regular file below folder, recursively, whose extension names a
// format that is read (HasAudioExtension: "x.wav", "y.Flac"): within a folder the entries go in
// name order (bytes compared), a subfolder walked where its name falls. Links are followed, but
// a folder already walked (by its canonical path) is not walked again, so a loop of symbolic
// links ends. Unreadable folders, the starting one included, go to unreadable and are skipped.
// visit returns false to stop the walk; so does stop, asked before every entry, which ends a
// long walk through folders without any audio file. WalkAudioFiles then returns false.
bool WalkAudioFiles(const std::string& folder, const std::function<bool(const FoundFile&)>& visit,
                    const std::function<bool()>& stop = {},
                    const UnreadableFolder& unreadable = {});

// A dropped path: a folder is walked as above, an audio file is visited, anything else
// ignored.
bool VisitDroppedPath(const std::string& path, const std::function<bool(const FoundFile&)>& visit,
                      const std::function<bool()>& stop = {},
                      const UnreadableFolder& unreadable = {});
