// QvTextureSeeds <output directory>: writes the texture fuzz target's seeds
// (TextureFuzzInput.h), honest small pictures of every format the game's
// codecs read: PNG and DDS written by OGRE's own codecs, JPEG by libjpeg (of
// every form writers give: JpegWriter.h), the others (and PNGs of every
// colour type, depth and transparency) built byte by byte here
// (PictureWriters.h); some asking for a cube, a volume, an array, no mipmaps
// or luminance as alpha; pictures the check refuses (claims beyond their
// files, cut headers, formats or packets OGRE does not read), as the
// engine's tests of the check give them; and damaged or huge PNGs and JPEGs
// the game's codecs refuse or read with a warning, as their tests give them
// (under other formats' names too).
#include <OgreImage.h>
#include <OgreLogManager.h>
#include <OgreRoot.h>

#include <filesystem>
#include <fstream>

#include "tools/SwfWriter/SwfJpegEncoder.h"
#include "tools/TextureWriters/JpegWriter.h"
#include "tools/TextureWriters/PictureWriters.h"
#include "tools/TextureWriters/TextureFuzzInput.h"
#include "tools/ToolOptions/SeedWriterMain.h"

namespace {

namespace fs = std::filesystem;
using qv::tools::PictureBytes;
using qv::tools::textureChoices;

const unsigned kCube = 1, kVolume = 2, kArray = 3;

void writeSeed(const fs::path& output, const std::string& name, unsigned char choices, const std::string& picture) {
    std::ofstream out(output / name, std::ios::binary);
    out << qv::tools::packTextureInput(choices, picture);
    if (!out) throw std::runtime_error("cannot write " + (output / name).string());
}

// A picture of a gradient, `faces` faces, written by OGRE's codec of the extension.
std::string writtenByOgre(const fs::path& scratch, const std::string& extension, Ogre::PixelFormat format,
                          std::uint32_t width, std::uint32_t height, std::uint32_t faces = 1) {
    Ogre::Image image;
    image.create(format, width, height, 1, faces);
    for (std::uint32_t face = 0; face < faces; ++face) {
        Ogre::PixelBox box = image.getPixelBox(face);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                box.setColourAt(Ogre::ColourValue(float(x) / width, float(y) / height, float(face) / faces, 1), x, y, 0);
    }
    const fs::path path = scratch / ("written." + extension);
    image.save(path.string());
    return qv::tools::scratchFileBytes(path);
}

std::string jpeg(int width, int height) {
    qv::swf::Bytes rgb;
    for (int i = 0; i < width * height; ++i)
        for (int channel = 0; channel < 3; ++channel) rgb.push_back(std::uint8_t(i * 7 + channel * 60));
    const qv::swf::Bytes bytes = qv::swf::EncodeJpeg(width, height, rgb);
    return std::string(bytes.begin(), bytes.end());
}

// Bottom-up, 24 bits a pixel, rows padded to 4 bytes.
std::string bmp(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t row = (width * 3 + 3) / 4 * 4;
    PictureBytes bytes;
    bytes.text("BM").le32(54 + row * height).le32(0).le32(54);
    bytes.le32(40).le32(width).le32(height).le16(1).le16(24).le32(0).le32(row * height).le32(2835).le32(2835).le32(0).le32(0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) bytes.u8(x * 40).u8(y * 40).u8(200);
        bytes.zeros(row - width * 3);
    }
    return bytes.bytes;
}

// Uncompressed 24-bit, or run-length 32-bit (a run, then a raw packet, each row).
std::string tga(std::uint16_t width, std::uint16_t height, bool runLength) {
    PictureBytes bytes;
    bytes.u8(0).u8(0).u8(runLength ? 10 : 2).zeros(5).le16(0).le16(0).le16(width).le16(height);
    bytes.u8(runLength ? 32 : 24).u8(runLength ? 8 : 0);
    for (std::uint16_t y = 0; y < height; ++y) {
        if (!runLength) {
            for (std::uint16_t x = 0; x < width; ++x) bytes.u8(x * 30).u8(y * 30).u8(90);
            continue;
        }
        const std::uint16_t run = width / 2, raw = width - run;
        bytes.u8(0x80 | (run - 1)).u8(10).u8(20).u8(30).u8(255);
        bytes.u8(raw - 1);
        for (std::uint16_t x = 0; x < raw; ++x) bytes.u8(x * 30).u8(y * 30).u8(90).u8(128);
    }
    return bytes.bytes;
}

