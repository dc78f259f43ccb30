#include "platform/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform
{

bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty())
        return ENOENT;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    // EINVAL: this filesystem does not know the flag; ENOSYS: the kernel lacks renameat2.
    if (error != EINVAL && error != ENOSYS)
        return error;
    return RenameByLink(from, to);
}

int RenameByLink(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty())
        return ENOENT;
    if (link(from.c_str(), to.c_str()) != 0)
        return errno;
    if (unlink(from.c_str()) != 0)
    {
        // Both names are the same file, so taking the new one back loses nothing.
        const int error = errno;
        unlink(to.c_str());
        return error;
    }
    return 0;
}

} // namespace platform
