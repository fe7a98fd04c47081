// Bitmap tags: lossless formats, JPEG forms, bind-time creation and the
// cost of JPEG tags in compressed movies.
#include "LoaderFixture.h"
#include "support/NullRenderer.h"

#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "tools/TextureWriters/JpegWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace qv::swf;

namespace {

// A 2 x 2 image in every lossless form, and what each decodes to (RGBA).
struct LosslessCase
{
    const char* name;
    uint16_t tag;
    uint8_t format;
    Bytes payload;
    int tableSize;
    std::vector<uint32_t> expected;  // 0xRRGGBBAA per pixel
};

std::vector<LosslessCase> LosslessCases()
{
    std::vector<LosslessCase> cases;
    // Colour-mapped, RGB table of 2 entries, rows padded to 4 bytes; the
    // index 7 lies past the table and takes its last colour.
    cases.push_back({"mapped rgb", kDefineBitsLossless, 3,
                     {10, 20, 30, 40, 50, 60, 0, 1, 0, 0, 1, 7, 0, 0}, 1,
                     {0x0A141EFF, 0x28323CFF, 0x28323CFF, 0x28323CFF}});
    cases.push_back({"mapped rgba", kDefineBitsLossless2, 3,
                     {10, 20, 30, 40, 50, 60, 70, 80, 1, 0, 0, 0, 0, 1, 0, 0}, 1,
                     {0x323C4650, 0x0A141E28, 0x0A141E28, 0x323C4650}});
    // 15-bit: 0x7C00 is full red, 0x03E0 full green; rows of 4 bytes.
    cases.push_back({"15-bit rgb", kDefineBitsLossless, 4, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x00, 0x00}, -1,
                     {0xF80000FF, 0x00F800FF, 0x0000F8FF, 0x000000FF}});
    cases.push_back({"15-bit rgba", kDefineBitsLossless2, 4, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x00, 0x00}, -1,
                     {0xF80000FF, 0x00F800FF, 0x0000F8FF, 0x000000FF}});
    cases.push_back({"32-bit rgb", kDefineBitsLossless, 5,
                     {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12}, -1,
                     {0x010203FF, 0x040506FF, 0x070809FF, 0x0A0B0CFF}});
    // Premultiplied ARGB: the fringe correction makes colour independent of alpha.
    cases.push_back({"32-bit argb", kDefineBitsLossless2, 5,
                     {255, 100, 50, 25, 128, 64, 32, 16, 255, 0, 0, 0, 255, 255, 255, 255}, -1,
                     {0x643219FF, 0x7F3F1F80, 0x000000FF, 0xFFFFFFFF}});
    return cases;
}

// JPEG data whose frame header claims another size.
Bytes WithClaimedSize(Bytes jpeg, uint16_t width, uint16_t height)
{
    for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // baseline frame header
            jpeg[i + 5] = UByte(height >> 8);
            jpeg[i + 6] = UByte(height);
            jpeg[i + 7] = UByte(width >> 8);
            jpeg[i + 8] = UByte(width);
            break;
        }
    }
    return jpeg;
}

// A real 8 x 8 JPEG whose frame header claims another size.
Bytes JpegClaimingSize(uint16_t width, uint16_t height)
{
    return WithClaimedSize(EncodeJpeg(8, 8, Bytes(8 * 8 * 3, 128)), width, height);
}

// The JPEG support, counting the images it is asked to decode.
class CountingJpegSupport : public GMvJpegSupport
{
public:
    GImage* ReadImage(GFile* file, GString* failure) override
    {
        ++Decodes;
        return GMvJpegSupport::ReadImage(file, failure);
    }
    GImage* ReadImageThroughInput(GFile* file, GString* failure) override
    {
        ++Decodes;
        return GMvJpegSupport::ReadImageThroughInput(file, failure);
    }
    GImage* ReadImageAfterTables(GFile* file, UPInt tableBytes, GString* failure) override
    {
        ++Decodes;
        return GMvJpegSupport::ReadImageAfterTables(file, tableBytes, failure);
    }
    GImage* ReadImageRGBA(GJPEGInput* input, GString* failure) override
    {
        ++Decodes;
        return GMvJpegSupport::ReadImageRGBA(input, failure);
    }
    int Decodes = 0;
};

