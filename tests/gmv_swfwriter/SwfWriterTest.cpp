// The SWF writer against bytes worked out by hand from the file format.
#include "tools/SwfWriter/SwfWriter.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <zlib.h>

using namespace qv::swf;

namespace {

// Decompresses a zlib stream into a buffer of capacity expected and trims it to the size
// uncompress reports. A stream that inflates past expected makes uncompress fail, and the
// EXPECT_EQ reports it, so callers pass a generous bound.
Bytes Inflate(const uint8_t* data, size_t size, size_t expected) {
    Bytes out(expected);
    uLongf outSize = expected;
    EXPECT_EQ(uncompress(out.data(), &outSize, data, static_cast<uLong>(size)), Z_OK);
    out.resize(outSize);
    return out;
}

}  // namespace

// Bits fill each byte from its top bit, and the last partial byte is padded with zeros. 5-bit 0x15
// is 10101 and 4-bit -1 is 1111, so the nine bits 10101111 1 become 0xAF, 0x80. SignedBits counts
// a sign bit, so 20 (10100) needs 6 bits and 0 needs none.
TEST(SwfBitWriter, BitFieldsAreMostSignificantFirstAndPadded) {
    BitWriter w;
    w.WriteUB(5, 0x15);
    w.WriteSB(4, -1);
    EXPECT_EQ(w.Take(), (Bytes{0xAF, 0x80}));

    BitWriter f;
    f.WriteFB(17, 0.5);  // 0x8000 in 17 bits
    EXPECT_EQ(f.Take(), (Bytes{0x40, 0x00, 0x00}));

    EXPECT_EQ(BitWriter::SignedBits(0), 0u);
    EXPECT_EQ(BitWriter::SignedBits(-1), 1u);
    EXPECT_EQ(BitWriter::SignedBits(20), 6u);
    EXPECT_EQ(BitWriter::SignedBits(-20), 6u);
    EXPECT_EQ(BitWriter::UnsignedBits(15), 4u);
}

// U16 first aligns to a byte boundary, so the single set bit becomes 0x80 before the little-endian
// 0x34, 0x12. String ends with a zero byte, while LengthString puts the count before the
// characters and adds no terminator.
TEST(SwfBitWriter, ByteWritesAreLittleEndianAndAlign) {
    BitWriter w;
    w.WriteUB(1, 1);
    w.U16(0x1234);
    w.U32(0xA1B2C3D4);
    w.String("ab");
    w.LengthString("xy");
    EXPECT_EQ(w.Take(), (Bytes{0x80, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 'a', 'b', 0, 2, 'x', 'y'}));
}

// A rectangle is a 5-bit field width followed by four fields of that width. 11000 needs 15 signed
// bits, so 5 + 4 × 15 = 65 bits fill nine bytes, and the first byte is 01111 plus three zero bits
// of xMin, 0x78. An empty rectangle is a zero width alone: five bits in one byte.
TEST(SwfBitWriter, Rectangles) {
    BitWriter w;
    w.WriteRect({0, 11000, 0, 8000});  // the classic 550 x 400 stage
    EXPECT_EQ(w.Take(), (Bytes{0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}));
    BitWriter z;
    z.WriteRect({});
    EXPECT_EQ(z.Take(), (Bytes{0x00}));
}

// Without scale or rotation a matrix is two zero flags and a 5-bit translate width. A zero width
// gives 7 bits in all, one zero byte.
TEST(SwfBitWriter, Matrices) {
    BitWriter id;
    id.WriteMatrix(Matrix{});
    EXPECT_EQ(id.Take(), (Bytes{0x00}));

    // 20 is 010100 and -20 is 101100 in 6 bits, so 0 0 00110 010100 101100 packs into 0x0C, 0xA5,
    // 0x80.
    Matrix t;
    t.translateX = 20;
    t.translateY = -20;
    BitWriter w;
    w.WriteMatrix(t);
    EXPECT_EQ(w.Take(), (Bytes{0x0C, 0xA5, 0x80}));

    // scale 0.5 and 0.5 (17 bits each), rotate 1 and -1 (2 bits), no move:
    // 1 10001 0x8000 0x8000 | 1 00010 01 11 | 00000
    Matrix s;
    s.scaleX = s.scaleY = 0x8000;
    s.rotateSkew0 = 1;
    s.rotateSkew1 = -1;
    BitWriter m;
    m.WriteMatrix(s);
    EXPECT_EQ(m.Take(), (Bytes{0xC5, 0x00, 0x00, 0x80, 0x00, 0x89, 0xC0}));
}

