// The STBI plug-in's formats whose screen or runs need no data (a GIF's
// screen beyond its frames, runs the decoder reads past the file's end as
// zeros, a PIC packet of no channel) decode to no more pixels than the
// densest coding of their file's bytes gives, past a small floor: a file at
// its format's bound passes and decodes to the sides it claims, a pixel more
// or a byte fewer is refused, said. Honest pictures of the sizes a game uses,
// coded as writers code them, pass and decode as they were written.
#include "TextureLayerSaying.h"
#include "PluginPictures.h"

#include "Quivrance/Loader/Checks/MaterialTextureCheck.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "Quivrance/Loader/Checks/TextureHeaderCheck.h"
#include "tests/support/IndexedTestFolder.h"
#include "tools/TextureWriters/PictureWriters.h"

#include <Ogre.h>
#include <OgreCodec.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace picturedensity {

using qv::tools::GifForm;
using qv::tools::PictureBytes;
using qv::tools::PictureFill;


std::string problem(const std::string& bytes, const std::string& codec) {
    return qv::loader::textureHeaderProblem(bytes, codec);
}


// A GIF of a 16 x 16 frame and a comment of 2000 bytes, on a screen 2048
// wide and as high as the file's bytes give at the densest LZW codes (4096
// pixels to a 12-bit code) past the floor of 4096 x 4096 pixels; `extraRows` more.
std::string gifScreenAtBound(std::uint32_t extraRows) {
    GifForm form;
    form.width = 2048;
    form.frameWidth = form.frameHeight = 16;
    form.commentBytes = 2000;
    std::string bytes = qv::tools::lzwGif(form);
    const std::uint64_t pixels = std::uint64_t(bytes.size()) * 4096 * 8 / 12 + 4096 * 4096;
    return bytes.replace(8, 2, PictureBytes().le16(std::uint32_t(pixels / form.width) + extraRows).bytes);
}

// A PIC of red alone, each row one mixed run of a 16-bit count: 4 bytes a row.
std::string picOfRuns(std::uint16_t width, std::uint16_t height) {
    PictureBytes pic;
    pic.be32(0x5380F634).be32(0x40533333).zeros(80).text("PICT").be16(width).be16(height).be32(0x3F800000);
    pic.be16(3).be16(0).u8(0).u8(8).u8(2).u8(0x80);
    for (std::uint16_t y = 0; y < height; ++y) pic.u8(128).be16(width).u8(y);
    return pic.bytes;
}

// A grey TGA of 8 bits run-length coded in packets of 128 pixels.
std::string tgaOfRuns(std::uint16_t width, std::uint16_t height) {
    PictureBytes tga;
    tga.u8(0).u8(0).u8(11).zeros(5).le16(0).le16(0).le16(width).le16(height).u8(8).u8(0);
    for (std::uint32_t i = 0; i < std::uint32_t(width) * height / 128; ++i) tga.u8(0xFF).u8(i);
    return tga.bytes;
}

// A BMP of one bit a pixel (rows of 4 bytes for 32 pixels).
std::string bmpOfBits(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t row = (width + 31) / 32 * 4;
    PictureBytes bmp;
    bmp.text("BM").le32(62 + row * height).le32(0).le32(62);
    bmp.le32(40).le32(width).le32(height).le16(1).le16(1).le32(0).le32(row * height).le32(0).le32(0).le32(2).le32(0);
    bmp.le32(0x000000).le32(0xFFFFFF);
    for (std::uint32_t i = 0; i < row * height; ++i) bmp.u8(i * 37);
    return bmp.bytes;
}

struct AtBound {
    const char* name;  // its extension names the codec
    std::string bytes;
    std::uint32_t width, height;
    std::string pastBound;  // the file claiming a row more, or "": a byte fewer
};

std::vector<AtBound> filesAtTheirBound() {
    const std::string screen = gifScreenAtBound(0);
    const std::uint32_t screenHeight =
        static_cast<unsigned char>(screen[8]) | std::uint32_t(static_cast<unsigned char>(screen[9])) << 8;
    return {
        // The screen beyond the frame needs no data.
        {"screen.gif", screen, 2048, screenHeight, gifScreenAtBound(1)},
        // A packet of no channel needs none for its pixels; one channel, a run a row.
        {"noChannel.pic", qv::tools::picOfNoChannel(300, 200, 200 * 4), 300, 200, ""},
        {"narrowNoChannel.pic", qv::tools::picOfNoChannel(200, 300, 300 * 2), 200, 300, ""},
        {"runs.pic", picOfRuns(300, 200), 300, 200, ""},
        // Runs of 128 pixels from 2 bytes (PackBits), of 127 (Radiance), of 128 (TGA).
        {"runs.psd", qv::tools::psdRuns(256, 64, PictureFill::Flat, 1), 256, 64, ""},
        {"runs.hdr", qv::tools::hdrRuns(254, 16, PictureFill::Flat), 254, 16, ""},
        {"runs.tga", tgaOfRuns(64, 32), 64, 32, ""},
        // Uncompressed: a bit a pixel, a byte a pixel.
        {"bits.bmp", bmpOfBits(32, 8), 32, 8, ""},
        {"bytes.pgm", "P5\n64 32\n255\n" + std::string(64 * 32, '\x55'), 64, 32, ""},
    };
}

