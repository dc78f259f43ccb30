// Free names for a task's destination: the numbered variants of a taken name, and the names
// handed out to runs that convert side by side.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>

// The longest file name a folder takes, in bytes.
inline constexpr size_t MaxFileNameBytes = 255;

// The file name "<stem> (<n>)<extension>", its stem shortened when the whole would pass maxBytes:
// cut at a character's start when stem is valid UTF-8 (so the name stays valid UTF-8), at the
// byte otherwise. The stem is never lengthened; when even an empty stem does not fit, the
// name is returned with an empty stem (and is too long).
std::string NumberedFileName(const std::string& stem, int n, const std::string& extension,
                             size_t maxBytes = MaxFileNameBytes);

// The first NumberedFileName variant (n = 2, 3, ...) of path's file name, in path's folder,
// that is not taken; by default a name is taken when something exists there.
std::string MakeUniqueName(const std::string& path,
                           const std::function<bool(const std::string&)>& taken = {});

// The names given to the tasks of runs that convert side by side: a name given to one task is
// never given to another, even before its file exists. Names stay given for the object's life
// (a task that fails may leave its name unused; no file is ever at risk that way).
class CDestinationNames
{
public:
    // wanted when nothing exists there and it was not given yet, else its first free variant.
    std::string Reserve(const std::string& wanted);
    // The first free variant of wanted (after wanted was found taken when it was created).
    std::string ReserveVariant(const std::string& wanted);

private:
    bool Taken(const std::string& name) const; // under m_mutex
    // wanted itself when wantedMayDo and it is free, else its first free variant; given out.
    std::string Give(const std::string& wanted, bool wantedMayDo);
    std::mutex m_mutex;
    std::set<std::string> m_given;
};