// The has-add and has-mult flags come first, then a 4-bit width. The add terms 1 and -1 need 2
// bits, so 1 0 0010 01 11 00 packs into 0x89, 0xC0.
TEST(SwfBitWriter, ColourTransforms) {
    Cxform add;
    add.hasAdd = true;
    add.add[0] = 1;
    add.add[1] = -1;
    BitWriter w;
    w.WriteCxform(add);
    EXPECT_EQ(w.Take(), (Bytes{0x89, 0xC0}));

    Cxform mult;
    mult.hasMult = true;
    mult.mult[1] = 128;
    mult.mult[2] = 0;
    BitWriter a;
    // The first byte 0x69 holds has-add 0, has-mult 1 and a width of 10. Four 10-bit multipliers
    // follow, the second 128 and the third 0, and the bits are padded to six bytes.
    a.WriteCxformWithAlpha(mult);
    EXPECT_EQ(a.Take(), (Bytes{0x69, 0x00, 0x20, 0x00, 0x04, 0x00}));
}

TEST(SwfTags, ShortAndLongHeaders) {
    // A short header is one little-endian word of code << 6 | length. ShowFrame gives 0x0040, and
    // SetBackgroundColor with 3 bytes gives 9 << 6 | 3 = 0x243.
    EXPECT_EQ(TagHeader(kShowFrame, 0), (Bytes{0x40, 0x00}));
    EXPECT_EQ(TagHeader(kSetBackgroundColor, 3), (Bytes{0x43, 0x02}));
    // The third argument forces the long form: 12 << 6 | 0x3F is 0x033F, followed by the length 16
    // as four bytes.
    EXPECT_EQ(TagHeader(kDoAction, 16, true), (Bytes{0x3F, 0x03, 0x10, 0x00, 0x00, 0x00}));
    // A length of exactly 63 would fill the 6-bit field with 0x3F, the long-form marker, so it
    // also gets the long form without being asked.
    EXPECT_EQ(TagHeader(kDoAction, 0x3F), (Bytes{0x3F, 0x03, 0x3F, 0x00, 0x00, 0x00}));
    EXPECT_EQ(TagHeader(kExporterInfo, 10), (Bytes{0x0A, 0xFA}));
}

// ImportAssets2 is the URL with its zero byte, two reserved bytes 1 and 0, a 16-bit count, then
// id/name pairs. ExportAssets starts directly with the count.
TEST(SwfTags, BodiesTheLoaderReads) {
    EXPECT_EQ(tags::ImportAssets2("a", {{7, "s"}}),
              (Bytes{'a', 0, 1, 0, 1, 0, 7, 0, 's', 0}));
    EXPECT_EQ(tags::ExportAssets({{5, "x"}, {6, "yz"}}),
              (Bytes{2, 0, 5, 0, 'x', 0, 6, 0, 'y', 'z', 0}));
    // PlaceObject2 here sets only the has-character flag 0x02, then writes depth 1 and character
    // id 3 as 16-bit values.
    EXPECT_EQ(tags::PlaceObject2(1, 3), (Bytes{0x02, 1, 0, 3, 0}));
    // Both strings here carry a length byte and no terminator, unlike the names in the asset tags.
    EXPECT_EQ(tags::DefineExternalImage(0x10, 10, 4, 2, "e", "f.jpg"),
              (Bytes{0x10, 0, 10, 0, 4, 0, 2, 0, 1, 'e', 5, 'f', '.', 'j', 'p', 'g'}));
    tags::ExporterInfo old;
    old.version = 0x0109;  // before 1.10 there is no flags word
    EXPECT_EQ(tags::ExporterInfoBody(old), (Bytes{0x09, 0x01, 0x01, 0x00, 0, 0}));

    TagList inner;
    inner.Add(kPlaceObject2, tags::PlaceObject2(1, 2)).ShowFrame().End();
    // The sprite body is id 9 and frame count 1, followed by the inner tags with their own
    // headers. These are PlaceObject2 (26 << 6 | 5 gives 0x85, 0x06) with its 5-byte body,
    // ShowFrame 0x40 0x00 and End 0x00 0x00.
    EXPECT_EQ(tags::DefineSprite(9, 1, inner),
              (Bytes{9, 0, 1, 0, 0x85, 0x06, 0x02, 1, 0, 2, 0, 0x40, 0x00, 0x00, 0x00}));
}

