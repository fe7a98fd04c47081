#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GJPEG.h"
#include "Gmv/Kernel/GMemoryFile.h"
#include "Gmv/Kernel/GString.h"
#include "tools/TextureWriters/JpegWriter.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace {

typedef std::vector<UByte> Bytes;

// Encodes a w x h image whose pixel (x, y) has the given components.
Bytes Encode(int w, int h, int components, J_COLOR_SPACE space, UByte (*value)(int x, int y, int c),
             bool tablesOnly = false, bool abbreviated = false)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = (JDIMENSION)w;
    c.image_height = (JDIMENSION)h;
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    if (tablesOnly) {
        jpeg_write_tables(&c);
    } else {
        if (abbreviated)
            jpeg_suppress_tables(&c, TRUE);
        jpeg_start_compress(&c, abbreviated ? FALSE : TRUE);
        std::vector<JSAMPLE> row((size_t)w * components);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < components; ++k)
                    row[(size_t)x * components + k] = value(x, y, k);
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        jpeg_finish_compress(&c);
    }
    Bytes result(out, out + size);
    jpeg_destroy_compress(&c);
    free(out);
    return result;
}

UByte Gradient(int x, int y, int c) { return (UByte)(c == 0 ? x * 16 : c == 1 ? y * 16 : 128); }
UByte Flat(int, int, int c) { return (UByte)(c == 0 ? 200 : c == 1 ? 100 : 50); }
UByte Grey(int x, int, int) { return (UByte)(x * 16); }
// Adobe-style inverted CMYK for pure red: C=0, M=Y=K=full -> stored 255, 0, 0, 255.
UByte AdobeRed(int, int, int c) { return (UByte)(c == 0 || c == 3 ? 255 : 0); }

GPtr<GFile> FileOver(const Bytes& b) { return GPtr<GFile>::Adopt(new GMemoryFile("jpeg", b.data(), (int)b.size())); }

struct JpegFixture : public testing::Test
{
    GPtr<GJPEGSystem> System = GPtr<GJPEGSystem>::Adopt(GJPEGSystem::CreateDefaultSystem());
    GPtr<GImage> Read(const Bytes& data) { return GPtr<GImage>::Adopt(GImage::ReadJpeg(FileOver(data), System)); }
};

void ExpectNear(const UByte* p, int r, int g, int b, int tolerance = 6)
{
    EXPECT_NEAR(r, p[0], tolerance);
    EXPECT_NEAR(g, p[1], tolerance);
    EXPECT_NEAR(b, p[2], tolerance);
}

TEST_F(JpegFixture, DecodesRgbGreyAndCmykIntoRgbRows)
{
    GPtr<GImage> rgb = Read(Encode(16, 8, 3, JCS_RGB, &Flat));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(GImageBase::Image_RGB_888, rgb->Format);
    EXPECT_EQ(16u, rgb->Width);
    EXPECT_EQ(8u, rgb->Height);
    ExpectNear(rgb->GetScanline(7) + 15 * 3, 200, 100, 50);

    GPtr<GImage> grey = Read(Encode(16, 4, 1, JCS_GRAYSCALE, &Grey));
    ASSERT_TRUE(grey);
    const UByte* g = grey->GetScanline(2) + 10 * 3;
    ExpectNear(g, 160, 160, 160);

    GPtr<GImage> cmyk = Read(Encode(8, 8, 4, JCS_CMYK, &AdobeRed));
    ASSERT_TRUE(cmyk);
    ExpectNear(cmyk->GetScanline(4) + 4 * 3, 255, 0, 0, 8);
}

TEST_F(JpegFixture, EncoderRoundTrip)
{
    struct WriteFile : public GMemoryFile
    {
        WriteFile() : GMemoryFile("out", nullptr, 0) {}
        bool IsWritable() override { return true; }
        int Write(const UByte* b, int n) override { Data.insert(Data.end(), b, b + n); return n; }
        Bytes Data;
    };
    GPtr<WriteFile> out = GPtr<WriteFile>::Adopt(new WriteFile);
    GJPEGOutput* enc = System->CreateOutput(out, 16, 16, 90);
    ASSERT_NE(nullptr, enc);
    Bytes row(16 * 3);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            row[x * 3] = (UByte)(x * 16);
            row[x * 3 + 1] = (UByte)(y * 16);
            row[x * 3 + 2] = 128;
        }
        EXPECT_EQ(1, enc->WriteScanline(row.data()));
    }
    delete enc;
    GPtr<GImage> img = Read(out->Data);
    ASSERT_TRUE(img);
    ExpectNear(img->GetScanline(8) + 12 * 3, 192, 128, 128, 10);

    GPtr<GFile> readOnly = FileOver(Bytes(4, 0));
    EXPECT_EQ(nullptr, System->CreateOutput(readOnly, 4, 4, 80));
}

