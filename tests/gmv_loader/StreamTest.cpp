// The SWF bit stream: bit order, records, tags and reads past the data.
#include "LoaderFixture.h"

#include <algorithm>

using qv::swf::BitWriter;
using qv::swf::Bytes;

namespace {

struct MemStream
{
    explicit MemStream(Bytes b) : Data(std::move(b)), S(Data.data(), static_cast<UInt32>(Data.size()), nullptr, nullptr) {}
    Bytes Data;
    GMvStream S;
};

}  // namespace

TEST(GMvStreamTest, BitFieldsAndIntegers)
{
    // Bits are read from the top of each byte: 0xF0 gives 1111, which is -1 as 4 signed bits, then
    // 0000; the integers are little-endian.
    MemStream m({0xF0, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12});
    EXPECT_EQ(m.S.ReadSInt(4), -1);
    EXPECT_EQ(m.S.ReadUInt(4), 0u);
    EXPECT_EQ(m.S.ReadSInt(0), 0);  // no bits: 0, nothing consumed
    EXPECT_EQ(m.S.ReadU16(), 0x1234);
    EXPECT_EQ(m.S.ReadU32(), 0x12345678u);

    MemStream u({0xF0});
    // The same four bits read unsigned give 15.
    EXPECT_EQ(u.S.ReadUInt(4), 15u);
}

TEST(GMvStreamTest, RecordsAndTheirBitCounts)
{
    // A rectangle of field size 0 is 5 bits; the next byte read realigns.
    MemStream r({0x00, 0xAB});
    GRectF rect;
    // Preset so the test shows the read writes zero into the fields instead of leaving them.
    rect.Left = 7;
    r.S.ReadRect(&rect);
    EXPECT_EQ(rect.Left, 0);
    EXPECT_EQ(rect.Bottom, 0);
    EXPECT_EQ(r.S.ReadU8(), 0xAB);

    BitWriter w;
    qv::swf::Matrix t;
    t.translateX = 20;
    t.translateY = -20;
    w.WriteMatrix(t);
    w.WriteRect({-40, 11000, 20, 8000});
    qv::swf::Cxform c;
    c.hasAdd = true;
    c.add[0] = 5;
    c.add[1] = -3;
    c.add[2] = 1;
    w.WriteCxform(c);
    MemStream s(w.Take());
    GMatrix2D m;
    s.S.ReadMatrix(&m);
    // The written matrix holds only a translation, so its scale reads back as 1.
    EXPECT_EQ(m.M[0][0], 1.0f);
    EXPECT_EQ(m.M[0][2], 20.0f);
    EXPECT_EQ(m.M[1][2], -20.0f);
    s.S.ReadRect(&rect);
    EXPECT_EQ(rect.Left, -40);
    EXPECT_EQ(rect.Right, 11000);
    EXPECT_EQ(rect.Top, 20);
    EXPECT_EQ(rect.Bottom, 8000);
    GCxform cx;
    s.S.ReadCxformRgb(&cx);
    EXPECT_EQ(cx.M[0][1], 5.0f);
    EXPECT_EQ(cx.M[1][1], -3.0f);
    EXPECT_EQ(cx.M[3][1], 1.0f);  // the RGB form's alpha addend
    // The multipliers are absent from the written form and read back as 1.
    EXPECT_EQ(cx.M[0][0], 1.0f);
}

TEST(GMvStreamTest, TraceOfRecordsInTheirOwnFormats)
{
    GPtr<CapturingLog> log = GPtr<CapturingLog>::Adopt(new CapturingLog());
    GPtr<GMvParseControl> parse = GPtr<GMvParseControl>::Adopt(new GMvParseControl(GMvParseControl::VerboseParse));
    const UByte none = 0;
    GMvStream s(&none, 1, log, parse);
    s.LogParseColor(GColor(1, 2, 3, 4));
    s.LogParseMatrix(GMatrix2D::Translation(200, 400));
    GCxform cx;
    cx.M[0][0] = 0.5f;
    s.LogParseCxform(cx);
    EXPECT_TRUE(log->Contains("RGBA: 1 2 3 4\n", 0x30)) << log->All();
    // The translation is printed divided by 20: 200 becomes 10 and 400 becomes 20.
    EXPECT_TRUE(log->Contains("| 1.0000 0.0000 10.0000 |\n| 0.0000 1.0000 20.0000 |\n", 0x30)) << log->All();
    EXPECT_TRUE(log->Contains("    *         +\n| 0.5000 0.0000|\n", 0x30)) << log->All();
}

TEST(GMvStreamTest, Strings)
{
    MemStream s({0x00, 0x00, 0x02, 'h', 'i', 'o', 'k', 0x00});
    // A lone zero byte is an empty string, still allocated and freed by the caller.
    char* empty = s.S.ReadString();
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    GMemory::Free(empty);
    // A length byte of zero gives null, not an empty string.
    EXPECT_EQ(s.S.ReadStringWithLength(), nullptr);
    char* hi = s.S.ReadStringWithLength();
    EXPECT_STREQ(hi, "hi");
    GMemory::Free(hi);
    GString ok;
    // The GString form reads up to the terminating zero, the same as the char* form.
    s.S.ReadString(&ok);
    EXPECT_EQ(ok, "ok");
}

