// Malformed movies: each gives a clean failure or a clean partial load with
// a message, never a crash, hang or unbounded allocation.
#include "LoaderFixture.h"

#include <cstdio>
#include <functional>

using namespace qv::swf;

namespace {

// Always asks TagHeader for the long form, whose 4-byte length field can carry lengths such as
// 100000000 and 0xFFFFFFF0 used below; a short SWF tag header only holds lengths up to 62.
Bytes LongTagHeader(uint16_t code, uint32_t length) { return TagHeader(code, length, true); }

// Appends b to a copy of a and returns the result, so a tag header and its body bytes can be
// joined in one expression.
Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One malformed movie: make builds its bytes, loads says whether Load must return a definition,
// and message is a substring the log must then contain.
struct CorruptCase
{
    const char* name;
    std::function<Bytes()> make;
    // True where a partial movie is expected to be kept, false where the file must be refused
    // outright.
    bool loads;
    const char* message;  // expected in the log (empty: none required)
};

std::vector<CorruptCase> Cases()
{
    std::vector<CorruptCase> c;
    // Eight bytes whose first three match no movie signature, so the format check fails before any
    // header field is read.
    c.push_back({"no movie at all", [] { return Bytes{'X', 'Y', 'Z', 1, 2, 3, 4, 5}; }, false,
                 "Unknown file format at URL"});
    // Five bytes give a known signature, a version and a single length byte, less than the header
    // needs.
    c.push_back({"header cut after the signature", [] { return Bytes{'F', 'W', 'S', 8, 20}; }, false,
                 "file header is truncated"});
    // A header length of 3 is smaller than the header itself, so no body can follow it.
    c.push_back({"file length below the header", [] { return OneFrameMovie().OverrideFileLength(3).End().Build(); },
                 false, "length is invalid"});
    // The length bytes 40,0,0,0 read as 40 little-endian, and the nine bytes after the 8-byte
    // header are no zlib stream; the message counts those 8 header bytes as read out of the 40.
    c.push_back({"compressed body that is not zlib",
                 [] { return Bytes{'C', 'W', 'S', 8, 40, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}; }, false,
                 "the compressed data is corrupt after 8 of the 40 bytes the header gives, before its first frame"});
    c.push_back({"compressed body cut in its first frame",
                 [] {
                     Bytes whole = OneFrameMovie(Signature::Cws).Add(kMetadata, tags::Metadata(std::string(400, 'x')))
                                       .ShowFrame().End().Build();
                     // With a 400-byte metadata tag ahead of the first ShowFrame, keeping only 20
                     // bytes ends the compressed stream before any frame is complete, so nothing
                     // can be played.
                     whole.resize(20);
                     return whole;
                 },
                 false, "the compressed data ends after"});
    c.push_back({"compressed body cut after its first frame",
                 [] {
                     // Two frames are declared so that a cut inside the second frame still leaves
                     // the first one loaded.
                     MovieWriter m = OneFrameMovie(Signature::Cws).SetFrameCount(2);
                     std::string noise(4000, 'x');
                     unsigned seed = 1;
                     for (char& ch : noise)  // text that does not compress
                         ch = char('a' + (seed = seed * 1103515245u + 12345u) % 26);
                     m.ShowFrame().Add(kMetadata, tags::Metadata(noise)).ShowFrame().End();
                     Bytes whole = m.Build();
                     // Keeping half the bytes ends the stream within the noise tag, after the
                     // first ShowFrame, which is the one frame the load keeps.
                     whole.resize(whole.size() / 2);
                     return whole;
                 },
                 true, "playing what was read (1 frame)"});
    c.push_back({"compressed body whose checksum fails",
                 [] {
                     // The body still decompresses whole; only the trailing checksum no longer
                     // matches, so the movie is kept and the mismatch reported.
                     Bytes whole = OneFrameMovie(Signature::Cws).ShowFrame().End().Build();
                     whole.back() ^= 0x55;  // the stream's checksum is its last four bytes
                     return whole;
                 },
                 true, "the compressed data fails its checksum"});
    c.push_back({"uncompressed body cut in a tag",
                 [] {
                     Bytes whole = OneFrameMovie().Add(kSetBackgroundColor, tags::SetBackgroundColor(1, 2, 3))
                                       .ShowFrame().Add(kMetadata, tags::Metadata(std::string(100, 'x'))).End().Build();
                     // Dropping the last 50 bytes ends the data inside the 100-byte metadata tag
                     // that follows the first ShowFrame, so the first frame with its background
                     // colour stays whole.
                     whole.resize(whole.size() - 50);
                     return whole;
                 },
                 true, "the file is cut short: it has"});
    // Only an End tag follows the header, so not even one ShowFrame is read.
    c.push_back({"a movie without a frame", [] { return OneFrameMovie().End().Build(); }, false,
                 "Error: GMvLoader - the movie has no frame\n"});
    c.push_back({"GMV without ExporterInfo",
                 [] {
                     // A GMV signature with the ExporterInfo tag left out, which the loader
                     // requires in a GMV header.
                     MovieWriter m(Signature::Gmv, 8);
                     return m.WriteExporterInfo(false).ShowFrame().End().Build();
                 },
                 false, "Error: GMvLoader read failed - no ExporterInfo tag in GMV file header\n"});
    c.push_back({"GMV of exporter major version 3",
                 [] {
                     MovieWriter m(Signature::Cmv, 8);
                     tags::ExporterInfo ei;
                     // 0x0300 puts 3 in the high byte, the major version, which fails the 2.x
                     // check.
                     ei.version = 0x0300;
                     return m.SetExporterInfo(ei).ShowFrame().End().Build();
                 },
                 false, "Error: GMvLoader read failed - incompatible GMV file, version 2.x expected\n"});
    c.push_back({"GMV ExporterInfo 1.9 has no flags word",
                 [] {
                     MovieWriter m(Signature::Gmv, 8);
                     tags::ExporterInfo ei;
                     // 0x0209 - 0x0100 = 0x0109, major 1 and minor 9, and a major of 1 fails the
                     // same 2.x check as 3 does.
                     ei.version = 0x0209 - 0x0100;  // 1.9
                     return m.SetExporterInfo(ei).ShowFrame().End().Build();
                 },
                 false, "version 2.x expected"});
    c.push_back({"tag longer than the file",
                 [] {
                     MovieWriter m = OneFrameMovie();
                     // The header claims 100000000 body bytes but only two follow; the frame read
                     // before it is still kept.
                     m.ShowFrame().Tags().Raw(Cat(LongTagHeader(kMetadata, 100000000), {'a', 'b'}));
                     return m.Build();
                 },
                 true, "has an invalid length 100000000"});
    c.push_back({"tag length that wraps",
                 [] {
                     MovieWriter m = OneFrameMovie();
                     // 0xFFFFFFF0 is 4294967280, so the tag's end offset would pass 2^32 and wrap
                     // in 32-bit arithmetic; the expected message quotes the length as given and
                     // the earlier frame still loads.
                     m.ShowFrame().Tags().Raw(Cat(LongTagHeader(kDefineBitsLossless, 0xFFFFFFF0u), {1, 2, 3}));
                     return m.Build();
                 },
                 true, "has an invalid length 4294967280"});
    c.push_back({"sprite inside a sprite",
                 [] {
                     TagList innermost;
                     innermost.ShowFrame().End();
                     TagList inner;
                     // Sprite 3 sits inside sprite 2's tag list; the inner DefineSprite is skipped
                     // while sprite 2 itself is kept.
                     inner.Add(kDefineSprite, tags::DefineSprite(3, 1, innermost)).ShowFrame().End();
                     MovieWriter m = OneFrameMovie();
                     m.Add(kDefineSprite, tags::DefineSprite(2, 1, inner)).ShowFrame().End();
                     return m.Build();
                 },
                 true, "DefineSprite nested in sprite 2 skipped"});
    c.push_back({"sprite tag reaching past its sprite",
                 [] {
                     TagList inner;
                     // The PlaceObject2 header claims 500 bytes but only three body bytes follow
                     // inside the sprite, so the tag would run past the end of sprite 2.
                     inner.Raw(Cat(LongTagHeader(kPlaceObject2, 500), {2, 1, 0}));
                     MovieWriter m = OneFrameMovie();
                     m.Add(kDefineSprite, tags::DefineSprite(2, 1, inner)).ShowFrame().End();
                     return m.Build();
                 },
                 true, "does not fit in its sprite 2"});
    c.push_back({"more frames than the header says",
                 [] {
                     MovieWriter m = OneFrameMovie();
                     for (int i = 0; i < 4; ++i)
                         m.Add(kPlaceObject2, tags::PlaceObject2(uint16_t(i + 1), 0, nullptr, "", true)).ShowFrame();
                     return m.End().Build();
                 },
                 true, "more frames than the header's frame count 1"});
    // A zero frame count with one real frame must load, with no particular message required.
    c.push_back({"frame count of zero", [] { return OneFrameMovie().SetFrameCount(0).ShowFrame().End().Build(); },
                 true, ""});
    c.push_back({"fewer frames than the header says",
                 [] { return OneFrameMovie().SetFrameCount(3).ShowFrame().End().Build(); }, true,
                 "the header promises 3 frames, the file has 1"});
    c.push_back({"header length far past the data",
                 [] { return OneFrameMovie().OverrideFileLength(0x7FFFFFF0).ShowFrame().Build(); }, true,
                 "the file is cut short: it has 23 of the 2147483632 bytes its header gives; playing what was read"});
    c.push_back({"an end tag before the end of the data",
                 [] {
                     MovieWriter m = OneFrameMovie();
                     // A ShowFrame tag after the End leaves data behind the End, which is reported
                     // while the movie still loads.
                     m.ShowFrame().End().Add(kShowFrame);
                     return m.Build();
                 },
                 true, "end tag hit, but not at the end of the file yet"});
    c.push_back({"counts larger than their tags",
                 [] {
                     BitWriter exp;
                     // An export count of 60000 is followed by a single id.
                     exp.U16(60000);
                     exp.U16(1);
                     BitWriter imp;
                     imp.String("lib.swf");
                     // The import gives a URL and a count of 60000 with no entries behind it.
                     imp.U16(60000);
                     // A font texture tag whose fields end in a value of 65535 with no bytes after
                     // it.
                     BitWriter tex;
                     tex.U32(1);
                     tex.U16(1);
                     tex.LengthString("t.tga");
                     tex.U16(8);
                     tex.U16(8);
                     tex.U8(1);
                     tex.U16(48);
                     tex.U16(65535);
                     MovieWriter m(Signature::Gmv, 8);
                     // All three count-bearing tags go into one GMV movie; the load fails and the
                     // log names an export error.
                     m.Add(kExportAssets, exp.Take()).Add(kImportAssets, imp.Take()).Add(kFontTextureInfo, tex.Take());
                     return m.ShowFrame().End().Build();
                 },
                 false, "Export error"});
    c.push_back({"external image that is not there",
                 [] {
                     MovieWriter m(Signature::Gmv, 8);
                     // Neither none.tga nor grad.tga is written in this case, so both external
                     // images fail to load while the movie itself loads.
                     m.Add(kDefineExternalImage, tags::DefineExternalImage(4, 13, 8, 8, "", "none.tga"));
                     m.Add(kDefineExternalGradientImage, tags::DefineExternalGradientImage(3, 13, 16, "grad.tga"));
                     // A gradient map body of only two bytes.
                     m.Add(kDefineGradientMap, {1, 2});
                     return m.ShowFrame().End().Build();
                 },
                 true, "Failed to load image '"});
    return c;
}

}  // namespace