TEST(PictureDensity, EachFormatDecodesNoMoreThanTheDensestCodingOfItsBytesGives) {
    qvtest::useStbiPlugin();
    for (const AtBound& c : filesAtTheirBound()) {
        const std::string name = c.name;
        const std::string codec = name.substr(name.rfind('.') + 1);
        EXPECT_EQ(problem(c.bytes, codec), "") << c.name;
        Ogre::Image image;
        ASSERT_TRUE(qvtest::codecReads(c.bytes, codec, image)) << c.name;
        EXPECT_EQ(image.getWidth(), c.width) << c.name;
        EXPECT_EQ(image.getHeight(), c.height) << c.name;
        const std::string past = c.pastBound.empty() ? c.bytes.substr(0, c.bytes.size() - 1) : c.pastBound;
        EXPECT_NE(problem(past, codec).find("bytes at least, more than the " + std::to_string(past.size()) +
                                            " bytes of the file"),
                  std::string::npos)
            << c.name << ": " << problem(past, codec);
    }
}

// A GIF of 35 bytes whose screen is 7700 x 7700 pixels (509 MiB of
// decoding, the decoder's 5 to 8 s, 317 MB kept by the game's texture):
// refused, said, and so are eight of them as the layers of eight
// materials, which hold nothing.
TEST(PictureDensity, GifsOfAFewBytesClaimingAScreenAreRefused) {
    qvtest::useStbiPlugin();
    qv::loader::installMediaStreamCheck();
    qv::loader::installMaterialTextureCheck();
    static qvtest::IndexedTestFolder folder("qv-picture-density-");
    const std::string screen = qv::tools::gifOfAPixel(7700, 7700);
    ASSERT_EQ(screen.size(), 35u);
    const std::string said = "its GIF header claims 7700 x 7700 pixels, which take 15569 bytes at least, more than "
                             "the 35 bytes of the file";
    EXPECT_EQ(problem(screen, "gif"), said);
    for (int i = 0; i < 8; ++i) {
        const std::string texture = "screen" + std::to_string(i) + ".gif";
        const qvtest::LayerSaying saying =
            qvtest::layerSaying(folder, "ScreenLayer" + std::to_string(i), texture, screen, 1);
        EXPECT_EQ(saying.said, "Data error in " + texture + ": " + said + "; the picture is not loaded\n" +
                                   qvtest::blankLayerLine(saying, texture));
        const Ogre::TexturePtr loaded = Ogre::TextureManager::getSingleton().getByName(texture, "General");
        EXPECT_FALSE(loaded && loaded->isLoaded()) << texture;
    }
}

// The RGBA pixels the honest GIF and PSD writers wrote, as the plug-in
// gives them: a GIF's of its four colours, opaque; a PSD's of its channels.
std::string writtenPixels(const std::string& codec, PictureFill fill, std::uint32_t width, std::uint32_t height) {
    static const std::uint32_t gifColours[] = {0x102030, 0xE04020, 0x20C040, 0x3050F0};
    std::string pixels;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned index = qv::tools::fillIndex(fill, x, y);
            for (std::uint32_t channel = 0; channel < 4; ++channel)
                pixels += char(codec == "gif" ? (channel == 3 ? 0xFF : gifColours[index] >> (16 - 8 * channel) & 0xFF)
                                              : qv::tools::psdLevel(index, channel));
        }
    return pixels;
}