TEST_F(JpegFixture, TablesThenAbbreviatedImageFromTheSameFile)
{
    Bytes tables = Encode(16, 16, 3, JCS_RGB, &Gradient, true);
    Bytes image = Encode(16, 16, 3, JCS_RGB, &Gradient, false, true);
    Bytes file = tables;
    file.insert(file.end(), {0xAA, 0xBB}); // other tag bytes between the two
    size_t imageStart = file.size();
    file.insert(file.end(), image.begin(), image.end());

    GPtr<GFile> f = FileOver(file);
    GJPEGInput* input = System->CreateInputHeaderOnly(f);
    ASSERT_NE(nullptr, input);
    EXPECT_FALSE(input->ErrorOccurred());
    for (int round = 0; round < 2; ++round) {
        f->Seek((int)imageStart);
        input->DiscardPartialBuffer();
        GPtr<GImage> img = GPtr<GImage>::Adopt(GImage::ReadJpegFromInput(input));
        ASSERT_TRUE(img) << input->GetErrorMessage();
        ExpectNear(img->GetScanline(3) + 5 * 3, 80, 48, 128, 10);
    }
    delete input;

    // Without the tables the abbreviated image cannot be decoded: a clean failure.
    EXPECT_FALSE(Read(image));

    GJPEGInput* memoryTables = System->CreateInputHeaderOnly(tables.data(), tables.size());
    ASSERT_NE(nullptr, memoryTables);
    EXPECT_FALSE(memoryTables->ErrorOccurred());
    delete memoryTables;
    Bytes junk(50, 0x42);
    GJPEGInput* badTables = System->CreateInputHeaderOnly(junk.data(), junk.size());
    ASSERT_NE(nullptr, badTables);
    EXPECT_TRUE(badTables->ErrorOccurred());
    EXPECT_FALSE(badTables->StartImage());
    delete badTables;
}

TEST_F(JpegFixture, ASegmentRunningPastTheEndStopsAtTheEnd)
{
    // Counts the reads: a skip past the end must not ask the exhausted file
    // again for every two bytes of the segment's claimed length.
    struct CountingFile : public GMemoryFile
    {
        explicit CountingFile(const Bytes& b) : GMemoryFile("jpeg", b.data(), (int)b.size()) {}
        int Read(UByte* b, int n) override { ++Reads; return GMemoryFile::Read(b, n); }
        int Reads = 0;
    };
    // Start of image, then an application segment claiming 65535 bytes of which 4 follow.
    const Bytes data = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 1, 2, 3, 4};
    GPtr<CountingFile> file = GPtr<CountingFile>::Adopt(new CountingFile(data));
    EXPECT_FALSE(GPtr<GImage>::Adopt(GImage::ReadJpeg(file, System)));
    EXPECT_LT(file->Reads, 16);
}

TEST_F(JpegFixture, BadAndOddStreams)
{
    // Not JPEG at all: the input fails while it is created.
    Bytes junk(200, 0x37);
    GJPEGInput* input = System->CreateInput(FileOver(junk));
    ASSERT_NE(nullptr, input);
    EXPECT_TRUE(input->ErrorOccurred());
    UByte row[64];
    EXPECT_FALSE(input->ReadScanline(row));
    EXPECT_FALSE(input->StartImage());
    EXPECT_FALSE(input->FinishImage());
    delete input;
    EXPECT_FALSE(Read(junk));
    EXPECT_FALSE(Read(Bytes()));

    // Truncated after the header: the missing rows come from an inserted end code.
    Bytes full = Encode(64, 64, 3, JCS_RGB, &Gradient);
    Bytes cut(full.begin(), full.begin() + (long)(full.size() * 6 / 10));
    GPtr<GImage> partial = Read(cut);
    ASSERT_TRUE(partial);
    EXPECT_EQ(64u, partial->Height);

    // Movie data that starts with an end code before the start code.
    Bytes odd = {0xFF, 0xD9, 0xFF, 0xD8};
    odd.insert(odd.end(), full.begin(), full.end());
    GPtr<GImage> swapped = Read(odd);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(64u, swapped->Width);

    // Corrupt entropy data is not fatal; a corrupt header is.
    Bytes header = full;
    for (size_t i = 2; i < 40; ++i)
        header[i] ^= 0xFF;
    EXPECT_FALSE(Read(header));
    EXPECT_EQ(nullptr, GImage::ReadJpeg(nullptr, System));

    // A header that declares a huge image is refused before anything is allocated for it.
    Bytes huge = full;
    for (size_t i = 0; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0xEA; // height and width 60000
            huge[i + 6] = huge[i + 8] = 0x60;
            break;
        }
    }
    GJPEGInput* big = System->CreateInput(FileOver(huge));
    ASSERT_NE(nullptr, big);
    EXPECT_TRUE(big->ErrorOccurred());
    delete big;
}