TEST(GMvStreamTest, TagHeaders)
{
    MemStream s({0x3F, 0x03, 0x10, 0x00, 0x00, 0x00});
    GMvTagInfo info;
    // The header 0x033F holds code 12 in its upper 10 bits; its length bits are all set, so a
    // 32-bit length of 16 follows and the data starts at 6, ending at 6 + 16 = 22.
    EXPECT_EQ(s.S.OpenTag(&info), 12);
    EXPECT_EQ(info.TagLength, 16);
    EXPECT_EQ(info.TagDataOffset, 6);
    EXPECT_EQ(s.S.GetTagEndPosition(), 22);
    // CloseTag moves to the tag's end even when nothing was read, and no tag is open afterwards.
    s.S.CloseTag();
    EXPECT_EQ(s.S.GetPosition(), 22);
    EXPECT_EQ(s.S.GetTagEndPosition(), 0);

    MemStream z({0x40, 0x00});
    // Header 0x0040 is code 1 with a short length of 0.
    EXPECT_EQ(z.S.OpenTag(&info), 1);
    EXPECT_EQ(info.TagLength, 0);
}

TEST(GMvStreamTest, MemoryStreamPastItsEndGivesZerosAndKeepsItsBlock)
{
    MemStream s({1, 2, 3, 4});
    s.S.SetPosition(2);
    // The position moves by all four bytes even past the end, so it reaches 6 on a stream of 4.
    EXPECT_EQ(s.S.ReadU32(), 0x0403u);  // two bytes, then zeros
    EXPECT_EQ(s.S.GetPosition(), 6);
    EXPECT_EQ(s.S.ReadU32(), 0u);
    s.S.SetPosition(0);
    EXPECT_EQ(s.S.ReadU8(), 1);  // the block is still there
}

TEST(GMvStreamTest, ReadsStopAtTheOpenTagsEnd)
{
    // Tag 9 of 2 bytes, followed by a byte that belongs to no tag.
    MemStream s({0x42, 0x02, 0xAA, 0xBB, 0xCC});
    s.S.OpenTag();
    EXPECT_EQ(s.S.ReadU16(), 0xBBAA);
    EXPECT_EQ(s.S.ReadU8(), 0);  // past the tag: zero, not 0xCC
    UByte buf[4] = {9, 9, 9, 9};
    // Nothing is copied, but the buffer's first byte is set to zero rather than left at 9.
    EXPECT_EQ(s.S.ReadToBuffer(buf, 4), 0);
    EXPECT_EQ(buf[0], 0);
    s.S.CloseTag();
    // Closing the tag lifts the bound, so the byte after it is readable again.
    EXPECT_EQ(s.S.ReadU8(), 0xCC);
}

TEST(GMvStreamTest, TagsClaimingMoreThanTheirParentAreFlagged)
{
    // A sprite-like outer tag of 4 bytes holding a tag that claims 60.
    MemStream s({0xC4, 0x09, 0x3C, 0x00, 0x00, 0x00, 0xEE});
    // The end limit covers the whole block, including the byte after the outer tag.
    s.S.SetEndLimit(7);
    s.S.OpenTag();
    EXPECT_FALSE(s.S.IsLastTagOutOfBounds());
    GMvTagInfo inner;
    s.S.OpenTag(&inner);
    EXPECT_TRUE(s.S.IsLastTagOutOfBounds());
    // The inner tag starts at 4 and claims 60 bytes, but its end is cut back to the outer tag's
    // end at 2 + 4.
    EXPECT_EQ(s.S.GetTagEndPosition(), 6);  // clamped to the parent
    s.S.CloseTag();
    s.S.CloseTag();
    EXPECT_EQ(s.S.GetPosition(), 6);

    // A 32-bit length that wraps the position range.
    MemStream w({0x7F, 0x02, 0xFF, 0xFF, 0xFF, 0xFF});
    w.S.SetEndLimit(6);
    w.S.OpenTag();
    // The 0xFFFFFFFF length added to position 6 wraps the position range, which is flagged the
    // same as a length running past the end.
    EXPECT_TRUE(w.S.IsLastTagOutOfBounds());
}