// GIF of four colours: every pixel its own 3-bit code after a clear code,
// a clear code again before the codes would widen.
std::string gif(std::uint16_t width, std::uint16_t height) {
    PictureBytes bytes;
    bytes.text("GIF89a").le16(width).le16(height).u8(0x81).u8(0).u8(0);
    for (std::uint32_t colour : {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu})
        bytes.u8(colour >> 16).u8(colour >> 8 & 0xFF).u8(colour & 0xFF);
    bytes.u8(0x2C).le16(0).le16(0).le16(width).le16(height).u8(0).u8(2);
    std::string codes;
    std::uint32_t bits = 0, count = 0;
    auto put = [&](std::uint32_t code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            codes += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    const std::uint32_t clear = 4, end = 5;
    for (std::uint32_t i = 0; i < std::uint32_t(width) * height; ++i) {
        if (i % 2 == 0) put(clear);
        put(i % 4);
    }
    put(end);
    if (count > 0) codes += char(bits & 0xFF);
    for (std::size_t at = 0; at < codes.size(); at += 255) {
        const std::string block = codes.substr(at, 255);
        bytes.u8(std::uint32_t(block.size())).text(block);
    }
    return bytes.u8(0).u8(0x3B).bytes;
}

// RGB, 8 bits, the channels one after the other, uncompressed.
std::string psd(std::uint32_t width, std::uint32_t height) {
    PictureBytes bytes;
    bytes.text("8BPS").be16(1).zeros(6).be16(3).be32(height).be32(width).be16(8).be16(3);
    bytes.be32(0).be32(0).be32(0).be16(0);
    for (std::uint32_t channel = 0; channel < 3; ++channel)
        for (std::uint32_t i = 0; i < width * height; ++i) bytes.u8(i * 11 + channel * 80);
    return bytes.bytes;
}

// Radiance: flat pixels, or (8 wide or more) each row's channels run-length coded.
std::string hdr(std::uint16_t width, std::uint16_t height) {
    PictureBytes bytes;
    bytes.text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " + std::to_string(width) + "\n");
    for (std::uint16_t y = 0; y < height; ++y) {
        if (width < 8) {
            for (std::uint16_t x = 0; x < width; ++x) bytes.u8(x * 30).u8(y * 30).u8(100).u8(128);
            continue;
        }
        bytes.u8(2).u8(2).be16(width);
        for (int channel = 0; channel < 4; ++channel) bytes.u8(128 + width).u8(channel == 3 ? 128 : 60 + channel * 40);
    }
    return bytes.bytes;
}

std::string netpbm(const char* magic, std::uint32_t width, std::uint32_t height, std::uint32_t maximum, int channels) {
    PictureBytes bytes;
    bytes.text(std::string(magic) + "\n# seed\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
               std::to_string(maximum) + "\n");
    for (std::uint32_t i = 0; i < width * height * channels; ++i)
        maximum > 255 ? bytes.be16(i * 997 % (maximum + 1)) : bytes.u8(i * 17 % (maximum + 1));
    return bytes.bytes;
}

// PVR (version 3) of 4-bit PVRTC with alpha: 8 x 8 blocks of 8 bytes, at least 2 x 2 of them.
std::string pvr(std::uint32_t width, std::uint32_t height) {
    PictureBytes bytes;
    bytes.le32(0x03525650).le32(0).le32(3).le32(0).le32(0).le32(0).le32(height).le32(width);
    bytes.le32(1).le32(1).le32(1).le32(1).le32(0);
    const std::uint32_t blocks = std::max(2u, (width + 3) / 4) * std::max(2u, (height + 3) / 4);
    for (std::uint32_t i = 0; i < blocks * 8; ++i) bytes.u8(i * 29);
    return bytes.bytes;
}

// The forms the game's PNG and JPEG codecs read, honest and damaged.
void writeCodecSeeds(const fs::path& output) {
    using qv::tools::kNoMipmaps;
    using qv::tools::png;
    using qv::tools::pngChunk;
    using qv::tools::pngDeflated;
    using qv::tools::PngHeader;
    using qv::tools::pngRows;
    const struct {
        const char* name;
        qv::tools::JpegForm form;
    } jpegs[] = {
        {"yuv422.jpg", {24, 16, 3, false, 2, 1}},     {"yuv444.jpg", {16, 16, 3, false, 1, 1}},
        {"yuv411.jpg", {32, 8, 3, false, 4, 1}},      {"grey.jpg", {13, 9, 1}},
        {"progressive.jpg", {24, 17, 3, false, 2, 2, true}}, {"progressiveGrey.jpeg", {16, 16, 1, false, 1, 1, true}},
        {"restarts.jpg", {32, 32, 3, false, 2, 2, false, 1}}, {"optimised.jpg", {24, 16, 3, false, 2, 2, false, 0, true}},
        {"cmyk.jpg", {16, 8, 4, false, 1, 1}},        {"ycck.jpeg", {16, 8, 4, true, 1, 1}},
    };
    for (const auto& jpeg : jpegs) writeSeed(output, jpeg.name, textureChoices("jpg"), qv::tools::jpegOf(jpeg.form));
    const struct {
        const char* name;
        PngHeader header;
        std::string trns;
    } pngs[] = {
        {"grey1.png", {13, 7, 1, 0}, ""},
        {"greyKey4.png", {13, 7, 4, 0, true}, PictureBytes().be16(5).bytes},
        {"grey16.png", {13, 7, 16, 0}, ""},
        {"greyAlpha16.png", {9, 9, 16, 4, true}, ""},
        {"rgbKey16.png", {13, 7, 16, 2}, PictureBytes().be16(0x25).be16(0x4A6F).be16(0x94B9).bytes},
        {"paletteAlpha.png", {13, 7, 4, 3}, "\x80"},
    };
    for (const auto& p : pngs)
        writeSeed(output, p.name, textureChoices("png"),
                  png(p.header, pngDeflated(pngRows(p.header), 6), 0, false, p.trns.empty() ? "" : pngChunk("tRNS", p.trns)));
    const PngHeader rgb8{8, 8, 8, 2};
    writeSeed(output, "paddedRows.png", textureChoices("png"), png(rgb8, pngDeflated(pngRows(rgb8) + std::string(8, '\0'), 9)));
    std::string texts;
    for (int i = 0; i < 200; ++i) texts += pngChunk("tEXt", "");
    writeSeed(output, "manyChunks.png", textureChoices("png", 0, kNoMipmaps),
              png(rgb8, pngDeflated(pngRows(rgb8), 6), 0, false, texts));
    writeSeed(output, "cgbi.png", textureChoices("png"), png(rgb8, pngDeflated(pngRows(rgb8), 6, true), 0, true));
    const PngHeader cgbiRgba{13, 7, 8, 6, true};
    writeSeed(output, "cgbiRgba.png", textureChoices("png"), png(cgbiRgba, pngDeflated(pngRows(cgbiRgba), 6, true), 0, true));
    writeSeed(output, "cgbiRgbKey.png", textureChoices("png"),
              png(rgb8, pngDeflated(pngRows(rgb8), 6, true), 0, true,
                  pngChunk("tRNS", PictureBytes().be16(0).be16(37).be16(74).bytes)));
    // Headers claiming more than their files hold, and a JPEG coded arithmetically.
    writeSeed(output, "manyRows.png", textureChoices("png"),
              png({4000, 4000, 8, 6}, pngDeflated(std::string(2 * 16001, '\0'), 9)));
    writeSeed(output, "manyBlocks.jpg", textureChoices("jpg"),
              "\xFF\xD8" + qv::tools::jpegWithDcTable(8192, 8192, 5) + std::string(64, '\x55') + "\xFF\xD9");
    qv::tools::JpegForm arithmetic{16, 16, 3};
    arithmetic.arithmetic = true;
    writeSeed(output, "arithmetic.jpg", textureChoices("jpg"), qv::tools::jpegOf(arithmetic));
    writeSeed(output, "wide.png", textureChoices("png"), png({20000, 1, 1, 0}, pngDeflated(pngRows({20000, 1, 1, 0}), 9)));
    // JPEG content under other names, after camera data (shortened here).
    writeSeed(output, "wideDifference.png", textureChoices("png"),
              qv::tools::jpegAfterCameraData(qv::tools::jpegWithDcTable(8, 8, 17), 64));
    writeSeed(output, "hugeFrame.tga", textureChoices("tga"),
              qv::tools::jpegAfterCameraData(qv::tools::jpegWithDcTable(32768, 32768, 5), 64));
    writeSeed(output, "undefinedTable.jpg", textureChoices("jpg"), qv::tools::undefinedTableJpeg());
    writeSeed(output, "manyScans.jpeg", textureChoices("jpeg"), qv::tools::manyScansJpeg());
    const std::string whole = qv::tools::jpegOf({32, 24, 3});
    writeSeed(output, "cut.jpg", textureChoices("jpg"), whole.substr(0, whole.size() / 2));
    writeSeed(output, "namedBitmap.jpg", textureChoices("jpg"), bmp(3, 2));
}

void writeSeeds(const fs::path& output, const fs::path& scratch) {
    using qv::tools::kLuminanceAsAlpha;
    using qv::tools::kNoMipmaps;
    // OGRE's own writers.
    writeSeed(output, "ogreRgba.png", textureChoices("png"), writtenByOgre(scratch, "png", Ogre::PF_BYTE_RGBA, 37, 21));
    writeSeed(output, "ogreGrey.png", textureChoices("png", 0, kLuminanceAsAlpha),
              writtenByOgre(scratch, "png", Ogre::PF_L8, 16, 9));
    // PNGs built here: Adam7 over a palette, a stream split into chunks of a byte.
    const qv::tools::PngHeader interlaced{13, 7, 2, 3, true}, rgba{37, 21, 8, 6};
    const std::string rows = qv::tools::pngRows(rgba);
    writeSeed(output, "interlacedPalette.png", textureChoices("png"),
              qv::tools::png(interlaced, qv::tools::pngDeflated(qv::tools::pngRows(interlaced), 6)));
    writeSeed(output, "bytePieces.png", textureChoices("png", 0, kNoMipmaps),
              qv::tools::png(rgba, qv::tools::pngDeflated(rows, 9), 1));
    writeSeed(output, "ogreRgba.dds", textureChoices("dds"), writtenByOgre(scratch, "dds", Ogre::PF_BYTE_RGBA, 32, 16));
    writeSeed(output, "ogreFloat.dds", textureChoices("dds", 0, kNoMipmaps),
              writtenByOgre(scratch, "dds", Ogre::PF_FLOAT32_RGBA, 8, 8));
    writeSeed(output, "ogreCube.dds", textureChoices("dds", kCube),
              writtenByOgre(scratch, "dds", Ogre::PF_BYTE_RGBA, 8, 8, 6));
    // DDS, KTX, ASTC and PKM built here, as the check's tests build them.
    writeSeed(output, "dxt1.dds", textureChoices("dds"), qv::tools::dds(16, 16, "DXT1", 4 * 4 * 8));
    writeSeed(output, "dxt5.dds", textureChoices("dds", 0, kNoMipmaps), qv::tools::dds(16, 8, "DXT5", 4 * 2 * 16));
    writeSeed(output, "cubeDxt1.dds", textureChoices("dds", kCube), qv::tools::dds(8, 8, "DXT1", 6 * 4 * 8, 0xFE00));
    writeSeed(output, "volumeDxt1.dds", textureChoices("dds", kVolume),
              qv::tools::dds(16, 16, "DXT1", 4 * 4 * 8 * 4, 0x200000, 4));
    writeSeed(output, "volumeDxt1InArray.dds", textureChoices("dds", kArray),
              qv::tools::dds(8, 8, "DXT1", 2 * 2 * 8 * 4, 0x200000, 4));
    writeSeed(output, "arrayBc7.dds", textureChoices("dds"),
              qv::tools::dds(16, 16, "DX10", 0) + PictureBytes().le32(98).le32(3).le32(0).le32(4).le32(0).zeros(256).bytes);
    writeSeed(output, "etc.ktx", textureChoices("ktx"), qv::tools::ktx(16, 12, 4 * 3 * 8));
    writeSeed(output, "levels.ktx", textureChoices("ktx"), qv::tools::ktxLevels(8, 8, {32, 8, 8, 8}));
    writeSeed(output, "blocks.astc", textureChoices("astc"), qv::tools::astc(20, 9, 3 * 2 * 16));
    writeSeed(output, "etc.pkm", textureChoices("pkm"), qv::tools::pkm(14, 10, 4 * 3 * 8));
    // The STBI plug-in's formats.
    writeSeed(output, "colours.jpg", textureChoices("jpg"), jpeg(24, 17));
    writeSeed(output, "colours.jpeg", textureChoices("jpeg", kVolume, kNoMipmaps), jpeg(8, 8));
    writeSeed(output, "rows.bmp", textureChoices("bmp"), bmp(5, 3));
    writeSeed(output, "plain.tga", textureChoices("tga"), tga(6, 4, false));
    writeSeed(output, "runs.tga", textureChoices("tga", kCube), tga(8, 3, true));
    writeSeed(output, "four.gif", textureChoices("gif"), gif(4, 3));
    writeSeed(output, "planes.psd", textureChoices("psd"), psd(5, 4));
    writeSeed(output, "packet.pic", textureChoices("pic"), qv::tools::pic(6, 3));
    writeSeed(output, "runs.pic", textureChoices("pic", kCube), qv::tools::pic(7, 2, 2));
    writeSeed(output, "flat.hdr", textureChoices("hdr"), hdr(4, 2));
    writeSeed(output, "runs.hdr", textureChoices("hdr", 0, kNoMipmaps), hdr(16, 3));
    writeSeed(output, "colours.ppm", textureChoices("ppm"), netpbm("P6", 7, 5, 255, 3));
    writeSeed(output, "deep.ppm", textureChoices("ppm", kArray), netpbm("P6", 4, 4, 65535, 3));
    writeSeed(output, "grey.pgm", textureChoices("pgm", 0, kLuminanceAsAlpha), netpbm("P5", 9, 6, 255, 1));
    // OGRE's PVRTC codec.
    writeSeed(output, "blocks.pvr", textureChoices("pvr"), pvr(8, 8));
    // Headers claiming more than their files hold: refused before OGRE reads them.
    writeSeed(output, "hugeClaim.dds", textureChoices("dds"), qv::tools::dds(65536, 65536, "DXT1", 84));
    writeSeed(output, "oneFace.dds", textureChoices("dds", kCube), qv::tools::dds(16, 16, "DXT1", 128, 0xFE00));
    writeSeed(output, "deepClaim.dds", textureChoices("dds", kVolume),
              qv::tools::dds(16, 16, "DXT1", 128, 0x200000, 64));
    writeSeed(output, "overflow.ktx", textureChoices("ktx"), qv::tools::ktxLevels(4, 4, {200000}));
    writeSeed(output, "wrapped.ktx", textureChoices("ktx"), qv::tools::ktxLevels(4, 4, std::vector<std::uint32_t>(257, 8)));
    writeSeed(output, "shortRows.bmp", textureChoices("bmp"),
              PictureBytes().text("BM").le32(70).le32(0).le32(54).le32(40).le32(100).le32(100).le16(1).le16(24).zeros(40).bytes);
    writeSeed(output, "shortPixels.tga", textureChoices("tga"),
              PictureBytes().zeros(2).u8(2).zeros(9).le16(1000).le16(1000).u8(24).u8(0).bytes);
    writeSeed(output, "cutHeader.dds", textureChoices("dds"), qv::tools::dds(16, 16, "DXT1", 0).substr(0, 100));
    writeSeed(output, "cutHeader.pkm", textureChoices("pkm"), qv::tools::pkm(4, 4, 0).substr(0, 15));
    writeSeed(output, "unknownCode.dds", textureChoices("dds"), qv::tools::dds(16, 16, "DXT9", 128));
    writeSeed(output, "wideChannels.pic", textureChoices("pic"), qv::tools::pic(6, 3, 0, 16));
    // Image data whose stream ends past it, or yields more than the rows.
    const std::string stream = qv::tools::pngDeflated(rows, 9);
    writeSeed(output, "cutStream.png", textureChoices("png"), qv::tools::png(rgba, stream.substr(0, stream.size() / 2)));
    writeSeed(output, "longStream.png", textureChoices("png"), qv::tools::png(rgba, qv::tools::pngDeflated(rows + rows, 9)));
    // An image data chunk longer than the file.
    writeSeed(output, "longChunk.png", textureChoices("png"),
              qv::tools::png(rgba, stream).replace(33, 4, PictureBytes().be32(0x73697401).bytes));
    writeCodecSeeds(output);
}

}  // namespace

int main(int argc, char** argv) {
    return qv::tools::runSeedWriter(argc, argv, "QvTextureSeeds", "texture",
                                    [](const fs::path& output, const fs::path& scratch) {
                                        Ogre::LogManager logs;
                                        logs.createLog("textureSeeds", true, false, true);
                                        Ogre::Root root("", "", "");
                                        root.loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/Codec_STBI");
                                        writeSeeds(output, scratch);
                                    });
}
