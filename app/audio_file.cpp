#include "app/audio_file.h"

#include "engine/conversion_task.h"
#include "platform/file_system.h"

#include <cctype>
#include <sndfile.h>
#include <sstream>
#include <unistd.h>

// The engine numbers WAV and MP3 so too.
static_assert(AudioTypeWav == FileTypeWav && AudioTypeMp3 == FileTypeMp3);

namespace
{
// Whether this libsndfile lists a format among those it reads: a major format, or a codec
// (subtype) where one is given.
bool SndfileLists(int command, int countCommand, int format)
{
    int count = 0;
    sf_command(nullptr, countCommand, &count, sizeof count);
    for (int i = 0; i < count; ++i)
    {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, command, &info, sizeof info) == 0 && info.format == format)
            return true;
    }
    return false;
}

struct KnownFormat
{
    AudioFormat format;
    int codec; // the libsndfile subtype the format needs besides its major format; 0: none
};

// In the order the open-file dialog lists the extensions.
constexpr KnownFormat KnownFormats[] = {
    {{AudioTypeWav, "WAV", "wav", SF_FORMAT_WAV}, 0},
    {{AudioTypeFlac, "FLAC", "flac", SF_FORMAT_FLAC}, 0},
    {{AudioTypeAiff, "AIFF", "aif aiff", SF_FORMAT_AIFF}, 0},
    {{AudioTypeAifc, "AIFC", "aifc", SF_FORMAT_AIFF}, 0},
    {{AudioTypeVorbis, "Ogg Vorbis", "ogg oga", SF_FORMAT_OGG}, SF_FORMAT_VORBIS},
    {{AudioTypeOpus, "Opus", "opus", SF_FORMAT_OGG}, SF_FORMAT_OPUS},
    {{AudioTypeOgg, "Ogg", "", SF_FORMAT_OGG}, 0},
    {{AudioTypeCaf, "CAF", "caf", SF_FORMAT_CAF}, 0},
    {{AudioTypeW64, "W64", "w64", SF_FORMAT_W64}, 0},
    {{AudioTypeRf64, "RF64", "rf64", SF_FORMAT_RF64}, 0},
    {{AudioTypeMp3, "MP3", "mp3", SF_FORMAT_MPEG}, 0},
};

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

ProbeResult Finish(ProbeResult result, AudioFileEntry& entry)
{
    entry.invalid = result == ProbeResult::Ok ? 0 : 1;
    return result;
}

// The type a file of the expected type really is, from what libsndfile found in it; 0 when
// its content is another format. WAV takes whatever libsndfile reads, as it always has.
uint8_t TypeOfContent(uint8_t expected, int format)
{
    const AudioFormat* wanted = FormatOfType(expected);
    if (!wanted)
        return AudioTypeNone;
    if (expected == AudioTypeWav)
        return expected;
    if ((format & SF_FORMAT_TYPEMASK) != wanted->major)
        return AudioTypeNone;
    if (wanted->major != SF_FORMAT_OGG)
        return expected;
    switch (format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_VORBIS:
        return AudioTypeVorbis;
    case SF_FORMAT_OPUS:
        return AudioTypeOpus;
    default:
        return AudioTypeOgg;
    }
}
} // namespace

const std::vector<AudioFormat>& AudioFormats()
{
    static const std::vector<AudioFormat> formats = []()
    {
        std::vector<AudioFormat> readable;
        for (const KnownFormat& known : KnownFormats)
        {
            if (!SndfileLists(SFC_GET_FORMAT_MAJOR, SFC_GET_FORMAT_MAJOR_COUNT, known.format.major))
                continue;
            if (known.codec &&
                !SndfileLists(SFC_GET_FORMAT_SUBTYPE, SFC_GET_FORMAT_SUBTYPE_COUNT, known.codec))
                continue;
            readable.push_back(known.format);
        }
        return readable;
    }();
    return formats;
}

const AudioFormat* FormatOfType(uint8_t type)
{
    for (const AudioFormat& format : AudioFormats())
        if (format.type == type)
            return &format;
    return nullptr;
}

std::string ExtensionPatterns()
{
    std::string list;
    for (const AudioFormat& format : AudioFormats())
    {
        std::istringstream words(format.extensions);
        for (std::string word; words >> word;)
            list += (list.empty() ? "*." : " *.") + word;
    }
    return list;
}

const FileTypeTable& DefaultFileTypeTable()
{
    static const FileTypeTable table = []()
    {
        FileTypeTable extensions;
        for (const AudioFormat& format : AudioFormats())
        {
            std::istringstream words(format.extensions);
            for (std::string word; words >> word;)
                extensions.emplace(Upper(word), format.type);
        }
        return extensions;
    }();
    return table;
}

std::string UpperExtension(const std::string& name)
{
    const std::string dotted = platform::ExtensionOf(name);
    return Upper(dotted.empty() ? name : dotted.substr(1));
}

uint8_t LookUpFileType(const FileTypeTable& table, const std::string& name)
{
    const auto it = table.find(UpperExtension(name));
    return it == table.end() ? 0 : it->second;
}

bool HasAudioExtension(const std::string& name)
{
    return !platform::ExtensionOf(name).empty() &&
           LookUpFileType(DefaultFileTypeTable(), name) != AudioTypeNone;
}

ProbeResult ProbeAudioFile(const std::string& path, const std::string& name,
                           const FileTypeTable& table, AudioFileEntry& entry)
{
    entry.type = LookUpFileType(table, name);
    ProbeResult result = ProbeResult::Ok;
    // Only a regular file is probed, opened without blocking: a named pipe or device with a
    // .wav name must not hang the loader. libsndfile reads through the descriptor, as it
    // cannot open a path of 1,024 bytes or more itself.
    const int fd = platform::OpenRegularFile(path);
    if (fd < 0)
        return Finish(ProbeResult::Unreadable, entry);
    // A file still being written (a recorder at work) is not taken while half made. The
    // lease also keeps writers out while the probe reads.
    const platform::ReadLease lease = platform::TakeReadLease(fd);
    if (lease == platform::ReadLease::Writer)
    {
        result = ProbeResult::InUse;
    }
    else if (!FormatOfType(entry.type))
    {
        result = ProbeResult::NotAudio;
    }
    else
    {
        SF_INFO info{};
        SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
        if (!file)
        {
            result = ProbeResult::Refused;
        }
        else if (const uint8_t type = TypeOfContent(entry.type, info.format); !type)
        {
            // A WAV file named .flac is not taken for FLAC: an extension that lies is more
            // likely a mistake than a choice.
            sf_close(file);
            result = ProbeResult::Mismatch;
        }
        else
        {
            entry.type = type;
            entry.sampleRate = info.samplerate > 0 ? static_cast<uint32_t>(info.samplerate) : 0;
            entry.channels = info.channels > 0 ? static_cast<uint32_t>(info.channels) : 0;
            const uint64_t frames = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
            entry.totalSamples = frames * entry.channels;
            entry.durationSec =
                entry.sampleRate ? static_cast<double>(frames) / entry.sampleRate : 0.0;
            sf_close(file);
            if (entry.channels == 0 || entry.sampleRate == 0 || entry.totalSamples == 0)
                result = ProbeResult::Empty;
        }
    }
    if (lease == platform::ReadLease::Held)
        platform::ReleaseReadLease(fd);
    close(fd);
    return Finish(result, entry);
}

std::string TypeText(const AudioFileEntry& entry, const std::string& name)
{
    if (entry.type == AudioTypeWav)
        return UpperExtension(name);
    const AudioFormat* format = FormatOfType(entry.type);
    return format ? format->typeText : UpperExtension(name);
}
