// QvTextureSeeds <output directory>: writes the texture fuzz target's seeds
// (TextureFuzzInput.h), honest small pictures of every format the game's
// codecs read: PNG and DDS written by OGRE's own codecs, JPEG by libjpeg (of
// every form writers give: JpegWriter.h), the others (and PNGs of every
// colour type, depth and transparency) built byte by byte
// (PictureWriters.h); some asking for a cube, a volume, an array, no
// mipmaps or luminance as alpha, some without extension; pictures the check
// refuses (claims beyond their files or the bound on decoding, cut headers,
// formats, faces, levels or packets OGRE does not read, pixels its decoder
// would read unwritten, pixels of no bytes), as the engine's tests of the
// check give them; GIFs, PSDs and Radiance pictures coded as writers code
// them; and damaged or huge PNGs and JPEGs the game's codecs refuse or read
// with a warning, as their tests give them (under other formats' names too).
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
        {"rgbUnderJfif.jpg", {16, 8, 3, false, 1, 1, false, 0, false, 85, false, true, true}},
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
    // Chunks libpng is not handed: metadata, a private chunk (and the tRNS it is).
    writeSeed(output, "metadata.png", textureChoices("png"),
              png(rgb8, pngDeflated(pngRows(rgb8), 6), 0, false,
                  pngChunk("iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0<x/>", 26)) + pngChunk("prVt", std::string(300, 'p')) +
                      pngChunk("tRNS", PictureBytes().be16(0).be16(37).be16(74).bytes)));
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
    writeSeed(output, "refiningScans.jpg", textureChoices("jpg"), qv::tools::refiningScansJpeg());
    const std::string whole = qv::tools::jpegOf({32, 24, 3});
    writeSeed(output, "cut.jpg", textureChoices("jpg"), whole.substr(0, whole.size() / 2));
    writeSeed(output, "fillBytes.jpg", textureChoices("jpg"), std::string(5, '\xFF') + whole);
    writeSeed(output, "namedBitmap.jpg", textureChoices("jpg"), qv::tools::bmp(3, 2));
}