// The seven fixed bytes are id 4, format 5, width 2 and height 1, the last three 16-bit.
// Everything after them is a zlib stream of the pixels, checked by inflating it back.
TEST(SwfTags, LosslessPayloadIsCompressedAfterTheFields) {
    Bytes pixels = {0xFF, 1, 2, 3, 0x80, 4, 5, 6};  // two ARGB pixels
    Bytes body = tags::DefineBitsLossless(4, 5, 2, 1, pixels);
    ASSERT_GT(body.size(), 7u);
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 7), (Bytes{4, 0, 5, 2, 0, 1, 0}));
    EXPECT_EQ(Inflate(body.data() + 7, body.size() - 7, 64), pixels);

    // Format 3 inserts one more byte after the seven fixed fields, at index 7, filled from the
    // last argument.
    Bytes mapped = tags::DefineBitsLossless(4, 3, 1, 1, {1, 2, 3, 0, 0, 0, 0}, 0);
    EXPECT_EQ(mapped[7], 0);  // colour table size - 1
}

// Length 17 is 8 header bytes, an empty rectangle (1), the 8.8 frame rate 24.0 written as 0x00
// then 24 (2), frame count 1 (2), ShowFrame (2) and End (2).
TEST(SwfMovie, PlainHeaderAndBody) {
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect({}).SetFrameRate(24 << 8).SetFrameCount(1).ShowFrame().End();
    EXPECT_EQ(m.Build(), (Bytes{'F', 'W', 'S', 8, 17, 0, 0, 0, 0x00, 0x00, 24, 1, 0, 0x40, 0, 0, 0}));
}

// Only the part after the 8-byte header is compressed. The length field still counts the
// uncompressed file, body plus header, and Body returns that uncompressed part for comparison.
TEST(SwfMovie, CompressedBodyInflatesToThePlainOne) {
    MovieWriter m(Signature::Cws, 10);
    m.SetFrameCount(2).ShowFrame().ShowFrame().End();
    Bytes file = m.Build();
    Bytes body = m.Body();
    ASSERT_GT(file.size(), 8u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'C', 'W', 'S', 10}));
    uint32_t length = file[4] | file[5] << 8 | file[6] << 16 | uint32_t(file[7]) << 24;
    EXPECT_EQ(length, body.size() + 8);
    EXPECT_EQ(Inflate(file.data() + 8, file.size() - 8, body.size() + 16), body);
}

// With the GMV signature an ExporterInfo tag is written by default right after the rectangle,
// frame rate and frame count, before End.
TEST(SwfMovie, GmvStartsWithExporterInfo) {
    MovieWriter m(Signature::Gmv, 8);
    m.SetFrameRect({}).End();
    Bytes file = m.Build();
    Bytes expected = {'G', 'M', 'V', 8, 29, 0, 0, 0, 0, 0, 24, 1, 0,
                      0x0A, 0xFA, 0x00, 0x02, 0, 0, 0, 0, 0x01, 0x00, 0, 0, 0, 0};
    // 8 header + 5 (rect, rate, count) + 12 ExporterInfo + 2 End
    expected[4] = static_cast<uint8_t>(expected.size());
    EXPECT_EQ(file, expected);

    // WriteExporterInfo(false) drops that tag, leaving 8 + 5 + 2 = 15 bytes.
    MovieWriter bare(Signature::Gmv, 8);
    bare.WriteExporterInfo(false).SetFrameRect({}).End();
    EXPECT_EQ(bare.Build().size(), 15u);
    // OverrideFileLength puts the given number in the header in place of the computed length, even
    // when it is wrong.
    MovieWriter lying(Signature::Fws, 8);
    lying.OverrideFileLength(3).End();
    EXPECT_EQ(lying.Build()[4], 3);
}

