#include "app/folder_walk.h"

#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace
{

FoundFile MakeFound(const std::string& path, const std::string& name, const struct stat& st)
{
    FoundFile file;
    file.name = name;
    file.path = path;
    file.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    file.modified = static_cast<int64_t>(st.st_mtime);
    return file;
}

struct Entry
{
    std::string name;
    unsigned char type = DT_UNKNOWN; // as the folder lists it; DT_UNKNOWN on some file systems
    bool operator<(const Entry& other) const { return name < other.name; }
};

// A folder's entries, sorted; false when it cannot be opened or listed to its end.
bool SortedEntries(const std::string& folder, std::vector<Entry>& entries)
{
    struct CloseDir
    {
        void operator()(DIR* d) const { closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir(opendir(folder.c_str()));
    if (!dir)
        return false;
    for (;;)
    {
        // Only errno tells the end of the list from a failure to read it.
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (!entry)
            break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            entries.push_back({name, entry->d_type});
    }
    if (errno != 0)
        return false;
    std::sort(entries.begin(), entries.end());
    return true;
}

struct WalkState
{
    std::set<std::string> visited; // canonical paths of the folders walked
    const std::function<bool(const FoundFile&)>& visit;
    const std::function<bool()>& stop;
    const UnreadableFolder& unreadable;

    void Unreadable(const std::string& folder) const
    {
        if (!unreadable)
            return;
        // Named as the user would write it: "/music/in", not "/music/in/".
        if (folder.size() > 1 && folder.back() == '/')
            unreadable(folder.substr(0, folder.size() - 1));
        else
            unreadable(folder);
    }
};

bool Walk(const std::string& folder, WalkState& state)
{
    const std::string canonical = platform::CanonicalPath(folder);
    if (canonical.empty())
    {
        state.Unreadable(folder);
        return true;
    }
    if (!state.visited.insert(canonical).second)
        return true;
    std::vector<Entry> entries;
    if (!SortedEntries(folder, entries))
    {
        state.Unreadable(folder);
        return true;
    }
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    bool entriesHidden = false; // said once for the folder, not for each entry
    for (const Entry& entry : entries)
    {
        if (state.stop && state.stop())
            return false;
        const std::string path = prefix + entry.name;
        struct stat st;
        // stat follows links: a link to a folder is walked (once), a dangling one skipped. A
        // pipe or device named *.wav is no file to add.
        if (stat(path.c_str(), &st) != 0)
        {
            // A folder that may be listed but not entered hides what each entry is.
            if (errno == EACCES && !entriesHidden)
            {
                entriesHidden = true;
                state.Unreadable(folder);
            }
            // A sub-folder too deep for a path the system takes is skipped, and said.
            else if (errno == ENAMETOOLONG && entry.type == DT_DIR)
                state.Unreadable(path);
            continue;
        }
        if (S_ISDIR(st.st_mode))
        {
            if (!Walk(path, state))
                return false;
        }
        else if (S_ISREG(st.st_mode) && HasAudioExtension(entry.name))
        {
            if (!state.visit(MakeFound(path, entry.name, st)))
                return false;
        }
    }
    return true;
}

} // namespace

std::optional<FoundFile> FindFile(const std::string& path)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return std::nullopt;
    return MakeFound(path, platform::FileNameOf(path), st);
}

bool WalkAudioFiles(const std::string& folder, const std::function<bool(const FoundFile&)>& visit,
                    const std::function<bool()>& stop, const UnreadableFolder& unreadable)
{
    WalkState state{{}, visit, stop, unreadable};
    return Walk(folder, state);
}

bool VisitDroppedPath(const std::string& path, const std::function<bool(const FoundFile&)>& visit,
                      const std::function<bool()>& stop, const UnreadableFolder& unreadable)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return true;
    if (S_ISDIR(st.st_mode))
        return WalkAudioFiles(path, visit, stop, unreadable);
    if (S_ISREG(st.st_mode) && HasAudioExtension(platform::FileNameOf(path)))
        return visit(MakeFound(path, platform::FileNameOf(path), st));
    return true;
}