uint32_t PixelAt(GImage* image, unsigned x, unsigned y)
{
    const UByte* p = image->GetScanline(y);
    if (image->Format == GImageBase::Image_RGB_888) {
        p += 3 * x;
        return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | 0xFF;
    }
    p += 4 * x;
    return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

}  // namespace

TEST_F(LoaderTest, LosslessBitmapsOfEveryForm)
{
    MovieWriter m = OneFrameMovie();
    auto cases = LosslessCases();
    for (size_t i = 0; i < cases.size(); ++i)
        m.Add(cases[i].tag, tags::DefineBitsLossless(uint16_t(10 + i), cases[i].format, 2, 2, cases[i].payload,
                                                     cases[i].tableSize));
    m.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load(Write("lossless.swf", m.Build()));
    ASSERT_TRUE(def) << Log->All();
    for (size_t i = 0; i < cases.size(); ++i) {
        GImage* image = ImageOf(def, int(10 + i));
        ASSERT_NE(image, nullptr) << cases[i].name;
        EXPECT_EQ(image->Format, cases[i].tag == kDefineBitsLossless ? GImageBase::Image_RGB_888
                                                                       : GImageBase::Image_ARGB_8888);
        for (unsigned p = 0; p < 4; ++p)
            EXPECT_EQ(PixelAt(image, p % 2, p / 2), cases[i].expected[p]) << cases[i].name << " pixel " << p;
    }
}

// Twenty valid 8192 x 8192 bitmaps, each within the deflate bound, took
// gigabytes: a movie's decoded bitmaps share one budget, past which a
// bitmap is refused with a message before its pixels are allocated.
TEST_F(LoaderTest, AMoviesDecodedBitmapsShareOneBudget)
{
    // One bitmap takes half the budget; the next, a row larger, is refused
    // before its data is read (its body only has to look plausible); a small
    // one after it still loads.
    const Bytes blank = ZlibCompress(Bytes(size_t(8192) * 8192 * 4, 0));
    MovieWriter m = OneFrameMovie();
    m.Add(kDefineBitsLossless2, tags::DefineBitsLosslessRaw(1, 5, 8192, 8192, blank));
    m.Add(kDefineBitsLossless2, tags::DefineBitsLosslessRaw(2, 5, 8192, 8193, Bytes(300000, 0)));
    m.Add(kDefineBitsLossless2, tags::DefineBitsLosslessRaw(3, 5, 2, 2, ZlibCompress(Bytes(16, 7))));
    m.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load(Write("budget.swf", m.Build()));
    ASSERT_TRUE(def);
    EXPECT_NE(ImageOf(def, 1), nullptr);
    EXPECT_EQ(ImageOf(def, 2), nullptr);
    EXPECT_NE(ImageOf(def, 3), nullptr);
    EXPECT_TRUE(Log->Contains("Error: GMvLoader - bitmap 2 needs 257 MiB, past the 512 MiB a movie's decoded bitmaps "
                              "may take; not loaded\n",
                              0x10))
        << Log->All();
}