// Two progressive pictures one after the other in a file, read through one
// input: the second begins in the bytes read ahead and held for the first.
TEST_F(JpegFixture, ProgressivePicturesOneAfterTheOtherThroughOneInput)
{
    const std::string first = qv::tools::jpegOf({64, 48, 3, false, 2, 2, true}, 1);
    const std::string second = qv::tools::jpegOf({40, 24, 1, false, 1, 1, true}, 2);
    Bytes both(first.begin(), first.end());
    both.insert(both.end(), second.begin(), second.end());
    GPtr<GFile> file = FileOver(both);
    GJPEGInput* input = System->CreateInputHeaderOnly(file);
    ASSERT_NE(nullptr, input);
    for (UInt32 width : {64u, 40u}) {
        GString failure;
        GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::ReadJpegFromInput(input, &failure));
        ASSERT_TRUE(image) << width << ": " << failure.ToCStr();
        EXPECT_EQ(width, image->Width);
    }
    delete input;
}

// A progressive JPEG's scans walk every block they cover, data or not: a
// picture whose last refining scan is given again, a few bytes each time,
// is refused once its scans walk past what its bytes pay for, said in the
// words the game's textures are refused in; the picture as written decodes.
TEST_F(JpegFixture, ScansPastWhatTheirBytesPayForAreRefusedAndSaid)
{
    const std::string written = qv::tools::refinedAgainJpeg(2048, 0);
    const std::string again = qv::tools::refinedAgainJpeg(2048, 100);
    GString failure;
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::ReadJpeg(FileOver(Bytes(written.begin(), written.end())), System, &failure));
    ASSERT_TRUE(image) << failure.ToCStr();
    EXPECT_EQ(2048u, image->Width);
    ExpectNear(image->GetScanline(2047) + 2047 * 3, 128, 128, 128, 1);

    EXPECT_FALSE(GPtr<GImage>::Adopt(GImage::ReadJpeg(FileOver(Bytes(again.begin(), again.end())), System, &failure)));
    const std::string said = failure.ToCStr();
    EXPECT_EQ(said.rfind("its scans walk its blocks ", 0), 0u) << said;
    EXPECT_NE(said.find(" its " + std::to_string(again.size()) + " bytes pay for"), std::string::npos) << said;
}

// An 8192 x 8192 progressive picture of full colour resolution (4:4:4) or
// halved across (4:2:2), as cameras and editors write them: its pixels
// (256 MiB at four bytes) and the decoder's coefficients (384 MiB, 256 MiB)
// are each bounded apart, as an image's pixels and the decoder's memory,
// where one bound of 512 MiB for the two together refused both. The
// bounds are checked as the decoder starts, which reads the scans into the
// whole picture's coefficients: the pictures of that size have one scan
// (of every block's DC) and their rows are not made, which would take
// seconds; a picture of 2048 x 2048 of libjpeg's progression is decoded.
TEST_F(JpegFixture, LargeProgressivePicturesOfFullColourResolutionAreDrawn)
{
    for (unsigned across : {1u, 2u}) {
        const std::string written = qv::tools::greyDcScanJpeg(8192, 8192, across, 1);
        GJPEGInput* input = System->CreateInput(FileOver(Bytes(written.begin(), written.end())));
        ASSERT_NE(nullptr, input);
        EXPECT_FALSE(input->ErrorOccurred()) << across << ": " << input->GetErrorMessage();
        EXPECT_EQ(8192, input->GetWidth());
        delete input;
    }
    qv::tools::JpegForm form{2048, 2048, 3, false, 1, 1, true};
    form.flat = true;
    const std::string written = qv::tools::jpegOf(form);
    GString failure;
    GPtr<GImage> image =
        GPtr<GImage>::Adopt(GImage::ReadJpeg(FileOver(Bytes(written.begin(), written.end())), System, &failure));
    ASSERT_TRUE(image) << failure.ToCStr();
    EXPECT_EQ(2048u, image->Height);
    ExpectNear(image->GetScanline(2047) + 2047 * 3, 128, 128, 128, 1);
}

