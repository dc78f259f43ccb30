/*
 * Builds tagged sources in several formats with TagLib and libsndfile, reads their tags back with
 * ReadSourceTags, renders them with RenderId3v23, and checks both the raw tag bytes and what
 * TagLib reads from an MP3 that begins with them. The audio behind every rendered tag is one MP3
 * made once per suite by a real conversion in SetUpTestSuite; each test writes its own copy into
 * its own temporary folder. Damaged sources check the exact error text and that no partial tags
 * escape. A last test runs whole conversions with and without tag copying and compares the two
 * MP3s byte for byte.
 */
#include "engine/tag_copy.h"

#include "tests/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace testing_support;

namespace
{

using Bytes = std::vector<uint8_t>;

// A small stand-in for a cover: what matters is that every byte arrives.
Bytes CoverBytes(uint8_t seed)
{
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Three thousand bytes follow the eight-byte header, each seed + 7*i cut to one byte, so
    // different seeds give different data. With seed 1: i=0 gives 1, i=1 gives 8, and i=37 gives
    // 260, which wraps to 4.
    for (int i = 0; i < 3000; ++i)
        b.push_back(static_cast<uint8_t>(seed + i * 7));
    return b;
}

TagLib::String U(const char* utf8)
{
    return TagLib::String(utf8, TagLib::String::UTF8);
}

TagLib::ByteVector ToVector(const Bytes& b)
{
    // The size is cast to unsigned int, the size type this TagLib constructor takes.
    return TagLib::ByteVector(reinterpret_cast<const char*>(b.data()),
                              static_cast<unsigned int>(b.size()));
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void PutLE32(Bytes& b, size_t at, uint32_t v)
{
    // Little-endian, lowest byte first: 0x12345678 is written as 78 56 34 12 starting at the
    // offset.
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

void AppendChunk(Bytes& b, const char* id, uint32_t declaredSize, const Bytes& body)
{
    // A RIFF chunk is its four-character id, a little-endian 32-bit size, then the body. The
    // declared size is taken as given, not from the body, so the damage cases can make it disagree
    // with the body. No pad byte is added after an odd-sized body.
    b.insert(b.end(), id, id + 4);
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(declaredSize >> (8 * i)));
    b.insert(b.end(), body.begin(), body.end());
}

// A short WAV (or another libsndfile format) of tones.
void WriteAudio(const std::string& path, int format)
{
    WavSpec spec;
    spec.seconds = 0.3;
    // Callers pass 0 for a plain WAV, or a libsndfile format such as FLAC, Ogg Vorbis or AIFF.
    spec.format = format;
    WriteWav(path, spec);
}

// --- sources, each made here -----------------------------------------------------------

void WavWithInfo(const std::string& path)
{
    WriteAudio(path, 0);
    TagLib::RIFF::WAV::File f(path.c_str());
    TagLib::RIFF::Info::Tag* info = f.InfoTag();
    info->setTitle("Field recording 7");
    info->setArtist("Ana Ruiz");
    info->setAlbum("Harbour sounds");
    // The reader is expected to give the year 2021 as the date text "2021", and track 7 as "7".
    info->setYear(2021);
    info->setComment("Pier at dawn");
    info->setTrack(7);
    info->setGenre("Ambient");
    ASSERT_TRUE(f.save(TagLib::RIFF::WAV::File::Info));
}

// The ID3 chunk wins over the INFO list; the list fills what the chunk lacks (the genre).
void WavWithId3AndCover(const std::string& path)
{
    WriteAudio(path, 0);
    TagLib::RIFF::WAV::File f(path.c_str());
    TagLib::PropertyMap m;
    m["TITLE"] = TagLib::StringList(U("Nachtstück – 東京"));
    m["ARTIST"] = TagLib::StringList(U("Kai"));
    // Two artists in one field: the expected value "Kai/Mo" shows the reader joins them with a
    // slash.
    m["ARTIST"].append(U("Mo"));
    m["ALBUM"] = TagLib::StringList(U("Lieder"));
    m["DATE"] = TagLib::StringList(U("2023-05-14"));
    m["TRACKNUMBER"] = TagLib::StringList(U("3/12"));
    m["COMMENT"] = TagLib::StringList(U("Live"));
    f.ID3v2Tag()->setProperties(m);
    auto* apic = new TagLib::ID3v2::AttachedPictureFrame;
    apic->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    apic->setMimeType("image/png");
    apic->setDescription("Front");
    apic->setPicture(ToVector(CoverBytes(1)));
    f.ID3v2Tag()->addFrame(apic);
    // The INFO title is hidden by the ID3 title, while the INFO genre is the only genre, so "Lied"
    // must come through.
    f.InfoTag()->setTitle("INFO title, not shown");
    f.InfoTag()->setGenre("Lied");
    // The ID3 chunk is saved as ID3v2.4, so reading it and then rendering ID3v2.3 checks the
    // conversion between versions, such as a date becoming TYER.
    ASSERT_TRUE(
        f.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v4));
}

void WriteBext(const std::string& path, const char* description, const char* date,
               bool withInfoComment)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    // Mono 16-bit PCM at 44100 Hz, written by libsndfile so that it can add the bext chunk.
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    SF_BROADCAST_INFO bext{};
    // bext was zero-initialised, so a description shorter than the field stays terminated by
    // zeros.
    std::memcpy(bext.description, description, std::strlen(description));
    // The first case passes "2024:03:09" with colons, yet expects the date "2024-03-09", so the
    // reader must turn those colons into dashes.
    std::memcpy(bext.origination_date, date, 10);
    std::memcpy(bext.origination_time, "10:20:30", 8);
    ASSERT_EQ(sf_command(f, SFC_SET_BROADCAST_INFO, &bext, sizeof(bext)), SF_TRUE);
    // 4410 samples at 44100 Hz is a tenth of a second of constant value.
    std::vector<short> samples(4410, 100);
    sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
    if (withInfoComment)
    {
        TagLib::RIFF::WAV::File t(path.c_str());
        t.InfoTag()->setComment("From INFO");
        t.InfoTag()->setTitle("Take 2");
        // StripNone keeps the bext chunk while the INFO list is added. The expectations show the
        // INFO comment beating the bext description, while the date still comes from bext.
        ASSERT_TRUE(t.save(TagLib::RIFF::WAV::File::Info, TagLib::File::StripNone));
    }
}