// Small JPEG data claiming huge pictures was decoded before the budget
// refused it: a 147 KB movie of 64 such tags took 21 s to load. The frame
// header decides, in the pixel format of the tag (RGBA for JPEG3).
TEST_F(LoaderTest, JpegsPastTheBudgetAreRefusedFromTheirHeaders)
{
    GPtr<CountingJpegSupport> jpeg = GPtr<CountingJpegSupport>::Adopt(new CountingJpegSupport());
    Loader->SetState(GMvState::State_JpegSupport, jpeg);
    SplitJpeg split = EncodeSplitJpeg(8, 8, Bytes(8 * 8 * 3, 90));
    MovieWriter m = OneFrameMovie();
    m.Add(kJpegTables, split.tables);
    m.Add(kDefineBits, tags::DefineBits(1, WithClaimedSize(split.image, 16000, 16000)));
    m.Add(kDefineBitsJpeg2, tags::DefineBitsJpeg2(2, JpegClaimingSize(16000, 16000)));
    m.Add(kDefineBitsJpeg3, tags::DefineBitsJpeg3(3, JpegClaimingSize(12000, 12000), Bytes(16, 255)));
    m.Add(kDefineBitsJpeg2, tags::DefineBitsJpeg2(4, EncodeJpeg(8, 8, Bytes(8 * 8 * 3, 60))));
    m.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load(Write("claims.swf", m.Build()));
    ASSERT_TRUE(def) << Log->All();
    EXPECT_EQ(jpeg->Decodes, 1) << "only the JPEG within the budget is decoded";
    for (int id : {1, 2, 3})
        EXPECT_EQ(ImageOf(def, id), nullptr) << id;
    EXPECT_NE(ImageOf(def, 4), nullptr);
    for (const char* line : {"bitmap 1 needs 733 MiB", "bitmap 2 needs 733 MiB", "bitmap 3 needs 550 MiB"})
        EXPECT_TRUE(Log->Contains(std::string("Error: GMvLoader - ") + line +
                                      ", past the 512 MiB a movie's decoded bitmaps may take; not loaded\n",
                                  0x10))
            << line << "\n" << Log->All();
    EXPECT_FALSE(Log->Contains("cannot be decoded")) << Log->All();
}

// A JPEG3 was decoded into an RGB picture, then copied into an RGBA one:
// both lived at the peak, 7 bytes a pixel, and four tags of a picture just
// under the budget took 1.2 GB. It is decoded row by row into its RGBA
// picture.
TEST_F(LoaderTest, AJpeg3DecodesIntoItsRgbaPictureWithoutAWholeRgbCopy)
{
    const int side = 1024;
    MovieWriter m = OneFrameMovie();
    m.Add(kDefineBitsJpeg3, tags::DefineBitsJpeg3(1, EncodeJpeg(side, side, Bytes(size_t(side) * side * 3, 90)),
                                                  ZlibCompress(Bytes(size_t(side) * side, 255))));
    m.ShowFrame().End();
    const std::string path = Write("jpeg3.swf", m.Build());
    // The sanitizers' builds hand allocations to the C heap, which keeps no
    // statistics; the runner's peak-memory test covers the same there.
    if (!GMemory::GetAllocator()->GetStats()) GTEST_SKIP() << "this build's allocator keeps no statistics";
    const UInt64 before = GMemory::GetAllocator()->GetStats()->RequestedBytesAllocated;
    GPtr<GMvMovieDefImpl> def = Load(path);
    const UInt64 allocated = GMemory::GetAllocator()->GetStats()->RequestedBytesAllocated - before;
    ASSERT_TRUE(def) << Log->All();
    GImage* image = ImageOf(def, 1);
    ASSERT_NE(image, nullptr) << Log->All();
    EXPECT_EQ(image->Format, GImageBase::Image_ARGB_8888);
    EXPECT_EQ(PixelAt(image, side - 1, side - 1) & 0xFF, 0xFFu);
    const UInt64 rgba = UInt64(side) * side * 4;
    EXPECT_LT(allocated, rgba + rgba / 4) << "an RGB copy of 3 MiB beside the RGBA picture";
}