// Four-channel pictures as print writers give them, baseline and
// progressive: CMYK under Adobe's marker, which stores each channel
// inverted (255: no ink), CMYK without it, stored plainly, and YCCK (always
// under the marker). Each quarter of the picture holds one ink, drawn as
// the colour that ink leaves on white: (255 - C)(255 - K) / 255 red, and so
// on; a reading that inverted the wrong pictures would draw red as cyan.
TEST_F(JpegFixture, CmykAndYcckPicturesAreDrawnInTheColoursTheirInksLeave)
{
    struct Ink { int c, m, y, k; };
    const Ink inks[4] = {{0, 255, 255, 0}, {200, 40, 0, 30}, {0, 0, 0, 0}, {90, 160, 220, 120}};
    const auto leaves = [](int ink, int black) { return (255 - ink) * (255 - black) / 255; };
    const int side = 32, quarter = side / 2;
    const struct { const char* name; bool ycck, adobe, progressive; } forms[] = {
        {"CMYK under Adobe's marker", false, true, false},
        {"CMYK under Adobe's marker, progressive", false, true, true},
        {"CMYK without Adobe's marker", false, false, false},
        {"CMYK without Adobe's marker, progressive", false, false, true},
        {"YCCK", true, true, false},
        {"YCCK, progressive", true, true, true},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        qv::tools::JpegForm written{side, side, 4, form.ycck, 1, 1, form.progressive};
        written.quality = 100;
        written.adobeMarker = form.adobe;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const Ink& ink = inks[(y / quarter) * 2 + x / quarter];
                for (int sample : {ink.c, ink.m, ink.y, ink.k})
                    written.samples.push_back((UByte)(form.adobe ? 255 - sample : sample));
            }
        const std::string bytes = qv::tools::jpegOf(written);
        GString failure;
        GPtr<GImage> image =
            GPtr<GImage>::Adopt(GImage::ReadJpeg(FileOver(Bytes(bytes.begin(), bytes.end())), System, &failure));
        ASSERT_TRUE(image) << failure.ToCStr();
        for (int at = 0; at < 4; ++at) {
            const Ink& ink = inks[at];
            const int x = (at % 2) * quarter + quarter / 2, y = (at / 2) * quarter + quarter / 2;
            SCOPED_TRACE(at);
            ExpectNear(image->GetScanline(y) + x * 3, leaves(ink.c, ink.k), leaves(ink.m, ink.k), leaves(ink.y, ink.k), 3);
        }
    }
}

// An 8192 x 8192 progressive picture of four channels at full resolution,
// CMYK or YCCK, as print writers give it: its coefficients (512 MiB) and
// the data held for them are within the decoder's own bound, where 512 MiB
// for both refused it. The bounds are checked as the decoder starts, which
// reads the scans into the whole picture's coefficients; the first rows
// are drawn (each sample 128: under Adobe's marker, 127 or 128 of no ink
// times 128 of no black), the others are not made, which would take seconds.
TEST_F(JpegFixture, LargeProgressiveCmykAndYcckPicturesAreDrawn)
{
    for (bool ycck : {false, true}) {
        SCOPED_TRACE(ycck ? "YCCK" : "CMYK");
        const std::string written = qv::tools::fourChannelDcScanJpeg(8192, 8192, ycck);
        GJPEGInput* input = System->CreateInput(FileOver(Bytes(written.begin(), written.end())));
        ASSERT_NE(nullptr, input);
        EXPECT_FALSE(input->ErrorOccurred()) << input->GetErrorMessage();
        EXPECT_EQ(8192, input->GetWidth());
        EXPECT_EQ(8192, input->GetHeight());
        Bytes row(8192 * 3);
        for (int y = 0; y < 8; ++y) {
            ASSERT_TRUE(input->ReadScanline(row.data())) << input->GetErrorMessage();
            for (int x : {0, 4095, 8191})
                ExpectNear(row.data() + x * 3, 64, 64, 64, 1);
        }
        delete input;
    }
}

} // namespace
