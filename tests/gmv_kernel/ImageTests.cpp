/*
 * Tests GImageBase's size arithmetic and pixel setting, and GImage's TGA and DDS readers. Each
 * file is built in memory byte by byte with Tga or Dds and read through a GMemoryFile. Accepted
 * files are checked for format, row order, channel order and mipmap layout. Refused files must
 * read as null. RefusingAllocator makes each allocation a reader needs fail in turn, to show that
 * a failed read keeps no memory.
 */
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GMemoryFile.h"
#include "gmv_kernel/RefusingAllocator.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

typedef std::vector<UByte> Bytes;

GPtr<GFile> FileOver(const Bytes& b)
{
    return GPtr<GFile>::Adopt(new GMemoryFile("test", b.data(), (int)b.size()));
}
// Takes over the reference the reader returns without adding another.
GPtr<GImage> Adopt(GImage* i) { return GPtr<GImage>::Adopt(i); }

// Little-endian, as TGA and DDS headers store numbers: 0x1234 is written as 0x34 then 0x12.
void Put16(Bytes& b, size_t at, unsigned v) { b[at] = (UByte)v; b[at + 1] = (UByte)(v >> 8); }
void Put32(Bytes& b, size_t at, UInt32 v) { for (int i = 0; i < 4; ++i) b[at + i] = (UByte)(v >> (8 * i)); }