TEST_F(LoaderTest, CorruptMoviesFailCleanly)
{
    // n numbers the file names, so each case writes a file of its own.
    int n = 0;
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Clearing the log lets Contains and All see only this case's messages.
        Log->Messages.clear();
        std::string path = Write("corrupt" + std::to_string(n++) + ".swf", c.make());
        GPtr<GMvMovieDefImpl> def = Load(path);
        // The whole log is printed on failure to show why a case loaded or was refused.
        EXPECT_EQ(bool(def), c.loads) << Log->All();
        // An empty message has a zero first byte, so such a case checks only whether it loaded.
        if (*c.message) {
            EXPECT_TRUE(Log->Contains(c.message)) << Log->All();
        }
        if (def) {
            // Even a partial load must not report more loaded frames than the movie declares.
            EXPECT_LE(def->GetDataDef()->GetLoadingFrame(), def->GetFrameCount());
        }
    }
}

// The loader reads no movie data past 2147483647 bytes: a movie whose data
// goes on past them is refused, in one message, not read as cut short,
// whether a tag crosses that end or ends on it. A file with a hole in its
// middle stands for such a movie.
TEST_F(LoaderTest, AMovieWhoseDataGoesOnPastTwoGiBIsRefused)
{
    // intEnd is 2147483647; adding 0x101, that is 257, gives the 2147483904 the expected message
    // quotes.
    const UInt64 intEnd = 0x7FFFFFFF, length = intEnd + 0x101;
    // The two tag ends: length - 4 = 2147483900, where the four tail bytes begin, and exactly
    // 2147483647.
    for (const UInt64 tagEnd : {length - 4, intEnd}) {
        SCOPED_TRACE(tagEnd);
        Log->Messages.clear();
        MovieWriter m = OneFrameMovie().OverrideFileLength(uint32_t(length));
        m.Add(kDoAction, tags::DoAction({0}));
        // A long tag header takes 6 bytes, a 2-byte code-and-length word plus a 4-byte length, so
        // the tag's data begins 6 bytes after the movie built so far.
        const UInt64 dataStart = m.Build().size() + 6;
        // The length is chosen so that tag 777's data ends exactly at tagEnd.
        m.Tags().Raw(LongTagHeader(777, uint32_t(tagEnd - dataStart)));
        const std::string path = Write("long.swf", m.Build());
        FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_TRUE(f);
        // In an SWF tag header the code sits above the low six length bits, so ShowFrame, code 1,
        // is (1 << 6) = 0x40 followed by 0, and End is code 0.
        const UByte tail[] = {0x40, 0, 0, 0};  // ShowFrame, End
        // Seeking to length - 4 and writing there leaves a hole after the written movie, so the
        // file reaches 2147483904 bytes without those bytes being written.
        ASSERT_EQ(0, fseeko(f, off_t(length - sizeof(tail)), SEEK_SET));
        ASSERT_EQ(sizeof(tail), std::fwrite(tail, 1, sizeof(tail), f));
        std::fclose(f);

        EXPECT_FALSE(Load(path));
        EXPECT_TRUE(Log->Contains("Error: GMvLoader - the movie's data goes on past 2147483647 bytes, more than "
                                  "the loader reads (its header gives 2147483904); the movie is not loaded\n"))
            << Log->All();
        // Exactly one message: the refusal is not also reported as a cut-short file.
        EXPECT_EQ(Log->Messages.size(), 1u) << Log->All();
    }
}

