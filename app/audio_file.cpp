#include "app/audio_file.h"

#include "engine/conversion_task.h"
#include "platform/file_system.h"

#include <cctype>
#include <sndfile.h>
#include <unistd.h>

const FileTypeTable& DefaultFileTypeTable()
{
    static const FileTypeTable table = {{"WAV", FileTypeWav}};
    return table;
}

std::string UpperExtension(const std::string& name)
{
    const std::string dotted = platform::ExtensionOf(name);
    std::string ext = dotted.empty() ? name : dotted.substr(1);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

namespace
{
ProbeResult Finish(ProbeResult result, AudioFileEntry& entry)
{
    entry.invalid = result == ProbeResult::Ok ? 0 : 1;
    return result;
}
} // namespace

uint8_t LookUpFileType(const FileTypeTable& table, const std::string& name)
{
    const auto it = table.find(UpperExtension(name));
    return it == table.end() ? 0 : it->second;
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
    else if (entry.type != FileTypeWav)
    {
        result = ProbeResult::NotWav;
    }
    else
    {
        SF_INFO info{};
        SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
        if (!file)
        {
            result = ProbeResult::Refused;
        }
        else
        {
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