// The fringe correction of pictures with alpha reads each pixel's
// neighbours as they were before the correction; it once copied the whole
// picture for that (doubling a JPEG3's memory at its peak), and now keeps
// three rows. Checked against the whole-copy form on a small picture.
TEST(AlphaFringeCorrection, ReadsTheNeighboursAsTheyWereBeforeTheCorrection)
{
    const UInt32 w = 7, h = 5;
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_ARGB_8888, w, h));
    ASSERT_TRUE(image && image->pData);
    const UByte alphas[] = {0, 8, 15, 16, 200, 255, 3};
    for (UInt32 y = 0; y < h; ++y)
        for (UInt32 x = 0; x < w; ++x) {
            UByte* p = image->GetScanline(y) + 4 * x;
            for (int c = 0; c < 3; ++c)
                p[c] = UByte((x * 37 + y * 91 + c * 53) & 0xFF);
            p[3] = alphas[(x * 3 + y * 5) % 7];
        }
    // The whole-copy form: every pixel of alpha 15 or less takes the
    // alpha-weighted mean of its 3 x 3 neighbours in the original.
    const UPInt cw = w + 2;
    std::vector<UByte> copy(cw * (h + 2) * 4, 0);
    for (UInt32 y = 0; y < h; ++y)
        std::memcpy(&copy[((y + 1) * cw + 1) * 4], image->GetScanline(y), w * 4);
    std::vector<UByte> expected(copy);
    for (UInt32 y = 0; y < h; ++y)
        for (UInt32 x = 0; x < w; ++x) {
            UByte* p = &expected[((y + 1) * cw + x + 1) * 4];
            const unsigned a = p[3];
            if (a > 15) {
                for (int c = 0; c < 3; ++c)
                    p[c] = UByte(((65280u / a) * (p[c] < a ? p[c] : a)) >> 8);
                continue;
            }
            unsigned sum[3] = {0, 0, 0}, alphaSum = 0;
            for (UInt32 dy = 0; dy < 3; ++dy)
                for (UInt32 dx = 0; dx < 3; ++dx) {
                    const UByte* q = &copy[((y + dy) * cw + x + dx) * 4];
                    alphaSum += q[3];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += q[c];
                }
            for (int c = 0; alphaSum && c < 3; ++c)
                p[c] = UByte(std::min(255u, sum[c] * 256 / alphaSum));
        }
    GMv_AlphaFringeCorrection(image);
    for (UInt32 y = 0; y < h; ++y)
        EXPECT_EQ(std::memcmp(image->GetScanline(y), &expected[((y + 1) * cw + 1) * 4], w * 4), 0) << "row " << y;
}

TEST_F(LoaderTest, ShortOrImplausibleLosslessDataIsHandled)
{
    MovieWriter m = OneFrameMovie();
    // Two of four pixels arrive: the rest stay zero.
    Bytes half = ZlibCompress({0, 9, 9, 9, 0, 8, 8, 8});
    m.Add(kDefineBitsLossless, tags::DefineBitsLosslessRaw(1, 5, 2, 2, half));
    // A huge bitmap from a few bytes is refused before its pixels exist.
    m.Add(kDefineBitsLossless2, tags::DefineBitsLosslessRaw(2, 5, 60000, 60000, ZlibCompress({1, 2, 3})));
    // Broken zlib data.
    m.Add(kDefineBitsLossless, tags::DefineBitsLosslessRaw(3, 5, 1, 1, {0x12, 0x34, 0x56}));
    // An unknown format has no layout to decode: nothing is allocated for it.
    m.Add(kDefineBitsLossless2, tags::DefineBitsLosslessRaw(4, 7, 8000, 8000, {0}));
    // JPEG headers claiming far more blocks than their data holds.
    Bytes huge = JpegClaimingSize(8000, 8000);
    m.Add(kDefineBitsJpeg2, tags::DefineBitsJpeg2(5, huge));
    m.Add(kDefineBitsJpeg3, tags::DefineBitsJpeg3(6, huge, Bytes(16, 255)));
    m.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load(Write("short.swf", m.Build()));
    ASSERT_TRUE(def);
    GImage* partial = ImageOf(def, 1);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(PixelAt(partial, 1, 0), 0x080808FFu);
    EXPECT_EQ(PixelAt(partial, 0, 1), 0x000000FFu);
    EXPECT_EQ(ImageOf(def, 2), nullptr);
    GMvResourceHandle h;  // the id is known; binding found no picture for it
    EXPECT_TRUE(def->GetDataDef()->GetLoadTaskData()->GetResourceHandle(&h, 2));
    EXPECT_TRUE(Log->Contains("cannot come from", 0x10));
    EXPECT_NE(ImageOf(def, 3), nullptr);
    EXPECT_EQ(ImageOf(def, 4), nullptr);
    EXPECT_TRUE(Log->Contains("Error: GMvLoader - bitmap 4 has the unknown format 7; not loaded\n", 0x10));
    EXPECT_EQ(ImageOf(def, 5), nullptr);
    EXPECT_EQ(ImageOf(def, 6), nullptr);
    for (int id : {5, 6})
        EXPECT_TRUE(Log->Contains("Error: GMvLoader - the JPEG data of bitmap " + std::to_string(id) +
                                  " cannot be decoded: its JPEG header claims 8000 x 8000 pixels, which take ",
                                  0x10)) << Log->All();
    EXPECT_TRUE(Log->Contains(" bytes of the file; the bitmap stays empty\n", 0x10)) << Log->All();
}

