// File-system helpers shared by the engine, the file probe, the settings store and the batch
// driver: path parts, existence, folder trees and opening sources safely. No Qt.
#pragma once

#include <string>

namespace platform
{

// Path parts, split at the last "/" (the folder) and at the last "." of the file name itself
// (a "." in a folder name is never an extension).
// "/a/b.c/song.mp3": folder "/a/b.c", name "song.mp3", stem "/a/b.c/song", extension ".mp3".
std::string FolderOf(const std::string& path);    // empty without a "/"
std::string FileNameOf(const std::string& path);  // everything after the last "/"
std::string StemOf(const std::string& path);      // the path without its extension
std::string ExtensionOf(const std::string& path); // "." and what follows, or empty

// The path as the system resolves it: a relative path (an empty one too) is prefixed with
// the working folder and "/"; an absolute one is returned unchanged. Empty when the working
// folder cannot be learnt.
std::string AbsolutePath(const std::string& path);

// The absolute path with every link, "." and ".." resolved; empty when it cannot be resolved
// (it does not exist, a folder on the way cannot be searched).
std::string CanonicalPath(const std::string& path);

// True when a file, folder or link (even a dangling one) of that name exists.
bool PathExists(const std::string& path);
// True when the name is a folder or a link (through any number of links) to one.
bool IsDirectory(const std::string& path);

// Creates a folder and every missing parent; an existing folder is success. Ends on every
// input: a parent that exists but is no folder (a file, a dangling link) or a file system
// that refuses the folder gives failure.
bool CreateFolderTree(const std::string& path);

// Opens a regular file for reading without blocking on it, so a name that has become a
// named pipe or device can never hang the caller. Returns the descriptor (blocking mode,
// close-on-exec) or -1 with the system's text for the failure in errorText.
int OpenRegularFile(const std::string& path, std::string* errorText = nullptr);
// OpenRegularFile, closed again at once.
bool IsReadableRegularFile(const std::string& path, std::string* errorText = nullptr);

// Whether the file behind a read-only descriptor is open for writing anywhere, learnt from a
// read lease, which the system refuses while any writer has the file open. Held: the lease
// is taken (no writer), and a writer that opens the file meanwhile waits until
// ReleaseReadLease, or at most the system's lease-break time. Writer: someone writes it.
// Unknown: the system gives no lease for another reason (not the file's owner, a network
// file system), so nothing is known.
enum class ReadLease
{
    Held,
    Writer,
    Unknown,
};
ReadLease TakeReadLease(int fd);
// Gives a Held lease back; call it before closing the descriptor.
void ReleaseReadLease(int fd);

// A process that writes files ignores the file-size limit signal, so a write beyond the
// limit fails with EFBIG and is reported like any other write error.
void IgnoreFileSizeSignal();

} // namespace platform