// GIFs of a logical screen of up to 4096 x 4096 pixels over a small frame,
// as a writer asked for a screen larger than its picture codes them, or an
// animation's frames optimised to what changes leave its first (the screen
// beyond the frame takes no bytes: 512 x 512 over 16 x 16 pixels of one
// colour is a file of 53 bytes; those past 1024 x 1024 were refused, a
// floor that a 2048 x 2048 sprite animation's first frame of 32 x 32, a
// file of 141 bytes, did not reach): each passes, loads as a material's
// layer, nothing said, and decodes as the plug-in draws it, the frame at the
// top left and the rest of the screen transparent (the decoder paints the
// background colour only when it is not the table's first, as here).
TEST(PictureDensity, HonestGifsOfAScreenBeyondTheirFrameLoadAsDrawn) {
    qvtest::useStbiPlugin();
    qv::loader::installMediaStreamCheck();
    qv::loader::installMaterialTextureCheck();
    static qvtest::IndexedTestFolder folder("qv-picture-screens-");
    struct Screen {
        std::uint16_t side, frameSide;
        PictureFill fill;
    };
    const Screen screens[] = {{512, 16, PictureFill::Flat}, {1024, 16, PictureFill::Stripes},
                              {1024, 64, PictureFill::Noise}, {700, 1, PictureFill::Flat},
                              {2048, 32, PictureFill::Noise},  {4096, 32, PictureFill::Stripes}};
    int index = 0;
    for (const Screen& s : screens) {
        GifForm form;
        form.width = form.height = s.side;
        form.frameWidth = form.frameHeight = s.frameSide;
        form.fill = s.fill;
        const std::string bytes = qv::tools::lzwGif(form);
        const std::string what = std::to_string(s.side) + " over " + std::to_string(s.frameSide) + ", " +
                                 std::to_string(bytes.size()) + " bytes";
        EXPECT_EQ(problem(bytes, "gif"), "") << what;
        Ogre::Image image;
        ASSERT_TRUE(qvtest::codecReads(bytes, "gif", image)) << what;
        ASSERT_EQ(image.getFormat(), Ogre::PF_BYTE_RGBA) << what;
        ASSERT_EQ(image.getWidth(), s.side) << what;
        ASSERT_EQ(image.getHeight(), s.side) << what;
        const std::string frame = writtenPixels("gif", s.fill, s.frameSide, s.frameSide);
        std::string drawn(std::size_t(s.side) * s.side * 4, '\0');
        for (std::uint32_t y = 0; y < s.frameSide; ++y)
            drawn.replace(std::size_t(y) * s.side * 4, s.frameSide * 4u, frame, std::size_t(y) * s.frameSide * 4,
                          s.frameSide * 4u);
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(image.getData()), image.getSize()) == drawn) << what;
        const std::string texture = "logicalScreen" + std::to_string(index) + ".gif";
        const qvtest::LayerSaying saying =
            qvtest::layerSaying(folder, "LogicalScreenLayer" + std::to_string(index++), texture, bytes, 1);
        EXPECT_EQ(saying.said, "") << what;
        const Ogre::TexturePtr loaded = Ogre::TextureManager::getSingleton().getByName(texture, "General");
        ASSERT_TRUE(loaded && loaded->isLoaded()) << what;
        EXPECT_EQ(loaded->getWidth(), s.side) << what;
    }
}

// GIFs, PSDs and Radiance pictures of the sizes a game uses, of one colour
// (their codes at their densest), stripes and noise, coded as writers code
// them: each passes, and those up to 2048 pixels a side decode as written
// (every GIF and PSD pixel compared up to 300 x 200).
TEST(PictureDensity, HonestPicturesOfEverySizeLoadAsWritten) {
    qvtest::useStbiPlugin();
    const std::pair<std::uint16_t, std::uint16_t> sizes[] = {{1, 1},      {7, 5},       {64, 64},     {300, 200},
                                                            {1024, 768}, {2048, 2048}, {4096, 4096}};
    int decoded = 0;
    for (const auto& size : sizes)
        for (PictureFill fill : {PictureFill::Flat, PictureFill::Stripes, PictureFill::Noise}) {
            const std::uint32_t width = size.first, height = size.second;
            std::vector<std::pair<std::string, std::string>> files;  // codec, bytes
            GifForm gif;
            gif.width = size.first;
            gif.height = size.second;
            gif.fill = fill;
            files.push_back({"gif", qv::tools::lzwGif(gif)});
            gif.deferredClear = true;
            files.push_back({"gif", qv::tools::lzwGif(gif)});
            files.push_back({"psd", qv::tools::psdRuns(width, height, fill, 4)});
            if (width >= 8) files.push_back({"hdr", qv::tools::hdrRuns(width, height, fill)});
            for (const auto& file : files) {
                const std::string what = file.first + " " + std::to_string(width) + "x" + std::to_string(height) +
                                         " fill " + std::to_string(int(fill));
                EXPECT_EQ(problem(file.second, file.first), "") << what;
                if (width > 2048) continue;
                Ogre::Image image;
                ASSERT_TRUE(qvtest::codecReads(file.second, file.first, image)) << what;
                ++decoded;
                EXPECT_EQ(image.getWidth(), width) << what;
                EXPECT_EQ(image.getHeight(), height) << what;
                if (width * height > 300 * 200 || file.first == "hdr") continue;
                ASSERT_EQ(image.getFormat(), Ogre::PF_BYTE_RGBA) << what;
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.getData()), image.getSize()),
                          writtenPixels(file.first, fill, width, height))
                    << what;
            }
        }
    EXPECT_EQ(decoded, 6 * 3 * 3 + 4 * 3);
}

}  // namespace picturedensity