TEST_F(LoaderTest, CompressedMoviesNeedZlib)
{
    // The loader is rebuilt with false passed, after which this CWS movie is expected to fail with
    // the message that no zlib state is set.
    MakeLoader(false);
    MovieWriter m(Signature::Cws, 8);
    m.SetFrameCount(1).ShowFrame().End();
    EXPECT_FALSE(Load(Write("nozlib.swf", m.Build())));
    EXPECT_TRUE(Log->Contains("Error: GMvLoader - unable to read compressed SWF data; GMvZlibState is not set.\n", 0x10));
}

TEST_F(LoaderTest, ExtraFramesJoinTheLastFrame)
{
    MovieWriter m = OneFrameMovie();
    // The header declares 2 frames while four ShowFrames follow.
    m.SetFrameCount(2);
    m.Add(kSetBackgroundColor, tags::SetBackgroundColor(0, 0, 0)).ShowFrame();
    for (int i = 0; i < 3; ++i)
        m.Add(kRemoveObject2, tags::RemoveObject2(uint16_t(i + 1))).ShowFrame();
    m.End();
    GPtr<GMvMovieDefImpl> def = Load(Write("extra.swf", m.Build()));
    ASSERT_TRUE(def);
    // Loading stops counting frames at the declared 2.
    EXPECT_EQ(def->GetDataDef()->GetLoadingFrame(), 2u);
    // Playlist 1, the last declared frame, holds the three RemoveObject2 tags from frames 2 to 4:
    // the extra frames' tags are gathered into it.
    EXPECT_EQ(def->GetDataDef()->GetPlaylist(1).TagCount, 3u);
}