// An 8192 x 8192 progressive grey picture whose last refining scan is
// given 1,000 times again (460 KB) took 80 s to load, nothing said: its
// scans walk every block, data or not. Its bitmaps are refused once the
// walks pass what the JPEG's bytes pay for, and said; the picture as
// written loads.
TEST_F(LoaderTest, JpegScansPastWhatTheirBytesPayForAreRefusedAndSaid)
{
    const std::string again = qv::tools::refinedAgainJpeg(8192, 1000);
    const std::string written = qv::tools::refinedAgainJpeg(512, 0);
    MovieWriter m = OneFrameMovie();
    m.Add(kDefineBitsJpeg2, tags::DefineBitsJpeg2(1, Bytes(again.begin(), again.end())));
    m.Add(kDefineBitsJpeg3, tags::DefineBitsJpeg3(2, Bytes(again.begin(), again.end()), Bytes(16, 255)));
    m.Add(kDefineBitsJpeg2, tags::DefineBitsJpeg2(3, Bytes(written.begin(), written.end())));
    m.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load(Write("scans.swf", m.Build()));
    ASSERT_TRUE(def) << Log->All();
    for (int id : {1, 2}) {
        EXPECT_EQ(ImageOf(def, id), nullptr) << id;
        const std::string line = "Error: GMvLoader - the JPEG data of bitmap " + std::to_string(id) +
                                 " cannot be decoded: its scans walk its blocks ";
        EXPECT_TRUE(Log->Contains(line, 0x10)) << line << "\n" << Log->All();
    }
    EXPECT_TRUE(Log->Contains(" its " + std::to_string(again.size()) + " bytes pay for; the bitmap stays empty\n", 0x10))
        << Log->All();
    ASSERT_NE(ImageOf(def, 3), nullptr);
    EXPECT_EQ(ImageOf(def, 3)->Width, 512u);
}

// A DefineBits picture is decoded joined to the movie's JPEG tables, which
// every such picture shares: their bytes paid for each picture's scans
// again, and a movie of 655 KB of tables and ten pictures of 640 bytes
// took 14 s. A picture's scans are held to its own bytes.
TEST_F(LoaderTest, TheSharedJpegTablesPayForNoPicturesScans)
{
    const std::string padded = "\xFF\xD8" + qv::tools::jpegSegment(0xFE, std::string(65533, '\0')) + "\xFF\xD9";
    // 16,384 blocks a scan: 101 scans walk more than the picture's own
    // 3,164 bytes pay for (1,048,576 + 128 a byte), and less than they
    // and the tables' 65,539 pay for.
    const std::string picture = qv::tools::dcRefiningScansJpeg(1024, 1024, 100);
    MovieWriter m = OneFrameMovie();
    m.Add(kJpegTables, Bytes(padded.begin(), padded.end()));
    for (int id : {1, 2})
        m.Add(kDefineBits, tags::DefineBits(UInt16(id), Bytes(picture.begin(), picture.end())));
    m.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load(Write("tables.swf", m.Build()));
    ASSERT_TRUE(def) << Log->All();
    // Its own bytes: the joined stream past the tables (the picture's start
    // marker left out); refused at the first scan past them.
    const std::size_t own = picture.size() - 2, allowed = 1048576 + 128 * own;
    for (int id : {1, 2}) {
        EXPECT_EQ(ImageOf(def, id), nullptr) << id;
        const std::string line = "Error: GMvLoader - the JPEG data of bitmap " + std::to_string(id) +
                                 " cannot be decoded: its scans walk its blocks " +
                                 std::to_string((allowed / 16384 + 1) * 16384) + " times, more than the " +
                                 std::to_string(allowed) + " its " + std::to_string(own) +
                                 " bytes pay for; the bitmap stays empty\n";
        EXPECT_TRUE(Log->Contains(line, 0x10)) << line << "\n" << Log->All();
    }
}