// Branch offsets count from the end of the branch action. The 5-byte Jump skips the 6-byte Push
// (0x96, length 3, type 0, 'a', 0), so its offset is 6.
TEST(SwfActions, BranchesResolveToOffsetsFromTheActionEnd) {
    ActionAssembler a;
    auto skip = a.NewLabel();
    a.Jump(skip).PushString("a").Bind(skip).End();
    EXPECT_EQ(a.Finish(), (Bytes{0x99, 2, 0, 6, 0, 0x96, 3, 0, 0, 'a', 0, 0}));

    ActionAssembler b;
    auto top = b.NewLabel();
    // The backward If ends at byte 6 and its target is byte 0, which gives -6, written 0xFFFA.
    b.Bind(top).Op(aPlay).If(top);
    EXPECT_EQ(b.Finish(), (Bytes{0x06, 0x9D, 2, 0, 0xFA, 0xFF}));
}

// DefineFunction writes the name, a zero parameter count and a code size. The size is the distance
// from the end of the action to the end label: here the one Return byte.
TEST(SwfActions, FunctionLengthsAndTryBlocks) {
    ActionAssembler f;
    auto end = f.NewLabel();
    f.DefineFunction("f", {}, end).Op(aReturn).Bind(end);
    EXPECT_EQ(f.Finish(), (Bytes{0x9B, 6, 0, 'f', 0, 0, 0, 1, 0, 0x3E}));

    ActionAssembler f2;
    auto end2 = f2.NewLabel();
    // DefineFunction2 writes the name, parameter count 1, register count 2 and a 16-bit flags word
    // 0. Then comes each parameter as a register and a name, and code size 2 for the two Returns.
    f2.DefineFunction2("g", 2, 0, {{1, "x"}}, end2).Op(aReturn).Op(aReturn).Bind(end2);
    EXPECT_EQ(f2.Finish(), (Bytes{0x8E, 12, 0, 'g', 0, 1, 0, 2, 0, 0, 1, 'x', 0, 2, 0, 0x3E, 0x3E}));

    ActionAssembler t;
    auto tryEnd = t.NewLabel(), catchEnd = t.NewLabel(), finEnd = t.NewLabel();
    // Try writes a flags byte (catch 0x01, finally 0x02, catch in register 0x04), then try, catch
    // and finally sizes taken from the three labels, then the catch name. Here Throw is the try
    // block and Pop the catch block.
    t.Try(tryEnd, catchEnd, finEnd, true, false, "e")
        .Op(aThrow).Bind(tryEnd).Op(aPop).Bind(catchEnd).Bind(finEnd);
    EXPECT_EQ(t.Finish(), (Bytes{0x8F, 9, 0, 0x01, 1, 0, 1, 0, 0, 0, 'e', 0, 0x2A, 0x17}));

    ActionAssembler r;
    auto a1 = r.NewLabel(), a2 = r.NewLabel(), a3 = r.NewLabel();
    // With the catch in register 3, that one register byte takes the place of the name. The try
    // and catch labels are bound at once, so only the finally block, Pop, has a size.
    r.Try(a1, a2, a3, false, true, "", 3).Bind(a1).Bind(a2).Op(aPop).Bind(a3);
    EXPECT_EQ(r.Finish(), (Bytes{0x8F, 8, 0, 0x06, 0, 0, 0, 0, 1, 0, 3, 0x17}));
}

