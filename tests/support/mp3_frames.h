// The MPEG audio frames of an MP3 as tests read them: each frame header's length, and the
// Info (or Xing) frame the encoder writes first with the frame count it records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support
{

// What a layer III frame header says about its frame.
struct MpegFrameHeader
{
    bool valid = false;
    size_t length = 0;    // bytes, padding included
    size_t tagOffset = 0; // where an Info or Xing tag starts: after the header and side information
};
// The header at the start of bytes; invalid when they hold no layer III header.
MpegFrameHeader ParseMpegFrameHeader(const uint8_t* bytes, size_t size);

// The frames of a file after the ID3v2 tag it may start with.
struct Mp3Frames
{
    bool whole = false;  // the frames follow each other up to the file's last byte
    size_t frames = 0;   // every frame, the Info frame too
    std::string tagName; // "Info" or "Xing" when the first frame carries that tag
    bool countRecorded = false;
    uint32_t recordedFrames = 0; // the frame count the tag records, when it records one
};
Mp3Frames ReadMp3Frames(const std::vector<uint8_t>& file);
Mp3Frames ReadMp3Frames(const std::string& path);

} // namespace testing_support