TEST_F(LoaderTest, JpegBitmapsOfEveryForm)
{
    Bytes rgb(8 * 4 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200;
        rgb[i + 1] = 100;
        rgb[i + 2] = 50;
    }
    SplitJpeg split = EncodeSplitJpeg(8, 4, rgb);
    Bytes alpha(8 * 4, 255);
    alpha[0] = 128;
    for (Signature sig : {Signature::Fws, Signature::Cws}) {
        MovieWriter m(sig, 8);
        m.SetFrameCount(1);
        m.Add(kJpegTables, split.tables);
        m.Add(kDefineBits, tags::DefineBits(1, split.image));
        m.Add(kDefineBitsJpeg2, tags::DefineBitsJpeg2(2, EncodeJpeg(8, 4, rgb)));
        m.Add(kDefineBitsJpeg3, tags::DefineBitsJpeg3(3, EncodeJpeg(8, 4, rgb), alpha));
        m.Add(kDefineBitsJpeg3, tags::DefineBitsJpeg3(4, {0xFF, 0xD8, 1, 2, 3}, alpha));  // not a JPEG
        m.ShowFrame().End();
        GPtr<GMvMovieDefImpl> def = Load(Write(sig == Signature::Fws ? "jpeg.swf" : "jpegc.swf", m.Build()));
        ASSERT_TRUE(def) << Log->All();
        for (int id : {1, 2, 3}) {
            GImage* image = ImageOf(def, id);
            ASSERT_NE(image, nullptr) << id;
            EXPECT_EQ(image->Width, 8u);
            EXPECT_EQ(image->Height, 4u);
            uint32_t px = PixelAt(image, 3, 2);
            EXPECT_NEAR(int(px >> 24), 200, 6) << id;
            EXPECT_NEAR(int((px >> 16) & 0xFF), 100, 6) << id;
        }
        EXPECT_EQ(ImageOf(def, 3)->Format, GImageBase::Image_ARGB_8888);
        EXPECT_EQ(PixelAt(ImageOf(def, 3), 0, 0) & 0xFF, 128u);
        EXPECT_EQ(PixelAt(ImageOf(def, 3), 1, 0) & 0xFF, 255u);
        EXPECT_EQ(ImageOf(def, 4), nullptr);  // no alpha given to an image that failed
        EXPECT_TRUE(Log->Contains("the JPEG data of bitmap 4 cannot be decoded")) << Log->All();
        EXPECT_FALSE(Log->Contains("the JPEG data of bitmap 3")) << Log->All();
    }
}

TEST_F(LoaderTest, WithoutSupportStatesBitmapsAreLoggedAndEmpty)
{
    Loader->SetState(GMvState::State_JpegSupport, nullptr);
    Loader->SetState(GMvState::State_ZlibSupport, nullptr);
    MovieWriter m = OneFrameMovie();
    m.Add(kDefineBitsJpeg2, tags::DefineBitsJpeg2(1, {0xFF, 0xD8}));
    m.Add(kDefineBitsLossless, tags::DefineBitsLossless(2, 5, 1, 1, {0, 1, 2, 3}));
    m.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load(Write("nosupport.swf", m.Build()));
    ASSERT_TRUE(def);
    EXPECT_TRUE(Log->Contains("Error: Jpeg system is not installed - can't load jpeg image data\n", 0x10));
    EXPECT_TRUE(Log->Contains("Error: GMvZlibState is not set - can't load zipped image data\n", 0x10));
    EXPECT_EQ(ImageOf(def, 1), nullptr);
    EXPECT_EQ(ImageOf(def, 2), nullptr);
    GMvResourceHandle h;
    EXPECT_TRUE(def->GetDataDef()->GetLoadTaskData()->GetResourceHandle(&h, 2));
}

