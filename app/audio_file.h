// What the file list knows of one source file, and the probe that learns it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct AudioFileEntry
{
    // The file as the system names it: its bytes, which need not be UTF-8. The list shows a
    // decoded text, which cannot always name the file again; every command uses this.
    std::string path;
    int32_t invalid = 0; // nonzero: cannot be converted, the convert commands skip it
    uint8_t type = 0;    // FileTypeTable code: 1 = WAV (see AudioFormats)
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint64_t totalSamples = 0; // frames x channels
    double sizeMB = 0;
    double durationSec = 0;
};

// The formats read, all through libsndfile. The codes are kept in the file list's entries;
// 1 and 2 are the engine's own numbers for WAV and MP3.
enum AudioFileType : uint8_t
{
    AudioTypeNone = 0,
    AudioTypeWav = 1,
    AudioTypeMp3 = 2,
    AudioTypeFlac = 3,
    AudioTypeAiff = 4,
    AudioTypeAifc = 5,
    AudioTypeOgg = 6, // an Ogg stream of a codec other than Vorbis and Opus
    AudioTypeVorbis = 7,
    AudioTypeOpus = 8,
    AudioTypeCaf = 9,
    AudioTypeW64 = 10,
    AudioTypeRf64 = 11,
};

struct AudioFormat
{
    uint8_t type;
    const char* typeText;   // the file list's Type column for a valid file of this type
    const char* extensions; // lower case, space separated, without dots
    int major;              // the libsndfile major format its content must have
};

// Every format the program knows, WAV first; those that this libsndfile cannot read are
// left out. Ogg Vorbis and Opus share the Ogg extensions: the codec inside tells them apart.
const std::vector<AudioFormat>& AudioFormats();
// The format of a type code; nullptr for none.
const AudioFormat* FormatOfType(uint8_t type);

// "*.wav *.flac ...": every extension of AudioFormats(), in its order.
std::string ExtensionPatterns();

// Upper-case extension (without the dot) to a file type code; absent extensions give 0.
using FileTypeTable = std::map<std::string, uint8_t>;
// The table the program uses: every extension of AudioFormats() ("WAV" -> 1, "FLAC" -> 3...).
const FileTypeTable& DefaultFileTypeTable();

// The text after the last "." of a file name (the whole name without one), in upper case.
std::string UpperExtension(const std::string& name);
uint8_t LookUpFileType(const FileTypeTable& table, const std::string& name);
// True for a name with a "." and, after the last one, an extension of the default table in
// any case: the files a folder walk takes.
bool HasAudioExtension(const std::string& name);

enum class ProbeResult
{
    Ok,
    Unreadable, // cannot be opened (missing, no permission, not a regular file)
    InUse,      // open elsewhere for writing: a recording still being made
    NotAudio,   // the extension is not a type that is read
    Refused,    // libsndfile cannot read it: the user is told
    Empty,      // no channels, no rate or no samples
    Mismatch,   // libsndfile reads it, but as another format than its extension names
};

// Fills the entry's type and audio fields from the file at path (the system's bytes, up to
// the system's own length limit; name is the file name whose extension gives the type) and
// sets invalid unless the result is Ok. A file named .wav is taken in whatever format
// libsndfile finds in it; any other extension must hold its own format. An Ogg file's type
// is its codec's.
ProbeResult ProbeAudioFile(const std::string& path, const std::string& name,
                           const FileTypeTable& table, AudioFileEntry& entry);

// The Type column of a valid entry: the upper-case extension for WAV, the format's name
// otherwise ("FLAC", "Ogg Vorbis").
std::string TypeText(const AudioFileEntry& entry, const std::string& name);

// Bytes to megabytes (2^20).
inline double BytesToMB(uint64_t bytes)
{
    return static_cast<double>(bytes) / 1048576.0;
}