// TGA with rows given in file order; pixels in file byte order (BGR[A] or indices).
Bytes Tga(unsigned type, unsigned mapType, unsigned depth, unsigned w, unsigned h, bool topDown,
          const Bytes& pixels, const Bytes& map = {}, unsigned mapBits = 0, unsigned idLength = 0)
{
    // The 18-byte TGA header: id length, colour map type, image type, map length at 5, entry bits
    // at 7, width and height at 12 and 14, pixel depth at 16 and the descriptor byte at 17, whose
    // bit 0x20 marks top-down rows.
    Bytes b(18, 0);
    b[0] = (UByte)idLength;
    b[1] = (UByte)mapType;
    b[2] = (UByte)type;
    // The map length counts entries, not bytes: 9 bytes of 24-bit entries give 3.
    Put16(b, 5, mapBits ? (unsigned)(map.size() / (mapBits / 8)) : 0);
    b[7] = (UByte)mapBits;
    Put16(b, 12, w);
    Put16(b, 14, h);
    b[16] = (UByte)depth;
    b[17] = topDown ? 0x20 : 0;
    // The id field, colour map and pixels follow the header in that order.
    b.insert(b.end(), idLength, 'I');
    b.insert(b.end(), map.begin(), map.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

TEST(GImageBase, PitchesAndLevelSizes)
{
    // 3 RGB pixels take 9 bytes, padded to a 12-byte pitch; two such rows give 24.
    EXPECT_EQ(12u, GImageBase::GetPitch(GImageBase::Image_RGB_888, 3));
    EXPECT_EQ(24u, GImageBase::GetMipMapLevelSize(GImageBase::Image_RGB_888, 3, 2));
    // DXT1 5x5 needs 2x2 blocks of 8 bytes (32); DXT5 1x1 still needs one 16-byte block.
    EXPECT_EQ(32u, GImageBase::GetMipMapLevelSize(GImageBase::Image_DXT1, 5, 5));
    EXPECT_EQ(16u, GImageBase::GetMipMapLevelSize(GImageBase::Image_DXT5, 1, 1));
    // Block-compressed formats report no row pitch.
    EXPECT_EQ(0u, GImageBase::GetPitch(GImageBase::Image_DXT3, 64));
    EXPECT_GT(GImageBase::GetMipMapLevelSize(GImageBase::Image_ARGB_8888, 0xFFFFFFFFu, 0xFFFFFFFFu),
              GImageBase::MaxDataSize); // saturates instead of wrapping

    GPtr<GImage> img = Adopt(GImage::CreateImage(GImageBase::Image_ARGB_8888, 8, 8));
    ASSERT_TRUE(img);
    // 8 * 8 pixels * 4 bytes = 256.
    EXPECT_EQ(256u, img->DataSize);
    img->MipMapCount = 2; // pretend the data held a second level
    UInt32 w, h, pitch;
    EXPECT_EQ(nullptr, img->GetMipMapLevelData(1, &w, &h, &pitch)) << "level 1 does not fit in 256 bytes";
    GPtr<GImage> mips = Adopt(new GImage(GImageBase::Image_ARGB_8888, 8, 8));
    // A copy of the description can point at a local buffer holding four levels without touching
    // mips' own data.
    GImageBase desc = *mips;
    // Levels 8x8, 4x4, 2x2 and 1x1 at 4 bytes per pixel: 256 + 64 + 16 + 4.
    UByte data[256 + 64 + 16 + 4] = {};
    desc.pData = data;
    desc.DataSize = sizeof(data);
    desc.MipMapCount = 4;
    EXPECT_EQ(data + 256, desc.GetMipMapLevelData(1, &w, &h, &pitch));
    EXPECT_EQ(4u, w);
    EXPECT_EQ(4u, h);
    EXPECT_EQ(16u, pitch);
    // Level 3 starts after 256 + 64 + 16 = 336 bytes.
    EXPECT_EQ(data + 256 + 64 + 16, desc.GetMipMapLevelData(3, &w, &h));
    EXPECT_EQ(1u, w);
    EXPECT_EQ(nullptr, desc.GetMipMapLevelData(4, &w, &h)) << "level index equal to the count";
    // desc is dropped pointing at nothing rather than at the stack array.
    desc.pData = nullptr;

    EXPECT_EQ(nullptr, GImage::CreateImage(GImageBase::Image_RGB_888, 0, 5));
    // 60000 * 60000 * 4 bytes is about 14.4e9, past the data size cap.
    EXPECT_EQ(nullptr, GImage::CreateImage(GImageBase::Image_ARGB_8888, 60000, 60000)) << "beyond the size cap";
}

TEST(GImageBase, SetPixelRGBAByFormat)
{
    GPtr<GImage> rgba = Adopt(GImage::CreateImage(GImageBase::Image_ARGB_8888, 2, 2));
    // The value's low byte lands first in memory: 0x44332211 is stored as 11 22 33 44.
    rgba->SetPixelRGBA(1, 1, 0x44332211u);
    rgba->SetPixelRGBA(2, 0, 0xFFFFFFFFu); // outside: ignored
    // Pixel (1, 1) begins 4 bytes into row 1.
    const UByte* p = rgba->GetScanline(1) + 4;
    EXPECT_EQ((Bytes{0x11, 0x22, 0x33, 0x44}), Bytes(p, p + 4));
    GPtr<GImage> a8 = Adopt(GImage::CreateImage(GImageBase::Image_A_8, 2, 2));
    // An alpha-only image keeps just the top byte, 0x80.
    a8->SetPixelRGBA(0, 0, 0x80000001u);
    EXPECT_EQ(0x80, a8->pData[0]);
    // The copy gets its own pixel buffer with the same contents.
    GPtr<GImage> copy = Adopt(new GImage(*a8));
    EXPECT_NE(a8->pData, copy->pData);
    EXPECT_EQ(0x80, copy->pData[0]);
}

TEST(GImageTga, RowOrdersAndDepths)
{
    // 2 x 2; file rows: row0 = pixels A B, row1 = C D (BGR or BGRA in the file).
    Bytes bgra = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Bytes bgr = {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15};
    // Bottom-up files put file row 1 (C D) first, so row 0 there starts with C reversed from BGR
    // to RGB: 11, 10, 9. For 24 bits read as ARGB the alpha is 255, and 32 bits read as RGB drops
    // it. A_8 takes the alpha from 32 bits and the mean of the three colours from 24 bits, e.g. (1
    // + 2 + 3) / 3 = 2.
    struct Case { unsigned Depth; bool TopDown; GImageBase::ImageFormat Wanted; GImageBase::ImageFormat Format; Bytes Row0; } cases[] = {
        {32, false, GImageBase::Image_None, GImageBase::Image_ARGB_8888, {11, 10, 9, 12, 15, 14, 13, 16}},
        {32, true, GImageBase::Image_None, GImageBase::Image_ARGB_8888, {3, 2, 1, 4, 7, 6, 5, 8}},
        {24, false, GImageBase::Image_None, GImageBase::Image_RGB_888, {11, 10, 9, 15, 14, 13}},
        {24, true, GImageBase::Image_ARGB_8888, GImageBase::Image_ARGB_8888, {3, 2, 1, 255, 7, 6, 5, 255}},
        {32, true, GImageBase::Image_RGB_888, GImageBase::Image_RGB_888, {3, 2, 1, 7, 6, 5}},
        {32, true, GImageBase::Image_A_8, GImageBase::Image_A_8, {4, 8}},
        {24, true, GImageBase::Image_A_8, GImageBase::Image_A_8, {2, 6}},
    };
    for (const Case& c : cases) {
        // An id field of 3 bytes is given so the reader must skip it to find the pixels.
        GPtr<GFile> f = FileOver(Tga(2, 0, c.Depth, 2, 2, c.TopDown, c.Depth == 32 ? bgra : bgr, {}, 0, 3));
        GPtr<GImage> img = Adopt(GImage::ReadTga(f, c.Wanted));
        ASSERT_TRUE(img) << c.Depth << " " << c.TopDown;
        EXPECT_EQ(c.Format, img->Format);
        const UByte* row = img->GetScanline(0);
        EXPECT_EQ(c.Row0, Bytes(row, row + c.Row0.size())) << c.Depth << " " << c.TopDown << " " << c.Wanted;
    }
}

TEST(GImageTga, ColourMappedImages)
{
    Bytes map24 = {0, 0, 255, 0, 255, 0, 30, 60, 90};           // BGR: red, green, (90,60,30)
    Bytes map32 = {0, 0, 255, 128, 255, 0, 0, 64};               // BGRA: red/128, blue/64
    Bytes indices = {0, 1, 2, 7};                                // 7 lies beyond the map
    GPtr<GImage> rgb = Adopt(GImage::ReadTga(FileOver(Tga(1, 1, 8, 2, 2, true, indices, map24, 24))));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(GImageBase::Image_RGB_888, rgb->Format);
    EXPECT_EQ((Bytes{255, 0, 0, 0, 255, 0}), Bytes(rgb->GetScanline(0), rgb->GetScanline(0) + 6));
    // Index 7 has no map entry and reads as black.
    EXPECT_EQ((Bytes{90, 60, 30, 0, 0, 0}), Bytes(rgb->GetScanline(1), rgb->GetScanline(1) + 6));

    GPtr<GImage> grey = Adopt(GImage::ReadTga(FileOver(Tga(1, 1, 8, 2, 2, true, indices, map24, 24)), GImageBase::Image_A_8));
    ASSERT_TRUE(grey);
    // The grey value is the mean of the entry's colours: (255 + 0 + 0) / 3 = 85 and (90 + 60 + 30)
    // / 3 = 60.
    EXPECT_EQ(85, grey->pData[0]);
    EXPECT_EQ(60, grey->GetScanline(1)[0]);

    GPtr<GImage> rgba = Adopt(GImage::ReadTga(FileOver(Tga(1, 1, 8, 2, 1, true, {1, 0}, map32, 32))));
    ASSERT_TRUE(rgba);
    EXPECT_EQ(GImageBase::Image_ARGB_8888, rgba->Format);
    // Indices 1 then 0 give blue with alpha 64, then red with alpha 128.
    EXPECT_EQ((Bytes{0, 0, 255, 64, 255, 0, 0, 128}), Bytes(rgba->pData, rgba->pData + 8));

    GPtr<GImage> alpha = Adopt(GImage::ReadTga(FileOver(Tga(1, 1, 8, 2, 1, true, {1, 0}, map32, 32)), GImageBase::Image_A_8));
    ASSERT_TRUE(alpha);
    // A_8 from a 32-bit map takes each entry's alpha.
    EXPECT_EQ((Bytes{64, 128}), Bytes(alpha->pData, alpha->pData + 2));

    GPtr<GImage> indexed = Adopt(GImage::ReadTga(FileOver(Tga(1, 1, 8, 2, 1, true, {1, 0}, map32, 32)), GImageBase::Image_P_8));
    ASSERT_TRUE(indexed);
    EXPECT_EQ(GImageBase::Image_P_8, indexed->Format);
    ASSERT_EQ(2u, indexed->ColorMap.GetSize());
    // Entries are packed the way SetPixelRGBA takes its value: alpha 0x40 in the top byte, then
    // blue 0xFF, with red in the low byte.
    EXPECT_EQ(0x40FF0000u, indexed->ColorMap[1]);
}

TEST(GImageTga, RefusedFiles)
{
    Bytes px(2 * 2 * 4, 0);
    // 300 entries are more than 8-bit indices can address.
    Bytes map(3 * 300, 0);
    struct Case { const char* Why; Bytes File; } cases[] = {
        {"RLE true colour", Tga(10, 0, 32, 2, 2, true, px)},
        {"RLE colour-mapped", Tga(9, 1, 8, 2, 2, true, px, Bytes(6, 0), 24)},
        {"grey", Tga(3, 0, 8, 2, 2, true, px)},
        {"16-bit", Tga(2, 0, 16, 2, 2, true, px)},
        {"8-bit true colour", Tga(2, 0, 8, 2, 2, true, px)},
        {"map too long", Tga(1, 1, 8, 2, 2, true, px, map, 24)},
        {"short rows", Tga(2, 0, 32, 2, 2, true, Bytes(12, 0))},
        {"zero width", Tga(2, 0, 32, 0, 2, true, px)},
        {"short header", Bytes(10, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nullptr, Adopt(GImage::ReadTga(FileOver(c.File))).GetPtr()) << c.Why;
    EXPECT_EQ(nullptr, GImage::ReadTga(nullptr));
    EXPECT_EQ(nullptr, Adopt(GImage::ReadTga(FileOver(Tga(2, 0, 32, 2, 2, true, px)), GImageBase::Image_DXT1)).GetPtr());
    // True-colour pixels have no colour map to index.
    for (unsigned depth : {24u, 32u})
        EXPECT_EQ(nullptr, Adopt(GImage::ReadTga(FileOver(Tga(2, 0, depth, 2, 2, true, Bytes(2 * 2 * depth / 8, 0))),
                                                 GImageBase::Image_P_8)).GetPtr()) << depth;
}

Bytes Dds(UInt32 flags, UInt32 w, UInt32 h, UInt32 levels, UInt32 pfFlags, const char* fourCC, UInt32 bits,
          UInt32 rm, UInt32 gm, UInt32 bm, UInt32 am, const Bytes& data)
{
    // The 128-byte DDS header: size 124 at 4, flags at 8, height and width at 12 and 16, pitch at
    // 20 (written by tests as needed), mip count at 28, pixel format size at 76, its flags at 80,
    // FourCC at 84, bit count at 88 and the red, green, blue and alpha masks at 92 to 104.
    Bytes b(128 + data.size(), 0);
    std::memcpy(b.data(), "DDS ", 4);
    Put32(b, 4, 124);
    Put32(b, 8, flags);
    Put32(b, 12, h);
    Put32(b, 16, w);
    Put32(b, 28, levels);
    Put32(b, 76, 32);
    Put32(b, 80, pfFlags);
    if (fourCC)
        std::memcpy(b.data() + 84, fourCC, 4);
    Put32(b, 88, bits);
    Put32(b, 92, rm);
    Put32(b, 96, gm);
    Put32(b, 100, bm);
    Put32(b, 104, am);
    std::copy(data.begin(), data.end(), b.begin() + 128);
    return b;
}

// The standard DDS header flags for height, width and pixel format; 0x8 adds a pitch and 0x20000 a
// mip count.
const UInt32 kSizes = 0x2 | 0x4 | 0x1000;

TEST(GImageDds, FormatsAndChannelMasks)
{
    // 2 x 1, 32 bits, masks ARGB: little-endian values 0xAARRGGBB.
    Bytes px = {0x33, 0x22, 0x11, 0x44, 0xCC, 0xBB, 0xAA, 0xDD};
    // Pixel format flags 0x40 (RGB) and 0x1 (alpha). With red in bits 16 to 23, file bytes 33 22
    // 11 44 come out as R, G, B, A = 11 22 33 44.
    GPtr<GImage> img = Adopt(GImage::ReadDDS(FileOver(Dds(kSizes, 2, 1, 0, 0x40 | 0x1, nullptr, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, px))));
    ASSERT_TRUE(img);
    EXPECT_EQ(GImageBase::Image_ARGB_8888, img->Format);
    EXPECT_EQ((Bytes{0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD}), Bytes(img->pData, img->pData + 8));

    // Without the alpha flag the reader fills alpha with 255.
    GPtr<GImage> noAlpha = Adopt(GImage::ReadDDS(FileOver(Dds(kSizes, 2, 1, 0, 0x40, nullptr, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, px))));
    ASSERT_TRUE(noAlpha);
    EXPECT_EQ(255, noAlpha->pData[3]);

    // DXT1 8 x 8 with 4 levels: 32 + 8 + 8 + 8 bytes.
    GPtr<GImage> dxt = Adopt(GImage::ReadDDS(FileOver(Dds(kSizes | 0x20000, 8, 8, 4, 0x4, "DXT1", 0, 0, 0, 0, 0, Bytes(56, 0x77)))));
    ASSERT_TRUE(dxt);
    EXPECT_EQ(GImageBase::Image_DXT1, dxt->Format);
    EXPECT_EQ(4u, dxt->MipMapCount);
    UInt32 w, h;
    EXPECT_EQ(dxt->pData + 48, dxt->GetMipMapLevelData(3, &w, &h));
    EXPECT_EQ(nullptr, dxt->GetMipMapLevelData(4, &w, &h));

    // Pixel format flag 0x2 with an 8-bit alpha mask gives an alpha-only image.
    GPtr<GImage> alpha = Adopt(GImage::ReadDDS(FileOver(Dds(kSizes, 4, 2, 0, 0x2, nullptr, 8, 0, 0, 0, 0xFF, Bytes(8, 9)))));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(GImageBase::Image_A_8, alpha->Format);
}

TEST(GImageDds, RowsAsTheHeaderLaysThemOut)
{
    // 24 bits, 5 x 2, masks RGB: tight rows of 15 bytes, with and without
    // the header's pitch, and rows padded to 16 bytes by the header's pitch.
    auto rows = [](UInt32 pitch) {
        // Bytes past each row's 15 pixel bytes hold filler that must not reach the image.
        Bytes px(size_t(pitch) * 2, 0xEE);
        for (UInt32 y = 0; y < 2; ++y)
            for (UInt32 x = 0; x < 5; ++x) {
                UByte* p = &px[y * pitch + x * 3];
                p[0] = UByte(10 * x), p[1] = UByte(100 + y), p[2] = 200;  // blue, green, red
            }
        return px;
    };
    struct Case { const char* Why; UInt32 Flags, HeaderPitch, Pitch; } cases[] = {
        {"tight rows, no pitch in the header", kSizes, 0, 15},
        {"tight rows, the header's pitch", kSizes | 0x8, 15, 15},
        {"padded rows, the header's pitch", kSizes | 0x8, 16, 16},
    };
    for (const Case& c : cases) {
        Bytes file = Dds(c.Flags, 5, 2, 0, 0x40, nullptr, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, rows(c.Pitch));
        // Offset 20 holds the pitch; in the first case it is 0 and the flag is absent, so rows are
        // taken as tight.
        Put32(file, 20, c.HeaderPitch);
        GPtr<GImage> img = Adopt(GImage::ReadDDS(FileOver(file)));
        ASSERT_TRUE(img) << c.Why;
        EXPECT_EQ(GImageBase::Image_RGB_888, img->Format) << c.Why;
        // The image keeps the file's row stride, 15 or 16.
        EXPECT_EQ(c.Pitch, img->Pitch) << c.Why;
        for (UInt32 y = 0; y < 2; ++y)
            for (UInt32 x = 0; x < 5; ++x) {
                const UByte* p = img->GetScanline(y) + x * 3;
                EXPECT_EQ((Bytes{200, UByte(100 + y), UByte(10 * x)}), Bytes(p, p + 3)) << c.Why << " " << x << "," << y;
            }
    }
    // Rows shorter than their pixels are refused.
    Bytes file = Dds(kSizes | 0x8, 5, 2, 0, 0x40, nullptr, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, Bytes(30, 0));
    // A pitch of 14 is below the 5 * 3 bytes each row needs.
    Put32(file, 20, 14);
    EXPECT_EQ(nullptr, Adopt(GImage::ReadDDS(FileOver(file))).GetPtr());
}

TEST(GImageDds, RefusedFiles)
{
    // Each case trips one check: FourCC DXT2, a 16-bit format, 48 of the 56 bytes four DXT1 levels
    // need, dimensions whose size overflows, 63 of the 64 bytes a 4x4 picture at 32 bits needs, no
    // pixel format flag, a wrong magic, and a 60-byte header.
    struct Case { const char* Why; Bytes File; } cases[] = {
        {"DXT2", Dds(kSizes, 4, 4, 0, 0x4, "DXT2", 0, 0, 0, 0, 0, Bytes(16, 0))},
        {"16-bit", Dds(kSizes, 2, 2, 0, 0x40, nullptr, 16, 0, 0, 0, 0, Bytes(8, 0))},
        {"levels beyond the data", Dds(kSizes | 0x20000, 8, 8, 4, 0x4, "DXT1", 0, 0, 0, 0, 0, Bytes(48, 0))},
        {"huge sizes", Dds(kSizes, 0x40000000, 0x40000000, 0, 0x40, nullptr, 32, 0, 0, 0, 0, Bytes(64, 0))},
        {"short pixel data", Dds(kSizes, 4, 4, 0, 0x40, nullptr, 32, 0, 0, 0, 0, Bytes(63, 0))},
        {"no pixel format", Dds(0x2 | 0x4, 4, 4, 0, 0, nullptr, 0, 0, 0, 0, 0, Bytes(64, 0))},
        {"bad magic", Bytes(128, 'x')},
        {"short header", Bytes(60, 0)},
    };
    cases[6].File[0] = 'X';
    // The short header gets a correct magic, so only its length can refuse it.
    std::memcpy(cases[7].File.data(), "DDS ", 4);
    for (const Case& c : cases)
        EXPECT_EQ(nullptr, Adopt(GImage::ReadDDS(FileOver(c.File))).GetPtr()) << c.Why;
}

// Out of memory, a reader answers null as for a refused file, whichever of
// its blocks (the image, then its pixels) was refused, and keeps nothing.
TEST(GImageReaders, ARefusedAllocationFailsTheReadAndKeepsNothing)
{
    Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes dds = Dds(kSizes, 2, 1, 0, 0x40, nullptr, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, Bytes(8, 7));
    const Bytes tga = Tga(2, 0, 24, 2, 2, true, pixels);
    // Lambdas without captures convert to plain function pointers, giving both readers one
    // signature.
    struct Case { const char* Name; const Bytes* File; GImage* (*Read)(GFile*); } cases[] = {
        {"DDS", &dds, [](GFile* f) { return GImage::ReadDDS(f); }},
        {"TGA", &tga, [](GFile* f) { return GImage::ReadTga(f); }},
    };
    for (const Case& c : cases)
        for (int granted : {0, 1, -1}) {
            SCOPED_TRACE(testing::Message() << c.Name << " granted " << granted);
            GPtr<GFile> file = FileOver(*c.File);
            RefusingAllocator refusing;
            refusing.RefuseAfter(granted);
            GPtr<GImage> image = Adopt(c.Read(file));
            if (granted < 0) {
                ASSERT_TRUE(image);
                EXPECT_EQ(2u, image->Width);
                continue;
            }
            EXPECT_EQ(nullptr, image.GetPtr());
            // Exactly one allocation was refused, and every block granted before it was freed
            // again.
            EXPECT_EQ(1, refusing.Refused);
            EXPECT_TRUE(refusing.Live.empty());
        }
}

} // namespace
