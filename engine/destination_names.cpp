/*
 * Builds numbered variants of a file name that fit a byte limit without splitting a UTF-8
 * character, finds the first free one, and hands names out under a mutex so that runs converting
 * side by side never receive the same destination. Give counts a name as taken when it was already
 * given or exists on disk, then records its choice. Reserve and ReserveVariant differ only in
 * whether the wanted name itself may be returned.
 */
#include "engine/destination_names.h"

#include "platform/file_system.h"

#include <algorithm>
#include <cstdint>

namespace
{
// True when text is well-formed UTF-8: no stray continuation byte, no truncated or overlong
// sequence, no surrogate, nothing above U+10FFFF.
bool IsValidUtf8(const std::string& text)
{
    // Walks one sequence at a time: the lead byte gives the length and its payload bits, and each
    // continuation byte adds six more bits.
    size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t code;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0)
        {
            length = 2;
            code = lead & 0x1Fu;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            length = 3;
            code = lead & 0x0Fu;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            length = 4;
            code = lead & 0x07u;
        }
        else
        {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms are rejected by the smallest code point each length may carry; for
        // example, C0 80 decodes to 0, which is below 0x80.
        const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}
} // namespace

std::string NumberedFileName(const std::string& stem, int n, const std::string& extension,
                             size_t maxBytes)
{
    const std::string suffix = " (" + std::to_string(n) + ")" + extension;
    // With maxBytes 255 and the 8-byte suffix " (2).mp3", at most 247 stem bytes are kept; a
    // suffix at least as long as the limit keeps none.
    size_t keep = suffix.size() >= maxBytes ? 0 : std::min(stem.size(), maxBytes - suffix.size());
    // Never inside a character: back to the start of the one the cut would split.
    if (keep < stem.size() && IsValidUtf8(stem))
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80)
            --keep;
    return stem.substr(0, keep) + suffix;
}

std::string MakeUniqueName(const std::string& path,
                           const std::function<bool(const std::string&)>& taken)
{
    const std::string stem = platform::StemOf(path);
    const std::string ext = platform::ExtensionOf(path);
    // Only the file name's own stem is ever shortened, never a folder of the path.
    const size_t slash = stem.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : stem.substr(0, slash + 1);
    const std::string fileStem = slash == std::string::npos ? stem : stem.substr(slash + 1);
    // The loop ends only at a free candidate; numbering starts at 2, so the first name tried is
    // "<stem> (2)<extension>".
    for (int n = 2;; ++n)
    {
        std::string candidate = folder + NumberedFileName(fileStem, n, ext);
        // An empty taken function falls back to checking the file system.
        if (taken ? !taken(candidate) : !platform::PathExists(candidate))
            return candidate;
    }
}

bool CDestinationNames::Taken(const std::string& name) const
{
    return m_given.count(name) != 0 || platform::PathExists(name);
}

std::string CDestinationNames::Give(const std::string& wanted, bool wantedMayDo)
{
    std::lock_guard lock(m_mutex);
    // The check and the insert both happen under the lock, so two runs asking for the same name at
    // once get distinct names.
    std::string name = wantedMayDo && !Taken(wanted)
                           ? wanted
                           : MakeUniqueName(wanted, [this](const std::string& candidate)
                                            { return Taken(candidate); });
    m_given.insert(name);
    return name;
}

std::string CDestinationNames::Reserve(const std::string& wanted)
{
    return Give(wanted, true);
}

std::string CDestinationNames::ReserveVariant(const std::string& wanted)
{
    return Give(wanted, false);
}
