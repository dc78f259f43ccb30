/*
 * Walks the MPEG layer III frames of an MP3 by their headers. ParseMpegFrameHeader turns four
 * header bytes into a frame length and the offset of an Info or Xing tag. ReadMp3Frames skips any
 * ID3v2 tag, steps from frame to frame by those lengths, and reads the tag of the first frame
 * only, through ReadTag.
 */
#include "tests/support/mp3_frames.h"

#include "tests/support/file_bytes.h"

#include <cstring>

namespace testing_support
{

MpegFrameHeader ParseMpegFrameHeader(const uint8_t* bytes, size_t size)
{
    MpegFrameHeader header;
    if (size < 4 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0)
        return header;
    const int version = (bytes[1] >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const int layer = (bytes[1] >> 1) & 3;   // 1: layer III
    const int bitrateIndex = bytes[2] >> 4;
    const int rateIndex = (bytes[2] >> 2) & 3;
    const int padding = (bytes[2] >> 1) & 1;
    const bool mono = (bytes[3] >> 6) == 3;
    // Rejects the reserved version, layers other than III, the free and invalid bit rate indexes
    // and the reserved sample rate index, so the table lookups below stay in range.
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return header;

    static constexpr int bitrates1[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                        112, 128, 160, 192, 224, 256, 320};
    static constexpr int bitrates2[] = {0,  8,  16, 24,  32,  40,  48, 56,
                                        64, 80, 96, 112, 128, 144, 160};
    static constexpr int rates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    const bool mpeg1 = version == 3;
    const int kbps = mpeg1 ? bitrates1[bitrateIndex] : bitrates2[bitrateIndex];
    const int rate = rates[version][rateIndex];
    // Example: MPEG-1 at 128 kbps and 44100 Hz gives 144000 * 128 / 44100 = 417 bytes after
    // integer division, or 418 with padding.
    header.length = static_cast<size_t>((mpeg1 ? 144000 : 72000) * kbps / rate + padding);
    const size_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    // The encoder places its tag right after the side information's nominal place, CRC or not.
    header.tagOffset = 4 + sideInfo;
    header.valid = true;
    return header;
}

namespace
{
uint32_t BigEndian32(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
           uint32_t{bytes[3]};
}

// The tag name, and the frame count when its flags say it is there (the first field after
// the flags).
void ReadTag(const uint8_t* frame, const MpegFrameHeader& header, Mp3Frames& out)
{
    const size_t at = header.tagOffset;
    // The tag needs 12 bytes: its four-letter name, the flags and the frame count.
    if (header.length < at + 12)
        return;
    const std::string name(reinterpret_cast<const char*>(frame + at), 4);
    if (name != "Info" && name != "Xing")
        return;
    out.tagName = name;
    const uint32_t flags = BigEndian32(frame + at + 4);
    if (flags & 1)
    {
        out.countRecorded = true;
        out.recordedFrames = BigEndian32(frame + at + 8);
    }
}
} // namespace

Mp3Frames ReadMp3Frames(const std::vector<uint8_t>& file)
{
    Mp3Frames out;
    size_t at = Id3v2TagSize(file);
    while (at < file.size())
    {
        const MpegFrameHeader header = ParseMpegFrameHeader(file.data() + at, file.size() - at);
        // Stops at the first bad or truncated frame, leaving whole false.
        if (!header.valid || header.length > file.size() - at)
            return out;
        if (out.frames == 0)
            ReadTag(file.data() + at, header, out);
        ++out.frames;
        at += header.length;
    }
    // Only reached when the last frame ends exactly at the file's end; a file with no frames at
    // all still leaves whole false.
    out.whole = out.frames > 0;
    return out;
}

Mp3Frames ReadMp3Frames(const std::string& path)
{
    return ReadMp3Frames(ReadBytes(path));
}

} // namespace testing_support