TEST_F(LoaderTest, SettingsTagsAndTheirTraces)
{
    // VerboseParse makes the loader trace the tags it reads into the log, which the checks below
    // search.
    GPtr<GMvParseControl> pc = GPtr<GMvParseControl>::Adopt(new GMvParseControl(GMvParseControl::VerboseParse));
    Loader->SetState(GMvState::State_ParseControl, pc);
    MovieWriter m = OneFrameMovie();
    std::string meta(300, 'm');
    // 0x11 sets the UseNetwork (0x01) and HasMetadata (0x10) bits of the SWF FileAttributes flags,
    // each traced by name.
    m.Add(kFileAttributes, tags::FileAttributes(0x11));
    m.Add(kMetadata, tags::Metadata(meta), true);
    // Id 5 is exported before DefineShape defines it, so the export finds no resource and logs an
    // export error.
    m.Add(kExportAssets, tags::ExportAssets({{5, "Early"}}));
    m.Add(kDefineShape, tags::DefineShapeRect(5, {0, 20, 0, 20}, 0, 0, 0));
    // The first grid has equal x bounds and the second equal y bounds, giving the width message
    // and then the height message, each with 0.000000.
    m.Add(kDefineScalingGrid, tags::DefineScalingGrid(5, {100, 100, 100, 300}));
    m.Add(kDefineScalingGrid, tags::DefineScalingGrid(5, {100, 300, 100, 100}));
    m.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load(Write("settings.swf", m.Build()));
    ASSERT_TRUE(def);
    EXPECT_TRUE(Log->Contains("UseNetwork"));
    EXPECT_TRUE(Log->Contains(",HasMetadata"));
    // Called with no buffer it returns the full metadata length, 300, though the trace checked
    // next shows only the first 255 characters.
    EXPECT_EQ(def->GetMetadata(nullptr, 0), 300u);
    EXPECT_TRUE(Log->Contains("  metadata: " + std::string(255, 'm') + "\n"));
    EXPECT_TRUE(Log->Contains("Export error: don't know how to export GMvResource 'Early'\n", 0x10));
    EXPECT_TRUE(Log->Contains("Scale9Grid has negative width 0.000000\n", 0x11));
    EXPECT_TRUE(Log->Contains("Scale9Grid has negative height 0.000000\n", 0x11));
}

