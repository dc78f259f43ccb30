/*
 * Reads a source file's tags into a TagRecord and renders a TagRecord as ID3v2.3 bytes for a new
 * MP3, reporting every failure as a text error rather than an exception. ReadSourceTags opens the
 * path without blocking and rejects anything that is not a regular file. ReadWithTagLib then picks
 * the parser by the file's content and merges its property maps and covers. RecordOf maps the
 * properties onto TagRecord fields, and AddBroadcastInfo fills an empty comment or date from a
 * RIFF file's bext chunk. RenderId3v23 builds a fresh tag through RenderTag, which moves fields
 * that ID3v2.3 lacks into user text frames, and rejects a tag whose size its header cannot hold.
 */
#include "engine/tag_copy.h"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{

// --- small file helpers --------------------------------------------------------------------

class Fd
{
public:
    // Owns one descriptor and closes it on destruction; -1 stands for none, and copying is deleted
    // so the descriptor is closed once.
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

std::string SystemError(int error)
{
    return std::strerror(error);
}

// Reads exactly size bytes at offset; false at the end of the file or on an error.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t size)
{
    auto* out = static_cast<uint8_t*>(buffer);
    while (size > 0)
    {
        // pread leaves the descriptor's file offset alone; an EINTR is retried, and a short read
        // loops on from where it stopped.
        const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 is the end of the file, so a request running past it fails as a whole.
        if (n <= 0)
            return false;
        out += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

uint32_t LittleEndian32(const uint8_t* p)
{
    // RIFF sizes are little-endian: bytes 10 00 00 00 give 16.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The whole size of an ID3v2 tag from its 10-byte header; nothing when the header is not one.
std::optional<uint64_t> Id3v2TagSize(const uint8_t* h)
{
    // Accepts only versions 2 to 4 and rejects a flags byte of 0xFF.
    if (std::memcmp(h, "ID3", 3) != 0 || h[3] < 2 || h[3] > 4 || h[4] == 0xFF)
        return std::nullopt;
    uint64_t size = 0;
    for (int i = 6; i < 10; ++i)
    {
        if (h[i] & 0x80)
            return std::nullopt;
        // The size is four bytes of 7 bits each, so any byte with its top bit set fails: bytes 00
        // 00 02 01 give 2<<7|1 = 257, and the whole tag is 267 with its header.
        size = size << 7 | h[i];
    }
    // Only a version 4 tag with flag bit 0x10 carries a 10-byte footer that the size field leaves
    // out.
    const bool footer = h[3] == 4 && (h[5] & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

// --- reading -------------------------------------------------------------------------------

std::string ToUtf8(const TagLib::String& s)
{
    return s.to8Bit(true);
}

// Bytes as UTF-8: kept when they already are, else taken as Latin-1 (what older recorders
// write into a bext chunk).
std::string Latin1OrUtf8(const char* text, size_t size)
{
    const TagLib::ByteVector bytes(text, static_cast<unsigned int>(size));
    const TagLib::String utf8(bytes, TagLib::String::UTF8);
    // Decoding as UTF-8 and encoding again gives back the same bytes only when they were valid
    // UTF-8; otherwise each byte is taken as a Latin-1 character.
    if (utf8.data(TagLib::String::UTF8) == bytes)
        return std::string(text, size);
    return ToUtf8(TagLib::String(bytes, TagLib::String::Latin1));
}

std::string Trimmed(std::string s)
{
    // Strips spaces, tabs, CR and LF from both ends; a value made only of these becomes empty.
    const auto notSpace = [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
    while (!s.empty() && !notSpace(s.back()))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && !notSpace(s[start]))
        ++start;
    return s.substr(start);
}

std::string Joined(const TagLib::StringList& values, const char* separator)
{
    std::string text;
    // Values that trim to empty are skipped, and the separator goes only between kept values: {" A
    // ", "", "B"} with "/" gives "A/B".
    for (const TagLib::String& v : values)
    {
        const std::string one = Trimmed(ToUtf8(v));
        if (one.empty())
            continue;
        if (!text.empty())
            text += separator;
        text += one;
    }
    return text;
}

// Earlier maps win: a WAV's ID3 chunk over its INFO list.
void AddProperties(TagLib::PropertyMap& into, const TagLib::PropertyMap& from)
{
    for (const auto& [key, values] : from)
        if (!into.contains(key) || Joined(into[key], "").empty())
            into[key] = values;
}

TagRecord RecordOf(const TagLib::PropertyMap& map)
{
    TagRecord r;
    // Keys with a field of their own; any other key with a non-empty value lands in other, in the
    // map's order.
    const std::pair<const char*, std::string TagRecord::*> named[] = {
        {"TITLE", &TagRecord::title},     {"ARTIST", &TagRecord::artist},
        {"ALBUM", &TagRecord::album},     {"DATE", &TagRecord::date},
        {"COMMENT", &TagRecord::comment}, {"TRACKNUMBER", &TagRecord::track},
        {"GENRE", &TagRecord::genre}};
    for (const auto& [key, values] : map)
    {
        const std::string name = ToUtf8(key);
        const bool isComment = name == "COMMENT";
        // Several comment values are joined by line breaks and every other field's by "/"; a key
        // whose values are all blank is dropped.
        std::string value = Joined(values, isComment ? "\n" : "/");
        if (value.empty())
            continue;
        bool isNamed = false;
        for (const auto& [namedKey, member] : named)
            if (name == namedKey)
            {
                r.*member = std::move(value);
                isNamed = true;
                break;
            }
        if (!isNamed)
            r.other.push_back({name, std::move(value)});
    }
    return r;
}

TagPicture PictureOf(const TagLib::String& mime, const TagLib::String& description,
                     const TagLib::ByteVector& data)
{
    TagPicture p;
    p.mimeType = ToUtf8(mime);
    p.description = ToUtf8(description);
    p.data.assign(data.begin(), data.end());
    return p;
}

// Front covers, else pictures of type "other", which many taggers leave unchanged.
template <typename Item, typename TypeOf, typename Convert>
std::vector<TagPicture> Covers(const std::vector<Item>& items, TypeOf typeOf, Convert convert)
{
    std::vector<TagPicture> covers;
    // Picture type 3 is the front cover and 0 is "other". Type 0 is looked at only when no front
    // cover with data was found; every match with data is kept.
    for (int wanted : {3, 0})
    {
        for (const Item& item : items)
            if (typeOf(item) == wanted)
            {
                TagPicture p = convert(item);
                if (!p.data.empty())
                    covers.push_back(std::move(p));
            }
        if (!covers.empty())
            break;
    }
    return covers;
}

std::vector<TagPicture> Id3v2Covers(TagLib::ID3v2::Tag* tag)
{
    std::vector<const TagLib::ID3v2::AttachedPictureFrame*> frames;
    // A null tag gives no covers, and frames of another class under the APIC id are passed over.
    if (tag)
        for (const TagLib::ID3v2::Frame* f : tag->frameList("APIC"))
            if (const auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(f))
                frames.push_back(apic);
    return Covers(
        frames, [](const auto* f) { return static_cast<int>(f->type()); },
        [](const auto* f) { return PictureOf(f->mimeType(), f->description(), f->picture()); });
}

std::vector<TagPicture> FlacCovers(const TagLib::List<TagLib::FLAC::Picture*>& list)
{
    // Copied into a vector so that the shared Covers template can walk it.
    const std::vector<const TagLib::FLAC::Picture*> pictures(list.begin(), list.end());
    return Covers(
        pictures, [](const auto* p) { return static_cast<int>(p->type()); },
        [](const auto* p) { return PictureOf(p->mimeType(), p->description(), p->data()); });
}

// What was read, before the bext chunk: the merged property map and the covers.
struct Found
{
    TagLib::PropertyMap properties;
    std::vector<TagPicture> pictures;
};

// A WAV's ID3 chunk and INFO list checked against their sizes: TagLib stops quietly at an
// INFO entry that runs past its list and reads an ID3 tag past the end of its chunk, so such
// damage would otherwise pass for tags.
std::string RiffTagDamage(int fd)
{
    struct stat st = {};
    // Walks the top-level chunks after the 12-byte RIFF header. Each chunk has an 8-byte id and
    // size and is padded to an even length: a chunk at 12 of size 5 is followed by one at 12+8+5+1
    // = 26.
    if (::fstat(fd, &st) != 0)
        return "the source file cannot be read (" + SystemError(errno) + ")";
    const auto fileSize = static_cast<uint64_t>(st.st_size);
    uint64_t offset = 12;
    uint8_t head[12];
    // Stops once fewer than 8 bytes are left or a header cannot be read.
    while (offset + 8 <= fileSize && ReadAt(fd, offset, head, 8))
    {
        const uint64_t size = LittleEndian32(head + 4);
        const uint64_t end = offset + 8 + size;
        const bool isId3 = std::memcmp(head, "id3 ", 4) == 0 || std::memcmp(head, "ID3 ", 4) == 0;
        const bool isList = std::memcmp(head, "LIST", 4) == 0;
        if (isId3)
        {
            if (end > fileSize)
                return "the ID3 chunk is cut short";
            uint8_t header[10];
            // The header inside is checked only when the chunk holds 10 bytes. Bytes that are no
            // ID3 header give nothing and pass.
            if (size >= 10 && ReadAt(fd, offset + 8, header, 10))
            {
                const std::optional<uint64_t> tagSize = Id3v2TagSize(header);
                if (tagSize && *tagSize > size)
                    return "the ID3 chunk is cut short";
            }
        }
        else if (isList && size >= 4 && ReadAt(fd, offset + 8, head + 8, 4) &&
                 std::memcmp(head + 8, "INFO", 4) == 0)
        {
            if (end > fileSize)
                return "the INFO list runs past the end of the file";
            for (uint64_t item = offset + 12; item + 8 <= end;)
            {
                uint8_t itemHead[8];
                if (!ReadAt(fd, item, itemHead, 8))
                    break;
                const uint64_t itemSize = LittleEndian32(itemHead + 4);
                // Entries are padded like chunks, so an odd-sized entry moves the next one on by
                // one byte more.
                if (item + 8 + itemSize > end)
                    return "an INFO entry runs past the end of its list";
                item += 8 + itemSize + (itemSize & 1);
            }
        }
        // A chunk past the end (a recording cut off in its data) ends what can be checked.
        if (end > fileSize)
            break;
        offset = end + (size & 1);
    }
    return {};
}

std::optional<Found> ReadWav(TagLib::IOStream* stream, int fd, std::string& error)
{
    // The size check runs before TagLib parses, so a damaged WAV returns its reason with no tags.
    error = RiffTagDamage(fd);
    if (!error.empty())
        return std::nullopt;
    // The false asks TagLib to read no audio properties, since only the tags are needed.
    TagLib::RIFF::WAV::File file(stream, false);
    if (!file.isValid())
        return std::nullopt;
    Found found;
    // The ID3 chunk's values go in first, so the INFO list only fills keys it left empty or blank.
    if (file.hasID3v2Tag())
    {
        found.properties = file.ID3v2Tag()->properties();
        found.pictures = Id3v2Covers(file.ID3v2Tag());
    }
    if (file.hasInfoTag())
        AddProperties(found.properties, file.InfoTag()->properties());
    return found;
}

template <typename OggFile> std::optional<Found> ReadOgg(TagLib::IOStream* stream)
{
    OggFile file(stream, false);
    if (!file.isValid())
        return std::nullopt;
    Found found;
    if (TagLib::Ogg::XiphComment* comment = file.tag())
    {
        found.properties = comment->properties();
        found.pictures = FlacCovers(comment->pictureList());
    }
    return found;
}

// Reads the tags TagLib knows in the file's own kind, told by its content. Nothing with an
// empty error: a file TagLib does not know.
std::optional<Found> ReadWithTagLib(int fd, std::string& error)
{
    // Through the descriptor already checked to be a regular file: a path looked up again
    // could be a named pipe by now.
    TagLib::FileStream stream(::dup(fd), true);
    // The stream owns a duplicate of fd, so closing it leaves the caller's descriptor open; a
    // failed dup leaves the stream closed.
    if (!stream.isOpen())
    {
        error = "the source file cannot be opened";
        return std::nullopt;
    }
    // A parser that finds the file invalid leaves found empty while known stays true; that becomes
    // the "damaged" error below unless ReadWav already set a reason.
    std::optional<Found> found;
    bool known = true;
    if (TagLib::RIFF::WAV::File::isSupported(&stream))
    {
        found = ReadWav(&stream, fd, error);
    }
    else if (TagLib::RIFF::AIFF::File::isSupported(&stream))
    {
        TagLib::RIFF::AIFF::File file(&stream, false);
        if (file.isValid())
            found = Found{file.tag()->properties(), Id3v2Covers(file.tag())};
    }
    else if (TagLib::FLAC::File::isSupported(&stream))
    {
        // A FLAC file takes its covers from its own picture blocks, and from an ID3v2 tag only
        // when there are none.
        TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (file.isValid())
        {
            found = Found{file.properties(), FlacCovers(file.pictureList())};
            if (found->pictures.empty() && file.hasID3v2Tag())
                found->pictures = Id3v2Covers(file.ID3v2Tag());
        }
    }
    else if (TagLib::Ogg::Vorbis::File::isSupported(&stream))
        found = ReadOgg<TagLib::Ogg::Vorbis::File>(&stream);
    else if (TagLib::Ogg::Opus::File::isSupported(&stream))
        found = ReadOgg<TagLib::Ogg::Opus::File>(&stream);
    else if (TagLib::Ogg::FLAC::File::isSupported(&stream))
        found = ReadOgg<TagLib::Ogg::FLAC::File>(&stream);
    else if (TagLib::Ogg::Speex::File::isSupported(&stream))
        found = ReadOgg<TagLib::Ogg::Speex::File>(&stream);
    else
    {
        // An MP3 only when it starts like one: TagLib's own test looks for a frame anywhere
        // near the start, which the bytes of other formats can pass.
        uint8_t start[3] = {};
        // 0xFF followed by a byte with its top three bits set is an MPEG frame sync: FF FB passes,
        // FF 1B does not.
        const bool looksMp3 =
            ReadAt(fd, 0, start, 3) &&
            (std::memcmp(start, "ID3", 3) == 0 || (start[0] == 0xFF && (start[1] & 0xE0) == 0xE0));
        if (looksMp3)
        {
            TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
            if (file.isValid())
            {
                // The file's merged properties are kept unless it has an ID3v2 tag, whose
                // properties and covers then replace them.
                found = Found{file.properties(), {}};
                if (file.hasID3v2Tag())
                {
                    found->properties = file.ID3v2Tag()->properties();
                    found->pictures = Id3v2Covers(file.ID3v2Tag());
                }
            }
        }
        else
            known = false;
    }
    if (!found && known && error.empty())
        error = "the source's tags are damaged";
    // A kind TagLib does not know reads as no tags and no error, so the caller goes on without
    // tags.
    if (!known)
        return Found{};
    return found;
}

// A bext origination date "yyyy-mm-dd" (any separator) as an ID3 date; empty when it is none.
std::string BextDate(const char* date)
{
    // The field may lack a terminator, so at most 10 bytes are taken. The characters at positions
    // 4 and 7 may be any separator.
    const std::string d(date, strnlen(date, 10));
    if (d.size() != 10)
        return {};
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (d[i] < '0' || d[i] > '9')
            return {};
    // A year of 0000 gives nothing; a month or day of 00 keeps the year alone, so "yyyy-mm-00"
    // gives "yyyy".
    if (d.substr(0, 4) == "0000")
        return {};
    if (d.substr(5, 2) == "00" || d.substr(8, 2) == "00")
        return d.substr(0, 4);
    return d.substr(0, 4) + "-" + d.substr(5, 2) + "-" + d.substr(8, 2);
}

// The Broadcast Wave description and date, for a comment and date the tags left empty. Only
// the RIFF kinds have the chunk, and libsndfile is asked about nothing else (it leaks on some
// damaged Ogg files).
void AddBroadcastInfo(int fd, TagRecord& tags)
{
    // With both fields already set, the file is not opened again.
    if (!tags.comment.empty() && !tags.date.empty())
        return;
    char kind[4] = {};
    if (!ReadAt(fd, 0, kind, 4) ||
        (std::memcmp(kind, "RIFF", 4) != 0 && std::memcmp(kind, "RF64", 4) != 0))
        return;
    SF_INFO info = {};
    // The duplicate TagLib read through shares this descriptor's file offset, so it is moved back
    // to the start before libsndfile opens it; a failed seek skips the bext chunk.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return;
    // SF_FALSE leaves the descriptor open for its Fd owner to close.
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!file)
        return;
    SF_BROADCAST_INFO bext = {};
    // The query succeeds only when the file has a bext chunk. The description may fill its field
    // with no terminator, hence the strnlen bound.
    if (sf_command(file, SFC_GET_BROADCAST_INFO, &bext, sizeof(bext)) == SF_TRUE)
    {
        if (tags.comment.empty())
            tags.comment = Trimmed(Latin1OrUtf8(
                bext.description, strnlen(bext.description, sizeof(bext.description))));
        if (tags.date.empty())
            tags.date = BextDate(bext.origination_date);
    }
    sf_close(file);
}

// --- writing -------------------------------------------------------------------------------

// Fields whose frames ID3v2.4 has and 2.3 lacks, which TagLib drops when it writes version 2.3:
// they go into user text frames under their property name instead.
bool OnlyInId3v24(const TagLib::String& key)
{
    // Property names whose ID3v2.4 frames ID3v2.3 does not have.
    static const char* const keys[] = {"MOOD",      "PRODUCEDNOTICE", "ALBUMSORT",   "ARTISTSORT",
                                       "TITLESORT", "DISCSUBTITLE",   "RELEASEDATE", "TAGGINGDATE"};
    for (const char* one : keys)
        if (key == one)
            return true;
    return false;
}

TagLib::String Utf8(const std::string& s)
{
    return TagLib::String(s, TagLib::String::UTF8);
}

TagLib::PropertyMap PropertiesOf(const TagRecord& tags)
{
    TagLib::PropertyMap map;
    const auto put = [&map](const std::string& key, const std::string& value)
    {
        // An empty value adds no key, and a later put with the same key replaces the earlier
        // value.
        if (!value.empty())
            map[Utf8(key)] = TagLib::StringList(Utf8(value));
    };
    put("TITLE", tags.title);
    put("ARTIST", tags.artist);
    put("ALBUM", tags.album);
    put("DATE", tags.date);
    put("COMMENT", tags.comment);
    put("TRACKNUMBER", tags.track);
    put("GENRE", tags.genre);
    // Extra fields come after the named ones, so an extra key equal to a named one replaces it.
    for (const TagField& f : tags.other)
        put(f.key, f.value);
    return map;
}

void AddCover(TagLib::ID3v2::Tag& tag, const TagPicture& picture)
{
    const TagLib::ByteVector data(reinterpret_cast<const char*>(picture.data.data()),
                                  static_cast<unsigned int>(picture.data.size()));
    // A picture whose bytes equal an existing APIC frame's is not added a second time.
    for (const TagLib::ID3v2::Frame* f : tag.frameList("APIC"))
        if (const auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(f))
            if (apic->picture() == data)
                return;
    // The unique_ptr holds the frame until addFrame takes it over by release. The description is
    // written as UTF-16 and the type is always front cover.
    auto frame = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
    frame->setTextEncoding(TagLib::String::UTF16);
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setMimeType(Utf8(picture.mimeType));
    frame->setDescription(Utf8(picture.description));
    frame->setPicture(data);
    tag.addFrame(frame.release());
}

// The tag for a new MP3.
TagLib::ByteVector RenderTag(const TagRecord& tags)
{
    const auto fresh = std::make_unique<TagLib::ID3v2::Tag>();
    TagLib::ID3v2::Tag* tag = fresh.get();
    TagLib::PropertyMap framed;
    TagLib::PropertyMap userText;
    // Version-2.4-only keys are split off before setProperties, which would otherwise lose them
    // when the tag is rendered as 2.3.
    for (const auto& [key, values] : PropertiesOf(tags))
        (OnlyInId3v24(key) ? userText : framed)[key] = values;
    tag->setProperties(framed);
    for (const auto& [key, values] : userText)
        tag->addFrame(
            new TagLib::ID3v2::UserTextIdentificationFrame(key, values, TagLib::String::UTF16));
    for (const TagPicture& p : tags.pictures)
        if (!p.data.empty())
            AddCover(*tag, p);
    // A tag with no frames renders as empty bytes, which RenderId3v23 reports as no tag and no
    // error.
    if (tag->isEmpty())
        return {};
    return tag->render(TagLib::ID3v2::v3);
}

const char TooLargeError[] = "the tags are too large for an ID3 tag";

// 28 bits of size in the header.
bool FitsId3Header(const TagLib::ByteVector& tag)
{
    // The size stored in the header excludes its 10 bytes and has 28 bits, so a body of 2^28 bytes
    // or more fails.
    return tag.size() - 10 < (1u << 28);
}

} // namespace

bool TagRecord::Empty() const
{
    // Keys with empty values and pictures without data do not count as tags.
    for (const std::string* s : {&title, &artist, &album, &date, &comment, &track, &genre})
        if (!s->empty())
            return false;
    for (const TagField& f : other)
        if (!f.value.empty())
            return false;
    for (const TagPicture& p : pictures)
        if (!p.data.empty())
            return false;
    return true;
}

TagReadResult ReadSourceTags(const std::string& path)
{
    try
    {
        // Non-blocking, so that a named pipe cannot hold the open.
        Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        // The message carries the system's reason, read from errno right after open failed.
        if (fd.Get() < 0)
            return {{}, "the source file cannot be opened (" + SystemError(errno) + ")"};
        struct stat st = {};
        // Pipes, devices and directories are refused before any parser reads from them.
        if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
            return {{}, "the source file is not a regular file"};
        std::string error;
        std::optional<Found> found = ReadWithTagLib(fd.Get(), error);
        // Nothing here means a read error; a kind TagLib does not know reaches the next lines as
        // empty tags.
        if (!found)
            return {{}, error};
        TagReadResult result;
        result.tags = RecordOf(found->properties);
        result.tags.pictures = std::move(found->pictures);
        // Runs after RecordOf, so the bext chunk only fills a comment or date the tags left empty.
        AddBroadcastInfo(fd.Get(), result.tags);
        return result;
    }
    catch (const std::bad_alloc&)
    {
        // Out-of-memory and every other exception from the libraries become an error text, so
        // nothing is thrown past this function.
        return {{}, "not enough memory to read the source's tags"};
    }
    catch (...)
    {
        return {{}, "the source's tags cannot be read"};
    }
}

TagRenderResult RenderId3v23(const TagRecord& tags)
{
    // An empty record gives no bytes and no error without TagLib being used.
    if (tags.Empty())
        return {};
    try
    {
        const TagLib::ByteVector tag = RenderTag(tags);
        if (tag.isEmpty())
            return {};
        // An oversized tag gives no bytes with TooLargeError.
        if (!FitsId3Header(tag))
            return {{}, TooLargeError};
        return {std::vector<uint8_t>(tag.begin(), tag.end()), {}};
    }
    catch (const std::bad_alloc&)
    {
        return {{}, "not enough memory to write the tags"};
    }
    catch (...)
    {
        return {{}, "the tags cannot be written"};
    }
}

std::string TagWarningLine(const std::string& error)
{
    // The error texts are lower-case clauses, so this gives, for example, "Tags not copied: the
    // ID3 chunk is cut short."
    return "Tags not copied: " + error + ".";
}