TEST_F(LoaderTest, KeepBindDataCreatesImagesAtBinding)
{
    // A creator that makes images (not one that only keeps data) and counts.
    struct CountingCreator : GMvImageCreator
    {
        CountingCreator() : GMvImageCreator(false) {}
        GImageInfoBaseImpl* CreateImage(const GMvImageCreateInfo& info) override
        {
            ++Calls;
            return new GImageInfo(info.pImage);
        }
        int Calls = 0;
    };
    GPtr<CountingCreator> creator = GPtr<CountingCreator>::Adopt(new CountingCreator());
    Loader->SetState(GMvState::State_ImageCreator, creator);
    MovieWriter m = OneFrameMovie();
    m.SetFrameCount(2);
    m.Add(kDefineBitsLossless, tags::DefineBitsLossless(1, 5, 1, 1, {0, 1, 2, 3})).ShowFrame();
    m.Add(kDefineBitsLossless, tags::DefineBitsLossless(2, 5, 1, 1, {0, 4, 5, 6})).ShowFrame().End();
    std::string path = Write("bind.swf", m.Build());

    GPtr<GMvMovieDefImpl> atLoad = Load(path);
    ASSERT_TRUE(atLoad);
    EXPECT_EQ(creator->Calls, 2);
    GMvResourceHandle h;
    ASSERT_TRUE(atLoad->GetDataDef()->GetLoadTaskData()->GetResourceHandle(&h, 1));
    EXPECT_FALSE(h.IsIndex());

    GPtr<GMvMovieDefImpl> atBind = Load(path, GMvLoader::LoadWaitCompletion | GMvLoader::LoadKeepBindData);
    ASSERT_TRUE(atBind);
    EXPECT_NE(atBind.GetPtr(), atLoad.GetPtr());  // the creator is not in this file key
    EXPECT_EQ(creator->Calls, 4);
    ASSERT_TRUE(atBind->GetDataDef()->GetLoadTaskData()->GetResourceHandle(&h, 2));
    EXPECT_TRUE(h.IsIndex());
    ASSERT_NE(ImageOf(atBind, 2), nullptr);
    EXPECT_EQ(PixelAt(ImageOf(atBind, 2), 0, 0), 0x040506FFu);
}

// Counts the bytes read from the movie file itself.
class ReadCountingOpener : public GMvFileOpener
{
public:
    class CountingFile : public GDelegatedFile
    {
    public:
        CountingFile(GFile* inner, std::atomic<long>* counter) : GDelegatedFile(inner), Counter(counter) {}
        int Read(UByte* buffer, int count) override
        {
            int got = GDelegatedFile::Read(buffer, count);
            if (got > 0)
                *Counter += got;
            return got;
        }
        std::atomic<long>* Counter;
    };
    GFile* OpenFileEx(const char* url, GMvLog*) override
    {
        GPtr<GFile> inner = GPtr<GFile>::Adopt(GMvFileOpener::OpenFile(url));
        return inner ? new CountingFile(inner, &BytesRead) : nullptr;
    }
    std::atomic<long> BytesRead{0};
};

TEST_F(LoaderTest, JpegTagsInCompressedMoviesDoNotRestartInflation)
{
    GPtr<ReadCountingOpener> opener = GPtr<ReadCountingOpener>::Adopt(new ReadCountingOpener());
    Loader->SetState(GMvState::State_FileOpener, opener);
    Bytes noise(64 * 64 * 3);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<UByte>((i * 2654435761u) >> 13);
    Bytes jpeg = EncodeJpeg(64, 64, noise, 95);
    MovieWriter m(Signature::Cws, 8);
    m.SetFrameCount(1);
    for (uint16_t id = 1; id <= 40; ++id)
        m.Add(kDefineBitsJpeg2, tags::DefineBitsJpeg2(id, jpeg));
    m.ShowFrame().End();
    Bytes file = m.Build();
    GPtr<GMvMovieDefImpl> def = Load(Write("many.swf", file));
    ASSERT_TRUE(def);
    EXPECT_NE(ImageOf(def, 40), nullptr);
    // Each byte of the file is read about once, not once per JPEG tag.
    EXPECT_LT(opener->BytesRead.load(), long(file.size()) * 2 + 16384);
}

