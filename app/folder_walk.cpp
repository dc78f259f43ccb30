#include "app/folder_walk.h"

#include "platform/file_system.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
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

std::string CanonicalPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// Names of a folder's entries, sorted; empty when it cannot be read.
std::vector<std::string> SortedEntries(const std::string& folder)
{
    std::vector<std::string> names;
    struct CloseDir
    {
        void operator()(DIR* d) const { closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir(opendir(folder.c_str()));
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir.get()))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool Walk(const std::string& folder, std::set<std::string>& visited,
          const std::function<bool(const FoundFile&)>& visit, const std::function<bool()>& stop)
{
    const std::string canonical = CanonicalPath(folder);
    if (canonical.empty() || !visited.insert(canonical).second)
        return true;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& name : SortedEntries(folder))
    {
        if (stop && stop())
            return false;
        const std::string path = prefix + name;
        struct stat st;
        // stat follows links: a link to a folder is walked (once), a dangling one skipped. A
        // pipe or device named *.wav is no file to add.
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
        {
            if (!Walk(path, visited, visit, stop))
                return false;
        }
        else if (S_ISREG(st.st_mode) && HasWavExtension(name))
        {
            if (!visit(MakeFound(path, name, st)))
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

bool HasWavExtension(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".wav";
}

bool WalkWavFiles(const std::string& folder, const std::function<bool(const FoundFile&)>& visit,
                  const std::function<bool()>& stop)
{
    std::set<std::string> visited;
    return Walk(folder, visited, visit, stop);
}

bool VisitDroppedPath(const std::string& path, const std::function<bool(const FoundFile&)>& visit,
                      const std::function<bool()>& stop)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return true;
    if (S_ISDIR(st.st_mode))
        return WalkWavFiles(path, visit, stop);
    if (S_ISREG(st.st_mode) && HasWavExtension(platform::FileNameOf(path)))
        return visit(MakeFound(path, platform::FileNameOf(path), st));
    return true;
}
