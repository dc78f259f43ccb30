// How the main window's rows refer to their files: a row's data is its entry, which the
// window owns; paths and names are the system's bytes, shown decoded as the system does.
#pragma once

#include "app/audio_file.h"
#include "app/native_names.h"

#include <QString>

#include <string>

namespace app::main_window
{

using app::FromNative;
using app::ToNative;

inline const AudioFileEntry* EntryOf(const void* pUserData)
{
    return static_cast<const AudioFileEntry*>(pUserData);
}

// The row's entry as the window owns it (the key of m_aEntries).
inline AudioFileEntry* OwnedEntryOf(void* pUserData)
{
    return static_cast<AudioFileEntry*>(pUserData);
}

} // namespace app::main_window