namespace {

class FakeTexture : public qvtest::NullTexture
{
public:
    bool InitDynamicTexture(int, int, int, int, int, int) override { return false; }
    bool InitTexture(GImageBase* image, int, int) override
    {
        Initialised = image != nullptr;
        return Succeed;
    }
    bool InitTextureFromFile(const char*, int, int) override { return false; }
    void Update(int, int, const UpdateRect*, const GImageBase*) override {}
    GRenderer* GetRenderer() const override { return nullptr; }
    bool IsDataValid() const override { return Initialised; }
    UPInt GetUserData() const override { return 0; }
    void SetUserData(UPInt) override {}
    void AddChangeHandler(ChangeHandler*) override {}
    void RemoveChangeHandler(ChangeHandler*) override {}
    bool Initialised = false;
    bool Succeed = true;
};

class FakeRenderer : public qvtest::NullRenderer
{
public:
    GTexture* CreateTexture() override
    {
        ++Created;
        auto* t = new FakeTexture();
        t->Succeed = TexturesWork;
        return t;
    }
    int Created = 0;
    bool TexturesWork = true;
};

}  // namespace

TEST(GMvImageCreatorTest, RendererRulesDecideWhenTexturesAreMade)
{
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_RGB_888, 4, 4));
    GPtr<FakeRenderer> renderer = GPtr<FakeRenderer>::Adopt(new FakeRenderer());
    GMvImageCreator creator(false);
    GMvImageCreateInfo info;
    info.Type = GMvImageCreateInfo::Input_Image;
    info.pImage = image;

    EXPECT_EQ(creator.CreateImage(info), nullptr);  // no render configuration
    struct Case { UInt32 flags; bool threaded; bool textures; int created; bool keepsImage; bool ok; } cases[] = {
        {0, false, true, 1, false, true},        // made at once
        {0x10000, false, true, 0, true, true},   // keep images: no texture while loading
        {0, true, true, 0, true, true},          // threaded: deferred to first use
        {0x100000, true, true, 1, false, true},  // allowed on the loading thread
        {0, false, false, 1, false, false},      // a texture that cannot be made
    };
    for (const auto& c : cases) {
        renderer->Created = 0;
        renderer->TexturesWork = c.textures;
        GPtr<GMvRenderConfig> rc = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(renderer, c.flags));
        info.pRenderConfig = rc;
        info.ThreadedLoading = c.threaded;
        GPtr<GImageInfoBaseImpl> out = GPtr<GImageInfoBaseImpl>::Adopt(creator.CreateImage(info));
        EXPECT_EQ(bool(out), c.ok) << c.flags;
        EXPECT_EQ(renderer->Created, c.created) << c.flags;
        if (out) {
            EXPECT_EQ(static_cast<GImageInfo*>(out.GetPtr())->GetImage() != nullptr, c.keepsImage) << c.flags;
        }
    }
}

TEST(GMvImageCreatorTest, UserImagesFallBackToThePlaceholder)
{
    GPtr<CapturingLog> log = GPtr<CapturingLog>::Adopt(new CapturingLog());
    GMvResource* res = GMvLoaderImpl::LoadUserImage("img://logo", nullptr, log);
    ASSERT_NE(res, nullptr);
    GImage* image = static_cast<GMvImageResource*>(res)->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width, 57u);
    EXPECT_EQ(image->Height, 36u);
    EXPECT_EQ(PixelAt(image, 0, 0), 0xFF00FF80u);   // "a" of the top rows
    EXPECT_EQ(PixelAt(image, 6, 6), 0x000000FFu);   // "#" of row 3, column 3
    EXPECT_EQ(PixelAt(image, 56, 35), 0x00FFFF80u); // "c" of the bottom rows
    EXPECT_TRUE(log->Contains("Could not load user image \"img://logo\" - GMvImageLoader failed or not specified\n", 0x21));
    res->Release();
}