TEST(GMvStreamTest, FileStreamKeepsPositionsAcrossRefills)
{
    Bytes data(3000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<UByte>(i * 7);
    GPtr<GFile> file = GPtr<GFile>::Adopt(new GMemoryFile("mem", data.data(), static_cast<int>(data.size())));
    GMvStream s(file, nullptr, nullptr);
    s.SetPosition(1000);
    // Reads the byte at 1000, which is 1000 * 7 kept to its low byte.
    EXPECT_EQ(s.ReadU8(), static_cast<UByte>(1000 * 7));
    s.SetPosition(2990);
    UByte buf[20];
    // Only 10 bytes remain, so the count is 10, the rest of the buffer is zeroed, and the position
    // stops at the file's end rather than going past it.
    EXPECT_EQ(s.ReadToBuffer(buf, 20), 10);
    EXPECT_EQ(buf[0], static_cast<UByte>(2990 * 7));
    EXPECT_EQ(buf[15], 0);
    EXPECT_EQ(s.GetPosition(), 3000);
    s.SetPosition(5);
    // Seeking back before a refilled part reads the file again: 5 * 7 = 35.
    EXPECT_EQ(s.ReadU8(), 35);
}

TEST(GMvStreamTest, InflateLeavesTheStreamRightBehindTheCompressedData)
{
    Bytes plain(10000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<UByte>(i % 251);
    Bytes data = qv::swf::ZlibCompress(plain);
    data.push_back(0xAB);
    data.push_back(0xCD);
    GMvStream s(data.data(), static_cast<UInt32>(data.size()), nullptr, nullptr);
    GMvZlibSupport zlib;
    Bytes out(plain.size() + 100, 0xEE);
    // The result is the count of bytes produced, here all 10000, not the buffer's size.
    EXPECT_EQ(zlib.InflateWrapper(&s, out.data(), static_cast<int>(out.size())), int(plain.size()));
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
    EXPECT_EQ(out[plain.size()], 0xEE);  // the rest stays as it was
    // The two bytes after the compressed data are neither consumed nor skipped.
    EXPECT_EQ(s.ReadU8(), 0xAB);
}

// Data that does not fit its buffer fills it and is said to be cut; data
// that fits exactly is no error.
TEST(GMvStreamTest, InflateIntoTooSmallABufferSaysSo)
{
    Bytes plain(5000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<UByte>(i % 13);
    const Bytes data = qv::swf::ZlibCompress(plain);
    const struct
    {
        size_t Size;
        bool Cut;
    } cases[] = {{plain.size(), false}, {plain.size() - 1, true}, {100, true}};
    for (const auto& c : cases) {
        GPtr<CapturingLog> log = GPtr<CapturingLog>::Adopt(new CapturingLog());
        GMvStream s(data.data(), static_cast<UInt32>(data.size()), log, nullptr);
        GMvZlibSupport zlib;
        Bytes out(c.Size, 0);
        // The result is the buffer's size in each case; only the log tells a cut from an exact
        // fit.
        EXPECT_EQ(zlib.InflateWrapper(&s, out.data(), static_cast<int>(out.size())), int(c.Size)) << c.Size;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin())) << c.Size;
        EXPECT_EQ(log->Contains("Error: GMv_InflateWrapper() Inflate() returned -5\n"), c.Cut) << c.Size << log->All();
        // An exact fit logs nothing; a cut logs one message.
        EXPECT_EQ(log->Messages.size(), c.Cut ? 1u : 0u) << log->All();
    }
}

// Zlib data cut short (inside a tag or at the end of the data) is said to be
// cut with zlib's own answer; the buffer keeps what came before the cut, the
// stream stands at the tag's end.
TEST(GMvStreamTest, InflateOfCutDataSaysSo)
{
    Bytes plain(3000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<UByte>((i * 37) ^ (i >> 3));
    const Bytes data = qv::swf::ZlibCompress(plain);
    const struct
    {
        size_t Kept;
        bool InTag;
    } cases[] = {{0, true}, {2, true}, {data.size() / 2, true}, {data.size() - 1, true}, {data.size() / 2, false}};
    for (const auto& c : cases) {
        const Bytes cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(c.Kept));
        // In the tag cases the cut data is wrapped in a tag and the stream covers the byte after
        // it; otherwise the stream ends where the cut data ends.
        Bytes bytes = c.InTag ? qv::swf::Tag(36, cut, true) : cut;
        const size_t tagEnd = bytes.size();
        bytes.push_back(0xAB);  // the next tag
        GPtr<CapturingLog> log = GPtr<CapturingLog>::Adopt(new CapturingLog());
        GMvStream s(bytes.data(), static_cast<UInt32>(c.InTag ? bytes.size() : tagEnd), log, nullptr);
        // The end limit runs past the cut data, so the tag's own end is what bounds the reads.
        s.SetEndLimit(static_cast<UInt32>(bytes.size()));
        if (c.InTag)
            s.OpenTag();
        GMvZlibSupport zlib;
        Bytes out(plain.size(), 0xEE);
        const int produced = zlib.InflateWrapper(&s, out.data(), static_cast<int>(out.size()));
        ASSERT_GE(produced, 0);
        EXPECT_LE(size_t(produced), plain.size()) << c.Kept;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + produced, plain.begin())) << c.Kept;
        EXPECT_TRUE(std::all_of(out.begin() + produced, out.end(), [](UByte b) { return b == 0xEE; })) << c.Kept;
        // The stream stands at the tag's end (or the data's end), neither short of it nor on the
        // next byte.
        EXPECT_EQ(s.GetPosition(), int(tagEnd)) << c.Kept;
        EXPECT_TRUE(log->Contains("Error: GMv_InflateWrapper() Inflate() returned -5\n")) << c.Kept << log->All();
        EXPECT_EQ(log->Messages.size(), 1u) << c.Kept << log->All();
    }
}