void WavWithBextOnly(const std::string& path)
{
    WriteBext(path, "Interview, take 2", "2024:03:09", false);
}

void WavWithInfoAndBext(const std::string& path)
{
    WriteBext(path, "bext text, not shown", "2024-03-09", true);
}

void FlacWithCommentsAndPicture(const std::string& path)
{
    WriteAudio(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    TagLib::FLAC::File f(path.c_str());
    TagLib::Ogg::XiphComment* c = f.xiphComment(true);
    c->addField("TITLE", U("Suite in D"));
    c->addField("ARTIST", U("Quartet"));
    c->addField("ALBUM", U("Live 1999"));
    c->addField("DATE", U("1999"));
    c->addField("TRACKNUMBER", U("2"));
    c->addField("GENRE", U("Classical"));
    // Fields outside the seven main ones are expected in the record's other list under the same
    // keys.
    c->addField("ALBUMARTIST", U("Various"));
    c->addField("MOOD", U("calm"));
    // The back cover is added before the front cover, yet only the front cover (seed 2) is
    // expected, so the reader must choose by type and not by order.
    auto* back = new TagLib::FLAC::Picture;
    back->setType(TagLib::FLAC::Picture::BackCover);
    back->setMimeType("image/jpeg");
    back->setData(ToVector(CoverBytes(9)));
    f.addPicture(back);
    auto* front = new TagLib::FLAC::Picture;
    front->setType(TagLib::FLAC::Picture::FrontCover);
    front->setMimeType("image/png");
    front->setDescription("cover");
    front->setData(ToVector(CoverBytes(2)));
    f.addPicture(front);
    ASSERT_TRUE(f.save());
}

void OggWithComments(const std::string& path)
{
    WriteAudio(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    TagLib::Ogg::Vorbis::File f(path.c_str());
    TagLib::Ogg::XiphComment* c = f.tag();
    c->addField("TITLE", U("Évening"));
    c->addField("ARTIST", U("Duo"));
    c->addField("COMMENT", U("first"));
    // Passing false keeps the first COMMENT instead of replacing it; the expected comment joins
    // both values with a newline.
    c->addField("COMMENT", U("second"), false);
    // A picture of type "other", the only one: taken as the cover.
    auto* other = new TagLib::FLAC::Picture;
    other->setType(TagLib::FLAC::Picture::Other);
    other->setMimeType("image/png");
    other->setData(ToVector(CoverBytes(3)));
    c->addPicture(other);
    ASSERT_TRUE(f.save());
}

void AiffWithId3(const std::string& path)
{
    WriteAudio(path, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    TagLib::RIFF::AIFF::File f(path.c_str());
    f.tag()->setTitle("Aiff title");
    f.tag()->setArtist("Aiff artist");
    f.tag()->setYear(2010);
    // AIFF gets an ID3 tag here; the year 2010 is expected as the date "2010".
    ASSERT_TRUE(f.save());
}

void PlainWav(const std::string& path)
{
    WriteAudio(path, 0);
}

// An empty text means the field must be absent or empty on both the read and the MP3 side, because
// Prop also gives "" for a missing key.
struct Expected
{
    const char* title = "";
    const char* artist = "";
    const char* album = "";
    const char* date = "";
    const char* comment = "";
    const char* track = "";
    const char* genre = "";
    // Only the listed keys are checked; extra fields the reader finds are not an error.
    std::map<std::string, std::string> other = {};
    // No value means no picture may be read or written; a value names the CoverBytes seed whose
    // bytes must arrive.
    std::optional<uint8_t> coverSeed = std::nullopt;
    const char* coverMime = "";
    const char* coverDescription = "";
};

struct SourceCase
{
    const char* name;
    const char* file;
    // Writes the source at the given path, using assertions for any failure.
    void (*make)(const std::string&);
    Expected expected;
};

// Google Test prints a parameter with this, so a failing case shows its name.
std::ostream& operator<<(std::ostream& out, const SourceCase& c)
{
    return out << c.name;
}

// The last case has no tags at all, so rendering it must give no bytes.
const SourceCase kSources[] = {
    {"WavInfo",
     "info.wav",
     WavWithInfo,
     {.title = "Field recording 7",
      .artist = "Ana Ruiz",
      .album = "Harbour sounds",
      .date = "2021",
      .comment = "Pier at dawn",
      .track = "7",
      .genre = "Ambient"}},
    {"WavId3Cover",
     "id3.wav",
     WavWithId3AndCover,
     {.title = "Nachtstück – 東京",
      .artist = "Kai/Mo",
      .album = "Lieder",
      .date = "2023-05-14",
      .comment = "Live",
      .track = "3/12",
      .genre = "Lied",
      .coverSeed = 1,
      .coverMime = "image/png",
      .coverDescription = "Front"}},
    {"WavBextOnly",
     "bext.wav",
     WavWithBextOnly,
     {.date = "2024-03-09", .comment = "Interview, take 2"}},
    {"WavInfoAndBext",
     "both.wav",
     WavWithInfoAndBext,
     {.title = "Take 2", .date = "2024-03-09", .comment = "From INFO"}},
    {"Flac",
     "music.flac",
     FlacWithCommentsAndPicture,
     {.title = "Suite in D",
      .artist = "Quartet",
      .album = "Live 1999",
      .date = "1999",
      .track = "2",
      .genre = "Classical",
      .other = {{"ALBUMARTIST", "Various"}, {"MOOD", "calm"}},
      .coverSeed = 2,
      .coverMime = "image/png",
      .coverDescription = "cover"}},
    {"Ogg",
     "voice.ogg",
     OggWithComments,
     {.title = "Évening",
      .artist = "Duo",
      .comment = "first\nsecond",
      .coverSeed = 3,
      .coverMime = "image/png"}},
    {"AiffId3",
     "take.aiff",
     AiffWithId3,
     {.title = "Aiff title", .artist = "Aiff artist", .date = "2010"}},
    {"NoTags", "plain.wav", PlainWav, {}},
};

// --- reading an MP3 back ------------------------------------------------------------------

// The frame ids of the ID3v2.3 tag at the start of the bytes, as written (TagLib turns 2.3
// frames into 2.4 ones when it reads them).
std::multiset<std::string> RawV23FrameIds(const Bytes& file)
{
    std::multiset<std::string> ids;
    // The whole tag, its 10-byte header included, as the header gives it.
    const size_t end = Id3v2TagSize(file);
    // Stops at the first zero byte, which is where padding begins, or when no full 10-byte frame
    // header fits before the end.
    for (size_t at = 10; at + 10 <= end && file[at] != 0;)
    {
        ids.insert(std::string(file.begin() + static_cast<long>(at),
                               file.begin() + static_cast<long>(at) + 4));
        // In ID3v2.3 the frame size is a plain big-endian 32-bit number, unlike the syncsafe sizes
        // of 2.4. For example, size bytes 00 00 01 02 give 258, so the next frame starts 268 bytes
        // later.
        const size_t size = size_t{file[at + 4]} << 24 | size_t{file[at + 5]} << 16 |
                            size_t{file[at + 6]} << 8 | size_t{file[at + 7]};
        at += 10 + size;
    }
    return ids;
}

std::string Prop(const TagLib::PropertyMap& map, const char* key)
{
    // A missing key gives "", which matches an Expected field left empty.
    if (!map.contains(key))
        return {};
    // Several values join with "|", and to8Bit(true) returns UTF-8.
    return map[key].toString(U("|")).to8Bit(true);
}

// One MP3 from our encoder for the whole suite; each test works on a copy.
class TagCopyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Both statics are held on the heap so they outlive each test; TearDownTestSuite deletes
        // them, which removes the folder.
        s_dir = new TempDir;
        AppSettingsRecord settings;
        settings.DesDir = *s_dir / "out/";
        // The global settings are set before the run as well as being passed to TaskFor.
        AppSettings = settings;
        const std::string wav = *s_dir / "tone.wav";
        WriteAudio(wav, 0);
        EngineRun run;
        const CConversionTask task = TaskFor(wav, settings);
        run.Add(task);
        ASSERT_TRUE(run.Run());
        // The status is the run's last log line; anything else means the shared MP3 is not usable.
        ASSERT_EQ(run.LogTexts().back(), "Converting status: OK.");
        s_mp3 = new Bytes(ReadBytes(task.destination));
    }
    static void TearDownTestSuite()
    {
        delete s_mp3;
        delete s_dir;
    }

    static TempDir* s_dir;
    static Bytes* s_mp3;
    // A fresh folder for each test, apart from the suite's one.
    TempDir m_dir;
};

TempDir* TagCopyTest::s_dir = nullptr;
Bytes* TagCopyTest::s_mp3 = nullptr;

class SourceTagsTest : public TagCopyTest, public ::testing::WithParamInterface<SourceCase>
{
};

TEST_P(SourceTagsTest, ArriveInTheMp3AsId3v23WithTheAudioBytesUnchanged)
{
    const SourceCase& c = GetParam();
    const Expected& e = c.expected;
    const std::string source = m_dir / c.file;
    c.make(source);
    // An assertion that fails inside c.make returns only from that helper, so the test has to stop
    // here itself.
    if (HasFailure())
        return;

    const TagReadResult read = ReadSourceTags(source);
    ASSERT_TRUE(read.Ok()) << read.error;
    const TagRecord& t = read.tags;
    EXPECT_EQ(t.title, e.title);
    EXPECT_EQ(t.artist, e.artist);
    EXPECT_EQ(t.album, e.album);
    EXPECT_EQ(t.date, e.date);
    EXPECT_EQ(t.comment, e.comment);
    EXPECT_EQ(t.track, e.track);
    EXPECT_EQ(t.genre, e.genre);
    std::map<std::string, std::string> other;
    for (const TagField& f : t.other)
        other[f.key] = f.value;
    for (const auto& [key, value] : e.other)
        EXPECT_EQ(other[key], value) << key;
    // At most one picture is carried over, whatever the source holds.
    ASSERT_EQ(t.pictures.size(), e.coverSeed ? 1u : 0u);
    if (e.coverSeed)
    {
        EXPECT_EQ(t.pictures[0].data, CoverBytes(*e.coverSeed));
        EXPECT_EQ(t.pictures[0].mimeType, e.coverMime);
        EXPECT_EQ(t.pictures[0].description, e.coverDescription);
    }

    // What a conversion writes: the rendered tag as the file's first bytes, then the audio
    // exactly as the encoder writes it without tags.
    const TagRenderResult rendered = RenderId3v23(t);
    ASSERT_TRUE(rendered.Ok()) << rendered.error;
    if (t.Empty())
    {
        EXPECT_TRUE(rendered.bytes.empty()) << "no empty tag";
        return;
    }
    Bytes after = rendered.bytes;
    // The tag goes first and then the untouched encoder bytes, as a conversion writes them.
    after.insert(after.end(), s_mp3->begin(), s_mp3->end());
    const std::string mp3 = m_dir / "tagged.mp3";
    WriteBytes(mp3, after);
    const size_t tagSize = Id3v2TagSize(after);
    ASSERT_GT(tagSize, 10u);
    // Byte 3 of an ID3v2 header is the major version.
    EXPECT_EQ(after[3], 3) << "ID3v2 major version";
    EXPECT_EQ(tagSize, rendered.bytes.size()) << "the size its header gives";

    const std::multiset<std::string> ids = RawV23FrameIds(after);
    // These ids exist only in ID3v2.4 and must not appear in a v2.3 tag.
    for (const char* v24 : {"TDRC", "TMOO", "TDRL", "TSOP"})
        EXPECT_EQ(ids.count(v24), 0u) << v24;
    for (const std::string& id : ids)
    {
        // These frames may repeat when their descriptions differ; every other id must occur once.
        if (id != "TXXX" && id != "COMM" && id != "APIC")
        {
            EXPECT_EQ(ids.count(id), 1u) << id;
        }
    }
    EXPECT_EQ(ids.count("TYER"), std::string(e.date).empty() ? 0u : 1u);

    // false: the audio properties are not read.
    TagLib::MPEG::File f(mp3.c_str(), false);
    ASSERT_TRUE(f.isValid());
    ASSERT_TRUE(f.hasID3v2Tag());
    EXPECT_EQ(f.ID3v2Tag()->header()->majorVersion(), 3u);
    const TagLib::PropertyMap back = f.ID3v2Tag()->properties();
    EXPECT_EQ(Prop(back, "TITLE"), e.title);
    EXPECT_EQ(Prop(back, "ARTIST"), e.artist);
    EXPECT_EQ(Prop(back, "ALBUM"), e.album);
    EXPECT_EQ(Prop(back, "DATE"), e.date);
    EXPECT_EQ(Prop(back, "COMMENT"), e.comment);
    EXPECT_EQ(Prop(back, "TRACKNUMBER"), e.track);
    EXPECT_EQ(Prop(back, "GENRE"), e.genre);
    for (const auto& [key, value] : e.other)
        EXPECT_EQ(Prop(back, key.c_str()), value) << key;
    const TagLib::ID3v2::FrameList apics = f.ID3v2Tag()->frameList("APIC");
    ASSERT_EQ(apics.size(), e.coverSeed ? 1u : 0u);
    if (e.coverSeed)
    {
        const auto* apic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(apics.front());
        ASSERT_NE(apic, nullptr);
        EXPECT_EQ(apic->type(), TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        EXPECT_EQ(apic->mimeType(), e.coverMime);
        EXPECT_EQ(apic->description().to8Bit(true), e.coverDescription);
        EXPECT_EQ(apic->picture(), ToVector(CoverBytes(*e.coverSeed)));
    }

    const DecodedInfo tagged = Decode(mp3);
    const DecodedInfo plain = Decode(*s_dir / "out/tone.mp3");
    ASSERT_TRUE(tagged.ok);
    // The tag must not change what a decoder finds: the same number of frames as the untagged
    // file.
    EXPECT_EQ(tagged.frames, plain.frames);
}

// Each instance is named after its case, for example Sources/SourceTagsTest.Flac.
INSTANTIATE_TEST_SUITE_P(Sources, SourceTagsTest, ::testing::ValuesIn(kSources),
                         [](const auto& p) { return std::string(p.param.name); });

// --- damaged sources ----------------------------------------------------------------------

Bytes Id3TagBytes()
{
    TagLib::ID3v2::Tag tag;
    tag.setTitle("Inside the chunk");
    tag.setArtist("Someone");
    // Rendered as v2.4; the damage cases cut these bytes short or put them in chunks that give the
    // wrong size.
    const TagLib::ByteVector v = tag.render(TagLib::ID3v2::v4);
    return Bytes(v.begin(), v.end());
}

struct DamageCase
{
    const char* name;
    // Changes a plain WAV's bytes.
    void (*damage)(Bytes&);
    const char* error;
    // False only for the FLAC case, which replaces the whole file.
    bool audioReadable = true;
};

std::ostream& operator<<(std::ostream& out, const DamageCase& c)
{
    return out << c.name;
}

void FixRiffSize(Bytes& b)
{
    // The RIFF size at offset 4 counts every byte after the first eight. Correcting it leaves only
    // the inner chunk wrong.
    PutLE32(b, 4, static_cast<uint32_t>(b.size() - 8));
}

const DamageCase kDamage[] = {
    {"Id3ChunkPastTheEnd",
     [](Bytes& b)
     {
         Bytes tag = Id3TagBytes();
         // Forty bytes of the tag are present, while the chunk declares 4000, far past the end of
         // the file.
         tag.resize(40);
         AppendChunk(b, "id3 ", 4000, tag);
         FixRiffSize(b);
     },
     "the ID3 chunk is cut short"},
    {"Id3TagLongerThanItsChunk",
     [](Bytes& b)
     {
         Bytes tag = Id3TagBytes();
         tag.resize(60);
         // The chunk's size matches its 60-byte body, so only the tag inside is cut short, not the
         // chunk.
         AppendChunk(b, "id3 ", 60, tag);
         FixRiffSize(b);
     },
     "the ID3 chunk is cut short"},
    {"InfoEntryPastItsList",
     [](Bytes& b)
     {
         // The INAM entry declares 0x1388 (5000 bytes, read little-endian), but only six bytes
         // follow inside the list.
         Bytes list = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 0x88, 0x13, 0, 0};
         list.insert(list.end(), {'N', 'a', 'm', 'e', 0, 0});
         AppendChunk(b, "LIST", static_cast<uint32_t>(list.size()), list);
         FixRiffSize(b);
     },
     "an INFO entry runs past the end of its list"},
    {"InfoListPastTheEnd",
     [](Bytes& b)
     {
         Bytes list = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 6,
                       0,   0,   0,   'N', 'a', 'm', 'e', 0,   0};
         // The entry is sound (six declared, six present), but the list itself declares 5000
         // bytes.
         AppendChunk(b, "LIST", 5000, list);
         FixRiffSize(b);
     },
     "the INFO list runs past the end of the file"},
    {"FlacWithBrokenMetadata",
     [](Bytes& b)
     {
         // The whole file is replaced: a FLAC marker and a block header declaring 34 bytes, with
         // only 22 bytes after it in the 30-byte file.
         b = {'f', 'L', 'a', 'C', 0, 0, 0, 34};
         b.resize(30, 0x11);
     },
     "the source's tags are damaged", false},
};