TEST(SwfActions, PushValuesAndErrors) {
    ActionAssembler a;
    // Each value is a type byte and its data: 7 with a 32-bit integer, 5 with a bool byte, 4 with
    // a register, 9 with a 16-bit constant index (300 is 0x012C), and 2 alone for null. That makes
    // 5 + 2 + 2 + 3 + 1 = 13 bytes.
    a.Push({ActionAssembler::Value::Int(-2), ActionAssembler::Value::Bool(true),
            ActionAssembler::Value::Reg(4), ActionAssembler::Value::Const(300),
            ActionAssembler::Value::Nul()});
    EXPECT_EQ(a.Finish(), (Bytes{0x96, 13, 0, 7, 0xFE, 0xFF, 0xFF, 0xFF, 5, 1, 4, 4, 9, 0x2C, 0x01, 2}));

    ActionAssembler u;
    // A label that is never bound makes Finish throw, and binding one label a second time throws
    // at the Bind itself.
    u.Jump(u.NewLabel());
    EXPECT_THROW(u.Finish(), std::logic_error);
    ActionAssembler twice;
    auto l = twice.NewLabel();
    twice.Bind(l);
    EXPECT_THROW(twice.Bind(l), std::logic_error);
}

TEST(SwfJpeg, CompleteAndSplitStreams) {
    Bytes rgb(8 * 8 * 3, 0x80);
    // A complete stream opens with the SOI marker FF D8 and ends with EOI FF D9.
    Bytes full = EncodeJpeg(8, 8, rgb);
    ASSERT_GT(full.size(), 4u);
    EXPECT_EQ(full[0], 0xFF);
    EXPECT_EQ(full[1], 0xD8);
    EXPECT_EQ(full[full.size() - 2], 0xFF);
    EXPECT_EQ(full.back(), 0xD9);

    // The split form puts the quantisation tables in one part and the scan in the other. hasMarker
    // looks for a 0xFF byte followed by the marker code and stops one byte before the end, so it
    // never reads past the vector.
    SplitJpeg split = EncodeSplitJpeg(8, 8, rgb);
    auto hasMarker = [](const Bytes& b, uint8_t m) {
        for (size_t i = 0; i + 1 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == m) return true;
        return false;
    };
    EXPECT_TRUE(hasMarker(split.tables, 0xDB));   // quantisation tables
    EXPECT_FALSE(hasMarker(split.tables, 0xDA));  // no scan
    EXPECT_FALSE(hasMarker(split.image, 0xDB));
    EXPECT_TRUE(hasMarker(split.image, 0xDA));
}

// Two records and two condition-action blocks: the action offset counts from
// its own field, each block's size reaches the next one (0 for the last), and
// the transition bits and key code share the condition word.
TEST(SwfButtons, RecordsThenSizedConditionActions) {
    // In the state byte, Up | Over gives 0x03 and HitTest gives 0x08. face keeps its default
    // depth, which the expected bytes show as 1.
    ButtonRecord face;
    face.states = ButtonRecord::Up | ButtonRecord::Over;
    face.characterId = 2;
    ButtonRecord hit;
    hit.states = ButtonRecord::HitTest;
    hit.characterId = 3;
    hit.depth = 2;
    ButtonCondAction release;
    release.actions = {0x07, 0x00};  // stop, end
    ButtonCondAction key;
    key.conditions = ButtonCondAction::OverDownToIdle;
    key.keyCode = 13;
    key.actions = {0x00};
    // The action offset 17 counts its own 2 bytes, two 7-byte records and the record-list end
    // byte. The release block's size 6 covers its size word, its condition word and its 2 action
    // bytes.
    const Bytes body = tags::DefineButton2(7, {face, hit}, {release, key});
    // Each record: states, id, depth, identity matrix (1 byte), empty cxform with alpha (1 byte).
    const Bytes expected = {7, 0, 0, 17, 0,                // id, menu flag, action offset
                            0x03, 2, 0, 1, 0, 0x00, 0x00,  // face
                            0x08, 3, 0, 2, 0, 0x00, 0x00,  // hit area
                            0,                             // end of records
                            6, 0, 0x08, 0x00, 0x07, 0x00,  // release: size 6, OverDownToOverUp
                            0, 0, 0x00, 13 << 1 | 1, 0x00};
    EXPECT_EQ(body, expected);
    EXPECT_EQ(tags::DefineButton2(1, {face}, {})[3], 0) << "no actions: offset 0";
}