void writeSeeds(const fs::path& output, const fs::path& scratch) {
    using qv::tools::bmp;
    using qv::tools::gif;
    using qv::tools::hdr;
    using qv::tools::kLuminanceAsAlpha;
    using qv::tools::kNoMipmaps;
    using qv::tools::netpbm;
    using qv::tools::psd;
    using qv::tools::tga;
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
    // As writers code them: LZW (a table cleared when full, and one coded on), PackBits, Radiance runs.
    using qv::tools::PictureFill;
    qv::tools::GifForm lzw;
    lzw.width = 37;
    lzw.height = 21;
    lzw.fill = PictureFill::Stripes;
    writeSeed(output, "lzw.gif", textureChoices("gif"), qv::tools::lzwGif(lzw));
    lzw.width = lzw.height = 96;
    lzw.fill = PictureFill::Flat;
    lzw.deferredClear = true;
    writeSeed(output, "deferredClear.gif", textureChoices("gif", 0, kNoMipmaps), qv::tools::lzwGif(lzw));
    writeSeed(output, "packBits.psd", textureChoices("psd"), qv::tools::psdRuns(13, 7, PictureFill::Stripes, 4));
    writeSeed(output, "codedRuns.hdr", textureChoices("hdr"), qv::tools::hdrRuns(20, 5, PictureFill::Stripes));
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
    // Without extension: OGRE picks the codec by the file's mark.
    const std::string unnamed = "";
    writeSeed(output, "unnamedDxt1", textureChoices(unnamed), qv::tools::dds(16, 16, "DXT1", 4 * 4 * 8));
    writeSeed(output, "unnamedLevels", textureChoices(unnamed, 0, kNoMipmaps), qv::tools::ktxLevels(8, 8, {32, 8, 8, 8}));
    writeSeed(output, "unnamedBlocks", textureChoices(unnamed), qv::tools::astc(20, 9, 3 * 2 * 16));
    writeSeed(output, "unnamedHuge", textureChoices(unnamed), qv::tools::dds(65536, 65536, "DXT1", 84));
    // Every field OGRE's codecs read: mipmaps, faces, levels, ASTC blocks (honest and held).
    writeSeed(output, "mipmaps.dds", textureChoices("dds"), qv::tools::dds(16, 16, "DXT1", 128 + 32 + 8 + 8 + 8, 0, 0, 4, 0, 5));
    writeSeed(output, "shortMipmaps.dds", textureChoices("dds"), qv::tools::dds(16, 16, "DXT1", 128, 0, 0, 4, 0, 5));
    writeSeed(output, "cube.ktx", textureChoices("ktx", kCube), qv::tools::ktxLevels(16, 16, {128, 32, 8, 8, 8}, false, 6));
    writeSeed(output, "noFace.ktx", textureChoices("ktx"), qv::tools::ktxLevels(16, 16, {128}, false, 0));
    writeSeed(output, "twoFaces.ktx", textureChoices("ktx"), qv::tools::ktxLevels(16, 16, {128}, false, 2));
    writeSeed(output, "threeFaces.ktx", textureChoices("ktx", kCube), qv::tools::ktxLevels(16, 16, {128}, false, 3));
    writeSeed(output, "fewer.ktx", textureChoices("ktx"), qv::tools::ktxLevels(16, 16, {64}) + std::string(64, '\0'));
    writeSeed(output, "volume.astc", textureChoices("astc", kVolume), qv::tools::astc(16, 16, 256, 4, 4, 4, 4));
    writeSeed(output, "sevenBlocks.astc", textureChoices("astc"), qv::tools::astc(16, 16, 1024, 7, 7));
    // The STBI plug-in's: claims beyond their files or the bound, and what its decoder read unwritten or asserted on.
    writeSeed(output, "huge.psd", textureChoices("psd"), psd(16384, 16384, false));
    writeSeed(output, "huge.gif", textureChoices("gif"), gif(16384, 16384, 2));
    writeSeed(output, "fewCodes.gif", textureChoices("gif"), gif(1000, 1000, 2));
    writeSeed(output, "huge.hdr", textureChoices("hdr"), hdr(13000, 13000, 0));
    writeSeed(output, "openLine.hdr", textureChoices("hdr"), qv::tools::radianceHead() + "-Y 8 +X 80");
    writeSeed(output, "unpacked.hdr", textureChoices("hdr"), qv::tools::radianceHead() + "-Y 3 +X 16\n" + std::string(192, '\x80'));
    writeSeed(output, "wideMask.bmp", textureChoices("bmp"), qv::tools::bmpOfMasks(0x3FF, 0x7C00, 0x8000));
    writeSeed(output, "masks.bmp", textureChoices("bmp"), qv::tools::bmpOfMasks(0xF800, 0x7E0, 0x1F));
    writeSeed(output, "pastPalette.bmp", textureChoices("bmp"),
              qv::tools::bmpOfIndices(std::string("\x00\x01\xC8\x01\x01\x00\x01\x00", 8)));
    writeSeed(output, "noMap.tga", textureChoices("tga"), qv::tools::tgaIndexed(0));
    writeSeed(output, "map.tga", textureChoices("tga"), qv::tools::tgaIndexed(3));
    writeSeed(output, "short.pgm", textureChoices("pgm"), "P5\n4 4\n255\n" + std::string(15, 'x'));
    // Pixels of no bytes: a GIF's screen beyond its frame (past the floor, and a writer's logical screen within
    // it), a PIC packet of no channel.
    writeSeed(output, "screen.gif", textureChoices("gif"), qv::tools::gifOfAPixel(7700, 7700));
    qv::tools::GifForm logicalScreen;
    logicalScreen.width = logicalScreen.height = 512;
    logicalScreen.frameWidth = logicalScreen.frameHeight = 16;
    writeSeed(output, "logicalScreen.gif", textureChoices("gif"), qv::tools::lzwGif(logicalScreen));
    writeSeed(output, "noChannel.pic", textureChoices("pic"), qv::tools::picOfNoChannel(300, 200, 0));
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