class DamagedSourceTest : public TagCopyTest, public ::testing::WithParamInterface<DamageCase>
{
};

TEST_P(DamagedSourceTest, GivesAnErrorAndNoTags)
{
    const std::string path = m_dir / "damaged.wav";
    PlainWav(path);
    Bytes bytes = ReadBytes(path);
    GetParam().damage(bytes);
    WriteBytes(path, bytes);

    const TagReadResult read = ReadSourceTags(path);
    EXPECT_EQ(read.error, GetParam().error);
    // A damaged source gives no partial tags.
    EXPECT_TRUE(read.tags.Empty());
    // Only the tags are lost: the audio of a damaged WAV still reads.
    EXPECT_EQ(Decode(path).ok, GetParam().audioReadable);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedSourceTest, ::testing::ValuesIn(kDamage),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(TagCopyTest, AWavCutAnywhereInItsId3ChunkGivesAnError)
{
    const std::string path = m_dir / "id3.wav";
    WavWithId3AndCover(path);
    const Bytes whole = ReadBytes(path);
    const std::string text(whole.begin(), whole.end());
    // npos is the largest size_t, so the min picks whichever spelling was found.
    const size_t chunk = std::min(text.find("id3 "), text.find("ID3 ")); // TagLib writes "ID3 "
    ASSERT_NE(chunk, std::string::npos);
    // The chunk's end is its start, plus the 8-byte chunk header, plus the size in bytes 4 to 6 of
    // that header, read little-endian.
    const size_t chunkEnd =
        chunk + 8 +
        (size_t{whole[chunk + 4]} | size_t{whole[chunk + 5]} << 8 | size_t{whole[chunk + 6]} << 16);
    ASSERT_LE(chunkEnd, whole.size());
    // Files are cut from just past the chunk header to just before its end, every 211 bytes. For a
    // chunk at 100: 108, 319, 530, and so on.
    for (size_t cut = chunk + 8; cut < chunkEnd; cut += 211)
    {
        WriteBytes(path, Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
        const TagReadResult read = ReadSourceTags(path);
        EXPECT_EQ(read.error, "the ID3 chunk is cut short") << "cut at " << cut;
        EXPECT_TRUE(read.tags.Empty());
    }
}

TEST_F(TagCopyTest, ASourceThatIsNoRegularFileGivesAWarningAtOnce)
{
    // A named pipe and a folder, both with a .wav name; neither is a regular file.
    ASSERT_EQ(mkfifo((m_dir / "pipe.wav").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((m_dir / "folder.wav").c_str(), 0700), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"missing.wav",
         "Tags not copied: the source file cannot be opened (No such file or directory)."},
        {"pipe.wav", "Tags not copied: the source file is not a regular file."},
        {"folder.wav", "Tags not copied: the source file is not a regular file."},
    };
    for (const auto& [name, line] : cases)
    {
        const TagReadResult read = ReadSourceTags(m_dir / name);
        // TagWarningLine adds "Tags not copied: " before the error and a full stop after it; a
        // missing file shows the system's error text in parentheses.
        EXPECT_EQ(TagWarningLine(read.error), line) << name;
    }
}

TEST_F(TagCopyTest, ARecordingCutOffInItsDataStillGivesItsTags)
{
    // A recorder that stopped mid-write leaves a data chunk longer than the file.
    const std::string path = m_dir / "cut.wav";
    WavWithBextOnly(path);
    Bytes bytes = ReadBytes(path);
    // Cutting 2000 bytes leaves the data chunk declaring more bytes than the file still holds.
    bytes.resize(bytes.size() - 2000);
    WriteBytes(path, bytes);
    const TagReadResult read = ReadSourceTags(path);
    ASSERT_TRUE(read.Ok()) << read.error;
    // With no INFO list, the bext description is the comment.
    EXPECT_EQ(read.tags.comment, "Interview, take 2");
}

// --- the encoder's own file -----------------------------------------------------------------

TEST_F(TagCopyTest, OurEncoderWritesNoId3TagOfItsOwn)
{
    // What an untagged conversion gives today is the encoder's file: no ID3v2 before the
    // Info frame and no ID3v1 at the end, so no tag of ours can double one.
    ASSERT_GT(s_mp3->size(), 128u);
    // 0 means the file does not begin with an ID3v2 header.
    EXPECT_EQ(Id3v2TagSize(*s_mp3), 0u);
    // An ID3v1 tag is the last 128 bytes and starts with "TAG".
    EXPECT_NE(std::string(s_mp3->end() - 128, s_mp3->end() - 125), "TAG");
    EXPECT_TRUE(HasInfoTag(*s_dir / "out/tone.mp3"));
}

} // namespace

namespace
{

// A run copies the tags as the encoder writes the MP3: the MP3 of a tagged source is the
// untagged run's MP3 behind an ID3v2.3 tag (its Info frame on the first frame after the tag),
// an untagged source's MP3 is the same bytes either way, and a damaged tag is a line in the
// log, after the task's opening lines and before its times, never a failed conversion.
TEST(RunTagsTest, ARunCopiesTagsBehindTheSameAudio)
{
    struct Case
    {
        const char* what;
        void (*make)(const std::string&);
        const char* title;   // nullptr: no tag in the MP3
        const char* warning; // nullptr: no line about tags
    };
    // The damaged case builds the same bytes as the first DamageCase, but through a whole run.
    const Case cases[] = {
        {"INFO list", WavWithInfo, "Field recording 7", nullptr},
        {"ID3 chunk with a cover", WavWithId3AndCover, "Nachtstück – 東京", nullptr},
        {"no tags", PlainWav, nullptr, nullptr},
        {"damaged ID3 chunk",
         [](const std::string& path)
         {
             WriteAudio(path, 0);
             Bytes b = ReadBytes(path);
             Bytes tag = Id3TagBytes();
             tag.resize(40);
             AppendChunk(b, "id3 ", 4000, tag);
             FixRiffSize(b);
             WriteBytes(path, b);
         },
         nullptr, "Tags not copied: the ID3 chunk is cut short."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string wav = dir / "source.wav";
        c.make(wav);
        // Keyed by whether tags were copied: false is the plain run, true is the tagged one.
        std::map<bool, Bytes> mp3;
        std::map<bool, std::vector<std::string>> log;
        for (const bool copy : {false, true})
        {
            AppSettingsRecord settings;
            // Separate folders, so both runs give the MP3 the same name and neither run adds a
            // number to it.
            settings.DesDir = dir / (copy ? "tagged/" : "plain/");
            settings.CopyTags = copy;
            EngineRun run(settings);
            const CConversionTask task = TaskFor(wav, settings);
            run.Add(task);
            ASSERT_TRUE(run.Run());
            log[copy] = run.LogTexts();
            ASSERT_EQ(log[copy].back(), "Converting status: OK.");
            mp3[copy] = ReadBytes(task.destination);
        }
        const auto tagLines = [](const std::vector<std::string>& lines)
        {
            std::vector<std::string> found;
            for (const std::string& line : lines)
                if (line.rfind("Tags not copied", 0) == 0)
                    found.push_back(line);
            return found;
        };
        EXPECT_EQ(tagLines(log[true]),
                  c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
        EXPECT_TRUE(tagLines(log[false]).empty());
        // The task's four opening lines, the warning if any, its times and its status.
        ASSERT_EQ(log[true].size(), c.warning ? 7u : 6u);
        // The fourth line is the destination; the warning, if any, follows it.
        EXPECT_EQ(log[true][3].rfind("Destination: ", 0), 0u) << log[true][3];
        if (c.warning)
        {
            EXPECT_EQ(log[true][4], c.warning);
        }
        EXPECT_EQ(log[true][log[true].size() - 2].rfind("Time elapsed ", 0), 0u);
        if (!c.title)
        {
            // Without a tag to copy, or when the tag is damaged, the tagged run writes exactly the
            // plain run's bytes.
            EXPECT_EQ(mp3[true], mp3[false]);
            continue;
        }
        const size_t tagSize = Id3v2TagSize(mp3[true]);
        ASSERT_GT(tagSize, 0u);
        EXPECT_EQ(mp3[true][3], 3) << "ID3v2.3";
        // Everything after the tag is the plain run's MP3, byte for byte.
        EXPECT_EQ(BytesAfter(mp3[true], tagSize), mp3[false]);
        const std::string path = dir / "check.mp3";
        WriteBytes(path, mp3[true]);
        // The Info frame must still be found behind the tag.
        EXPECT_TRUE(HasInfoTag(path));
        TagLib::MPEG::File file(path.c_str());
        ASSERT_TRUE(file.ID3v2Tag());
        EXPECT_EQ(file.ID3v2Tag()->title().to8Bit(true), c.title);
    }
}

} // namespace
