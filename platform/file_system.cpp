#include "platform/file_system.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{
// The longest path the system accepts.
constexpr size_t MaxPathLength = 4095;

size_t ExtensionStart(const std::string& path)
{
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}
} // namespace

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StemOf(const std::string& path)
{
    return path.substr(0, ExtensionStart(path));
}

std::string ExtensionOf(const std::string& path)
{
    const size_t dot = ExtensionStart(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string CanonicalPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    // No fixed buffer: the working folder may be longer than PATH_MAX.
    std::string folder(256, '\0');
    while (!getcwd(folder.data(), folder.size()))
    {
        if (errno != ERANGE)
            return {};
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    if (folder.back() != '/')
        folder += '/';
    return folder + path;
}

bool PathExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolderTree(const std::string& path)
{
    if (path.empty() || path.size() > MaxPathLength)
        return false;
    size_t cursor = path.size();
    // The walk goes back until a folder can be made or is found, then only forward: so it
    // ends on every input. Going forward, "missing parent" means the parent just made or
    // found is not usable (a dangling link, a pseudo-filesystem), which is a failure.
    bool forward = false;
    for (;;)
    {
        const std::string current = path.substr(0, cursor);
        if (mkdir(current.c_str(), 0777) != 0)
        {
            if (errno == ENOENT && !forward)
            {
                // A parent is missing: step back one path element and create that first.
                const auto sep = current.rfind('/');
                if (sep == std::string::npos || sep == 0)
                    return false;
                cursor = sep;
                continue;
            }
            if (errno != EEXIST)
                return false;
            // Something of that name exists: only a folder (or a link to one) will do.
            struct stat st;
            if (stat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return false;
        }
        forward = true;
        if (cursor >= path.size())
            return true;
        // Move on to the end of the next path element.
        const auto next = path.find('/', cursor + 1);
        cursor = next == std::string::npos ? path.size() : next;
    }
}

int OpenRegularFile(const std::string& path, std::string* errorText)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        if (errorText)
            *errorText = std::strerror(errno);
        return -1;
    }
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        const bool folder = S_ISDIR(st.st_mode);
        close(fd);
        if (errorText)
            *errorText = folder ? std::strerror(EISDIR) : "Not a regular file";
        return -1;
    }
    // Reads of a regular file never wait for a writer; blocking mode is what readers expect.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool IsReadableRegularFile(const std::string& path, std::string* errorText)
{
    const int fd = OpenRegularFile(path, errorText);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

ReadLease TakeReadLease(int fd)
{
    // A writer opening the file while the lease is held makes the system signal its holder;
    // by default with SIGIO, which would end the process. SIGURG is ignored unless handled.
    if (fcntl(fd, F_SETSIG, SIGURG) != 0)
        return ReadLease::Unknown;
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        return ReadLease::Held;
    return errno == EAGAIN ? ReadLease::Writer : ReadLease::Unknown;
}

void ReleaseReadLease(int fd)
{
    fcntl(fd, F_SETLEASE, F_UNLCK);
}

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace platform