// Data that goes on after the End tag is said the same way whether the body
// is compressed or not: an early end when the data is whole, else the length
// the data really has (not how far the reader had come when it met the End).
TEST_F(LoaderTest, DataAfterTheEndTagIsSaidAlikeCompressedOrNot)
{
    std::string noise(600, 'x');
    unsigned seed = 7;
    for (char& ch : noise)  // text that does not compress: the reader meets the End well before the data's end
        ch = char('a' + (seed = seed * 1103515245u + 12345u) % 26);
    const auto movie = [&noise](Signature sig) {
        MovieWriter m = OneFrameMovie(sig);
        // The movie ends with End, a 600-byte metadata tag and a second End, so the reader meets
        // the first End with most of the data still to come.
        return m.ShowFrame().End().Add(kMetadata, tags::Metadata(noise)).End();
    };
    // whole is the complete file size: the body plus the 8-byte header.
    const uint32_t whole = uint32_t(movie(Signature::Fws).Body().size() + 8);
    const std::string early = "GMvStream-end tag hit, but not at the end of the file yet";
    // Where the header gives 100 bytes too many, both messages name has, the length really
    // present, against promised, whole + 100.
    const std::string has = std::to_string(whole), promised = std::to_string(whole + 100);
    struct Case
    {
        Signature sig;
        uint32_t missing;  // bytes the header gives past the data
        std::string said;
    };
    for (const Case& c : {Case{Signature::Fws, 0, early}, Case{Signature::Cws, 0, early},
                          Case{Signature::Fws, 100, "the file is cut short: it has " + has + " of the " + promised},
                          Case{Signature::Cws, 100, "the compressed data ends after " + has + " of the " + promised}}) {
        SCOPED_TRACE(c.said);
        Log->Messages.clear();
        MovieWriter m = movie(c.sig);
        // Only the cut-short cases override the header length; the others keep the length Build
        // writes.
        if (c.missing)
            m.OverrideFileLength(whole + c.missing);
        GPtr<GMvMovieDefImpl> def = Load(Write("after-end.swf", m.Build()));
        ASSERT_TRUE(def) << Log->All();
        EXPECT_TRUE(Log->Contains(c.said)) << Log->All();
        // Each case yields exactly one message, whichever wording applies.
        EXPECT_EQ(Log->Messages.size(), 1u) << Log->All();
        // Only the frame before the first End is loaded.
        EXPECT_EQ(def->GetDataDef()->GetLoadingFrame(), 1u);
    }
}
