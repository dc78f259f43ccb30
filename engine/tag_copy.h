// Carries what a recording says about itself (title, artist, cover, ...) from a source file into
// its MP3 as an ID3v2.3 tag. Qt-free; no function here throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture to show for the recording. Written as the front cover.
struct TagPicture
{
    std::string mimeType; // "image/jpeg", "image/png", ...
    std::string description;
    std::vector<uint8_t> data;
};

// A field of the unified property map beyond the named ones, with TagLib's upper-case key
// ("ALBUMARTIST", "COMPOSER", "DISCNUMBER", ...).
struct TagField
{
    std::string key;
    std::string value;
};

// Text is UTF-8. Several values of one field are joined with "/" (the ID3v2.3 way of listing
// artists); several comments with a line break.
struct TagRecord
{
    std::string title;
    std::string artist;
    std::string album;
    std::string date; // "2023", "2023-05-14", ...
    std::string comment;
    std::string track; // "3" or "3/12"
    std::string genre;
    std::vector<TagField> other;
    std::vector<TagPicture> pictures;

    bool Empty() const;
};

struct TagReadResult
{
    TagRecord tags;
    std::string error; // empty when the tags were read (a source without tags is no error)
    bool Ok() const { return error.empty(); }
};

// Reads the tags of a WAV (its ID3 chunk, then its INFO list), AIFF, FLAC, Ogg (Vorbis, Opus,
// FLAC, Speex) or MP3 file; a Broadcast Wave description and origination date fill an empty
// comment and date. Front covers come from ID3 pictures, FLAC picture blocks and Ogg comment
// pictures (pictures of type "other" when a source marks none as the front cover). A file of
// another kind has no tags. Damaged tag data gives an error and no tags.
TagReadResult ReadSourceTags(const std::string& path);

struct TagRenderResult
{
    std::vector<uint8_t> bytes; // the whole tag, header and padding included
    std::string error;          // empty when rendered
    bool Ok() const { return error.empty(); }
};

// The tags as an ID3v2.3 tag, to be the first bytes of an MP3 before its first frame: the
// encoder writes it into the file it has just created, so that no MP3 is rewritten for its
// tags. Empty tags give no bytes (an untagged source's MP3 carries no empty tag).
TagRenderResult RenderId3v23(const TagRecord& tags);

// The log line for a failure of either function.
std::string TagWarningLine(const std::string& error);
