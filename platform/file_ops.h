// Renaming a file without ever replacing another one, and the check that a new name stays a
// name (so a rename never moves a file to another folder).
#pragma once

#include <string>

namespace platform
{

// A name that names an entry of its folder: not empty, not "." or "..", no "/" and no NUL.
bool IsPlainFileName(const std::string& name);

// Renames `from` to `to`. Never replaces anything already at `to` (a file, a folder, a link,
// even a dangling one): that fails with EEXIST. Returns 0 on success, else an errno value.
// Uses renameat2 with RENAME_NOREPLACE, and RenameByLink where the filesystem refuses the flag.
int RenameNoReplace(const std::string& from, const std::string& to);

// The second way: a hard link under the new name, then the old name removed. link() fails
// with EEXIST when the name is taken, so this never replaces either. Files only (no folders),
// and only on filesystems with hard links. Returns 0 or an errno value.
int RenameByLink(const std::string& from, const std::string& to);

} // namespace platform
