// The game's PNG and JPEG codecs (libpng, libjpeg-turbo) in place of the
// STBI plug-in's: honest pictures come out as the plug-in gave them (PNG
// pixels exact, JPEG pixels within the two decoders' rounding); damaged and
// huge ones are refused within the bounds, said naming the file, and the
// layer showing them is drawn blank; whatever the name, the content picks
// the decoder.
#include "TextureLayerSaying.h"
#include "VisualsTestEnvironment.h"

#include "OgreChanges/PictureCodecs.h"
#include "OgreChanges/PngChunkSieve.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/MaterialTextureCheck.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "Platform/Pictures/JpegDecoder.h"
#include "Platform/Pictures/JpegWork.h"
#include "Quivrance/Resource/Visual/VisualManager.h"
#include "tests/support/IndexedTestFolder.h"
#include "tools/TextureWriters/JpegWriter.h"
#include "tools/TextureWriters/PictureWriters.h"

#include <Ogre.h>
#include <OgreCodec.h>
#include <OgreImageCodec.h>
#include <OgreScriptCompiler.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace picturecodecs {

using qv::tools::dcRefiningScansJpeg;
using qv::tools::deflatedZeros;
using qv::tools::JpegForm;
using qv::tools::jpegAfterCameraData;
using qv::tools::jpegOf;
using qv::tools::jpegWithDcTable;
using qv::tools::manyScansJpeg;
using qv::tools::undefinedTableJpeg;
using qv::tools::withScanRepeated;
using qv::tools::PictureBytes;
using qv::tools::png;
using qv::tools::pngChunk;
using qv::tools::pngDeflated;
using qv::tools::PngHeader;
using qv::tools::pngRows;
using qv::tools::progressiveFrame;

qvtest::IndexedTestFolder& pictureFolder() {
    static qvtest::IndexedTestFolder folder("qv-picture-codecs-");
    return folder;
}

// The STBI plug-in's codecs, kept as the game's take their names.
std::map<std::string, Ogre::ImageCodec*>& pluginCodecs() {
    static std::map<std::string, Ogre::ImageCodec*> codecs;
    return codecs;
}

void useGameCodecs() {
    qvtest::ensureVisualsEnvironment();
    if (!pluginCodecs().empty()) return;
    if (!Ogre::Codec::isCodecRegistered("png"))
        Ogre::Root::getSingleton().loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/Codec_STBI");
    for (const char* type : {"png", "jpg", "jpeg", "bmp", "tga"})
        pluginCodecs()[type] = dynamic_cast<Ogre::ImageCodec*>(Ogre::Codec::getCodec(type));
    qv::ogre::usePictureLibraries(&qv::core::reportDataError);
}

struct Decoded {
    bool decoded = false;
    std::uint32_t width = 0, height = 0;
    Ogre::PixelFormat format = Ogre::PF_UNKNOWN;
    std::string pixels;
};

Ogre::DataStreamPtr streamOf(const std::string& name, const std::string& bytes) {
    return Ogre::DataStreamPtr(new Ogre::MemoryDataStream(name, const_cast<char*>(bytes.data()), bytes.size()));
}

// The picture as the STBI plug-in's codec of the type gave it (through the
// plug-in's own entry, which OGRE 1.12 calls deprecated).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
Decoded byPlugin(const std::string& bytes, const std::string& type) {
    Decoded decoded;
    try {
        const Ogre::Codec::DecodeResult result = pluginCodecs().at(type)->decode(streamOf("plugin." + type, bytes));
        const auto* data = static_cast<const Ogre::ImageCodec::ImageData*>(result.second.get());
        decoded = {true, data->width, data->height, data->format,
                   std::string(reinterpret_cast<const char*>(result.first->getPtr()), data->size)};
    } catch (const Ogre::Exception&) {
    }
    return decoded;
}
#pragma GCC diagnostic pop

// The picture as the game's codecs give it to OGRE's image, by the type or
// (none given) by the magic number; `said` gets what they said.
Decoded byGame(const std::string& bytes, const std::string& name, const std::string& type, std::string& said) {
    Decoded decoded;
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    try {
        Ogre::Image image;
        image.load(streamOf(name, bytes), type);
        decoded = {true, image.getWidth(), image.getHeight(), image.getFormat(),
                   std::string(reinterpret_cast<const char*>(image.getData()), image.getSize())};
    } catch (const Ogre::Exception&) {
    }
    said = testing::internal::GetCapturedStderr();
    return decoded;
}

struct Sample {
    std::string name;  // its extension names the codec
    std::string bytes;
};

std::string typeOf(const std::string& name) {
    std::string type = name.substr(name.rfind('.') + 1);
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return type;
}

// An iTXt chunk of XMP of about `bytes` bytes, as image editors write it.
std::string xmpChunk(std::size_t bytes) {
    const std::string head = std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + "<x:xmpmeta xmlns:x='adobe:ns:meta/'>";
    const std::string tail = "</x:xmpmeta>";
    return pngChunk("iTXt", head + std::string(bytes - head.size() - tail.size(), ' ') + tail);
}

// PNGs of every colour type and depth, with transparency, interlaced, in
// every zlib level, in chunks of a byte, with colour chunks the decoders
// leave unapplied, and padded past their rows as a writer in use pads them.
std::vector<Sample> generatedPngs() {
    std::vector<Sample> samples;
    const PngHeader kinds[] = {{13, 7, 1, 0},  {13, 7, 2, 0},  {13, 7, 4, 0},  {13, 7, 8, 0}, {13, 7, 16, 0},
                               {13, 7, 1, 3},  {13, 7, 2, 3},  {13, 7, 4, 3},  {13, 7, 8, 3}, {13, 7, 8, 4},
                               {13, 7, 16, 4}, {13, 7, 8, 2},  {13, 7, 16, 2}, {13, 7, 8, 6}, {13, 7, 16, 6},
                               {1, 1, 1, 0},   {300, 2, 8, 2}, {3, 200, 4, 3}};
    for (const PngHeader& kind : kinds)
        for (bool interlaced : {false, true}) {
            PngHeader header = kind;
            header.interlaced = interlaced;
            const std::string name = "kind" + std::to_string(header.width) + "x" + std::to_string(header.height) + "d" +
                                     std::to_string(header.depth) + "c" + std::to_string(header.colour) +
                                     (interlaced ? "i" : "") + ".png";
            samples.push_back({name, png(header, pngDeflated(pngRows(header), 6))});
        }
    // Transparency by a tRNS chunk: a grey level, an RGB colour (of 8 and
    // 16 bits, 16 compared whole), palette entries (fewer than the palette).
    const struct {
        const char* name;
        PngHeader header;
        std::string trns;
    } transparent[] = {
        {"greyKey1.png", {13, 7, 1, 0}, PictureBytes().be16(1).bytes},
        {"greyKey2.png", {13, 7, 2, 0}, PictureBytes().be16(2).bytes},
        {"greyKey4.png", {13, 7, 4, 0, true}, PictureBytes().be16(5).bytes},
        {"greyKey8.png", {13, 7, 8, 0}, PictureBytes().be16(37).bytes},
        {"greyKey16.png", {13, 7, 16, 0}, PictureBytes().be16(0x254A).bytes},
        {"rgbKey8.png", {13, 7, 8, 2}, PictureBytes().be16(0).be16(37).be16(74).bytes},
        {"rgbKey16.png", {13, 7, 16, 2, true}, PictureBytes().be16(0x0025).be16(0x4A6F).be16(0x94B9).bytes},
        {"paletteAlpha.png", {13, 7, 8, 3}, "\x80"},
        {"paletteAlpha2.png", {13, 7, 2, 3, true}, std::string("\x00\x40", 2)},
    };
    for (const auto& t : transparent)
        samples.push_back({t.name, png(t.header, pngDeflated(pngRows(t.header), 6), 0, false, pngChunk("tRNS", t.trns))});
    const PngHeader rgba{37, 21, 8, 6};
    const std::string rows = pngRows(rgba);
    for (int level = 0; level <= 9; ++level)
        samples.push_back({"level" + std::to_string(level) + ".png", png(rgba, pngDeflated(rows, level))});
    samples.push_back({"bytePieces.png", png(rgba, pngDeflated(rows, 9), 1)});
    const std::string colourChunks = pngChunk("gAMA", PictureBytes().be32(45455).bytes) +
                                     pngChunk("sRGB", "\x01") + pngChunk("sBIT", "\x05\x06\x05\x08") +
                                     pngChunk("tEXt", std::string("Comment\0made here", 17));
    samples.push_back({"colourChunks.png", png(rgba, pngDeflated(rows, 6), 0, false, colourChunks)});
    // Metadata as editors write it, and a private chunk, longer than the
    // limit on the chunks libpng keeps (1 MiB): passed over unsaid.
    for (const auto& [name, chunk] : {std::make_pair("xmp1100k.png", xmpChunk(1100 * 1024)),
                                      std::make_pair("private3m.png", pngChunk("prVt", std::string(3 << 20, 'p'))),
                                      std::make_pair("exif.png", pngChunk("eXIf", "MM\0*" + std::string(2 << 20, '\0'))),
                                      std::make_pair("comment.png", pngChunk("zTXt", std::string("Comment\0\0", 9) +
                                                                                        pngDeflated(std::string(1 << 21, 'z'), 9)))})
        samples.push_back({name, png(rgba, pngDeflated(rows, 6), 0, false, chunk)});
    const PngHeader rgb8{8, 8, 8, 2};
    for (int padding : {1, 8})
        samples.push_back({"padded" + std::to_string(padding) + ".png",
                           png(rgb8, pngDeflated(pngRows(rgb8) + std::string(padding, '\0'), 9))});
    // A compressed stream whose header states a window of 256 bytes, its
    // references a row (361 bytes) back: the plug-in heeded no window.
    const PngHeader sameRows{120, 10, 8, 2};
    std::string repeatedRows;
    for (std::uint32_t y = 0; y < sameRows.height; ++y) repeatedRows += pngRows({sameRows.width, 1, 8, 2});
    std::string smallWindow = pngDeflated(repeatedRows, 9);
    smallWindow.replace(0, 2, "\x08\x1D");
    samples.push_back({"smallWindow.png", png(sameRows, smallWindow)});
    // Rows of zeros deflated as far as zlib goes (about 1030 bytes of a
    // byte): at the edge of what a file's bytes can hold.
    for (bool interlaced : {false, true}) {
        const PngHeader zeros{2048, 2048, 8, 0, interlaced};
        samples.push_back({interlaced ? "zerosInterlaced.png" : "zeros.png",
                           png(zeros, pngDeflated(std::string(pngRows(zeros).size(), '\0'), 9))});
    }
    return samples;
}

// CgBI PNGs (a PNG reworked for phones: a CgBI chunk first, the deflate
// stream without zlib's header, pixels BGR premultiplied, which the rows
// here are not always: the plug-in's division then overflows), of every
// colour type, with transparency, interlaced, and one of many chunks over
// several of the codecs' blocks.
std::vector<Sample> generatedCgbiPngs() {
    const struct {
        const char* name;
        PngHeader header;
        std::string trns;
    } forms[] = {
        {"cgbiRgba.png", {13, 7, 8, 6}, ""},
        {"cgbiRgb.png", {13, 7, 8, 2}, ""},
        {"cgbiGrey.png", {13, 7, 8, 0}, ""},
        {"cgbiGreyAlpha.png", {13, 7, 8, 4}, ""},
        {"cgbiGrey16.png", {13, 7, 16, 0}, ""},
        {"cgbiPalette.png", {13, 7, 8, 3}, ""},
        {"cgbiPalette4.png", {13, 7, 4, 3}, "\x80"},
        {"cgbiRgbKey.png", {13, 7, 8, 2}, PictureBytes().be16(0).be16(37).be16(74).bytes},
        {"cgbiInterlaced.png", {37, 21, 8, 6, true}, ""},
    };
    std::vector<Sample> samples;
    for (const auto& f : forms)
        samples.push_back({f.name, png(f.header, pngDeflated(pngRows(f.header), 6, true), 0, true,
                                       f.trns.empty() ? "" : pngChunk("tRNS", f.trns))});
    const PngHeader large{300, 300, 8, 6};
    samples.push_back({"cgbiLarge.png", png(large, pngDeflated(pngRows(large), 1, true), 1000, true)});
    return samples;
}

// JPEGs of the forms writers give, of sizes that leave partial blocks.
std::vector<Sample> generatedJpegs() {
    const struct {
        const char* name;
        JpegForm form;
    } forms[] = {
        {"yuv420.jpg", {61, 37, 3}},
        {"yuv422.jpg", {64, 48, 3, false, 2, 1}},
        {"yuv422Odd.jpg", {65, 48, 3, false, 2, 1}},
        {"yuv440.jpg", {33, 65, 3, false, 1, 2}},
        {"yuv444.jpg", {40, 40, 3, false, 1, 1}},
        {"yuv411.jpg", {70, 20, 3, false, 4, 1}},
        {"grey.jpg", {50, 31, 1}},
        {"progressive.jpg", {77, 53, 3, false, 2, 2, true}},
        {"progressiveGrey.jpeg", {45, 45, 1, false, 1, 1, true}},
        {"restarts.jpg", {96, 64, 3, false, 2, 2, false, 1}},
        {"optimised.jpg", {90, 60, 3, false, 2, 2, false, 0, true}},
        {"best.jpg", {64, 64, 3, false, 1, 1, false, 0, false, 100}},
        {"worst.jpg", {64, 64, 3, false, 2, 2, false, 0, false, 5}},
        {"onePixel.jpg", {1, 1, 3}},
        {"cmyk.jpg", {30, 20, 4, false, 1, 1}},
        {"ycck.jpg", {30, 20, 4, true, 1, 1}},
        {"tall.jpeg", {17, 300, 3}},
        {"rgb.jpg", {40, 30, 3, false, 1, 1, false, 0, false, 85, false, true}},
        {"rgbUnderJfif.jpg", {40, 30, 3, false, 1, 1, false, 0, false, 85, false, true, true}},
    };
    std::vector<Sample> samples;
    unsigned seed = 1;
    for (const auto& f : forms) samples.push_back({f.name, jpegOf(f.form, seed++)});
    // Fill bytes (0xFF), which may stand before any marker, before the start's.
    samples.push_back({"fillBytes.jpg", std::string(5, '\xFF') + jpegOf({24, 16, 3}, seed++)});
    return samples;
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// PNG and JPEG pictures of the machine's packages (OGRE's own, a theme's
// icons of every size), and of the folder QV_SAMPLE_PICTURES names (OGRE's
// sample media, say), in name order.
std::vector<Sample> foundPictures() {
    namespace fs = std::filesystem;
    std::vector<Sample> samples;
    const auto add = [&samples](const fs::path& folder, std::size_t most) {
        std::error_code failure;
        if (!fs::is_directory(folder, failure)) return;
        std::vector<fs::path> found;
        for (auto entry = fs::recursive_directory_iterator(folder, failure); !failure && entry != fs::end(entry);
             entry.increment(failure)) {
            const std::string type = typeOf(entry->path().filename().string());
            if (entry->is_regular_file() && (type == "png" || type == "jpg" || type == "jpeg"))
                found.push_back(entry->path());
        }
        std::sort(found.begin(), found.end());
        // Evenly through the folder, so that a large one gives each of its kinds.
        const std::size_t step = std::max<std::size_t>(1, found.size() / most);
        for (std::size_t i = 0; i < found.size(); i += step)
            samples.push_back({found[i].string(), fileBytes(found[i])});
    };
    add("/usr/share/OGRE", 50);
    add("/usr/share/icons", 150);
    add("/usr/share/pixmaps", 50);
    if (const char* folder = std::getenv("QV_SAMPLE_PICTURES")) add(folder, 1000000);
    return samples;
}

// How far two decodings of a JPEG may differ: the decoders' integer IDCTs,
// chroma upsampling and colour conversion round apart.
constexpr int kJpegLargestDifference = 12;
constexpr double kJpegMeanDifference = 1.0;

TEST(PictureCodecs, HonestPicturesComeOutAsThePluginGaveThem) {
    useGameCodecs();
    std::vector<Sample> samples = generatedPngs();
    for (Sample& s : generatedCgbiPngs()) samples.push_back(std::move(s));
    for (Sample& s : generatedJpegs()) samples.push_back(std::move(s));
    const std::size_t generated = samples.size();
    for (Sample& s : foundPictures()) samples.push_back(std::move(s));
    EXPECT_GT(samples.size(), generated) << "no picture of the machine's packages was found";
    for (const Sample& s : samples) {
        const std::string type = typeOf(s.name);
        const Decoded plugin = byPlugin(s.bytes, type);
        if (!plugin.decoded) {
            ADD_FAILURE() << s.name << ": the plug-in does not read it";
            continue;
        }
        std::string said;
        const Decoded game = byGame(s.bytes, std::filesystem::path(s.name).filename().string(), type, said);
        EXPECT_EQ(said, "") << s.name;
        ASSERT_TRUE(game.decoded) << s.name;
        EXPECT_EQ(game.width, plugin.width) << s.name;
        EXPECT_EQ(game.height, plugin.height) << s.name;
        EXPECT_EQ(Ogre::PixelUtil::getFormatName(game.format), Ogre::PixelUtil::getFormatName(plugin.format)) << s.name;
        ASSERT_EQ(game.pixels.size(), plugin.pixels.size()) << s.name;
        if (s.bytes.compare(0, 4, "\x89PNG") == 0) {
            EXPECT_TRUE(game.pixels == plugin.pixels) << s.name << ": PNG pixels differ";
            continue;
        }
        int largest = 0;
        double total = 0;
        const std::size_t channels = Ogre::PixelUtil::getNumElemBytes(game.format);
        for (std::size_t i = 0; i < game.pixels.size(); ++i) {
            const int difference = std::abs(int(static_cast<unsigned char>(game.pixels[i])) -
                                            int(static_cast<unsigned char>(plugin.pixels[i])));
            total += difference;
            // The plug-in's decoder weighs the wrong neighbour in the first
            // column of the last chroma sample when the chroma is halved
            // across alone (4:2:2; the last column of an odd width):
            // libjpeg-turbo's is right.
            if (i / channels % game.width != 2 * ((game.width + 1) / 2 - 1)) largest = std::max(largest, difference);
        }
        EXPECT_LE(largest, kJpegLargestDifference) << s.name;
        EXPECT_LE(total / std::max<std::size_t>(game.pixels.size(), 1), kJpegMeanDifference) << s.name;
    }
}

struct LayerCase {
    std::string texture;
    std::string bytes;
    std::string said;  // the codec's line ("" for none)
    bool loads;
};

// A JPEG coded arithmetically, which the plug-in did not read.
std::string arithmeticJpeg() {
    JpegForm form{64, 64, 3};
    form.arithmetic = true;
    return jpegOf(form);
}

// A DC scan of a grey picture of 13312 x 13312 pixels (2.8 million blocks,
// a bit each), then 499 scans refining it that hold no data (351 KB in
// all): within the bounds of its size and scans, it kept the game half a
// minute. Refused at the first scan past what its bytes pay for.
struct DcRefinements {
    std::string bytes = dcRefiningScansJpeg(13312, 13312, 499);
    std::string said() const {
        const std::uint64_t blocks = 1664 * 1664, allowed = qv::platform::jpegWalksAllowed(bytes.size());
        return "its scans walk its blocks " + std::to_string((allowed / blocks + 1) * blocks) + " times, more than the " +
               std::to_string(allowed) + " its " + std::to_string(bytes.size()) + " bytes pay for";
    }
};

std::vector<LayerCase> layerCases() {
    const PngHeader rgb8{8, 8, 8, 2}, palette8{8, 8, 8, 3};
    const std::string plainPng = png(rgb8, pngDeflated(pngRows(rgb8), 6));
    const std::string whole = jpegOf({128, 128, 3});
    const std::string cgbi = pngChunk("CgBI", std::string(70000, '\x20'));
    const std::string cgbiPng = std::string("\x89PNG\r\n\x1A\n") + cgbi +
                                png(rgb8, deflatedZeros(1500, true)).substr(8);
    const std::string decoderStops = "the JPEG decoder stops: ";
    const DcRefinements dcRefinements;
    // Headers claiming more than their files hold: rows that would inflate
    // from more bytes than the file has (deflate makes 1032 of a byte at
    // most), blocks whose DC would take more bits than it has, pixels and
    // a progressive picture's coefficients beyond what a picture may take.
    const std::string manyRows = png({4000, 4000, 8, 6}, pngDeflated(std::string(2 * 16001, '\0'), 9));
    const std::string manyBlocks = "\xFF\xD8" + jpegWithDcTable(8192, 8192, 5) + std::string(64, '\x55') + "\xFF\xD9";
    const auto fileText = [](const std::string& bytes) {
        return " bytes at least, more than the " + std::to_string(bytes.size()) + " bytes of the file";
    };
    return {
        // Zero bytes past the rows in the compressed stream: a writer in use adds them.
        {"paddedRows.png", png(rgb8, pngDeflated(pngRows(rgb8) + std::string(8, '\0'), 9)), "", true},
        // 1.1 MB of XMP, as an editor writes it: passed over, unsaid.
        {"xmp1100k.png", png(rgb8, pngDeflated(pngRows(rgb8), 6), 0, false, xmpChunk(1100 * 1024)), "", true},
        // Chunks libpng holds whole before it reads them (a 40 MB one took a
        // minute): a transparency longer than any libpng reads is passed
        // over as libpng passes it over; a palette longer than its limit on a
        // chunk is refused before it is held.
        {"longTransparency.png",
         png(palette8, pngDeflated(pngRows(palette8), 6), 0, false, pngChunk("tRNS", std::string(2 << 20, '\x80'))), "",
         true},
        {"longPalette.png", png(rgb8, pngDeflated(pngRows(rgb8), 6), 0, false, pngChunk("PLTE", std::string(1048578, '\x40'))),
         "its PLTE chunk claims 1048578 bytes, more than the 1048576 the PNG decoder reads of a chunk other than the "
         "image data",
         false},
        // JPEG content under a PNG's name, its tables past the first 64 KiB.
        {"wideDifference.png", jpegAfterCameraData(jpegWithDcTable(8, 8, 17)),
         decoderStops + "Bogus Huffman table definition", false},
        {"hugeFrame.png", jpegAfterCameraData(jpegWithDcTable(32768, 32768, 5)),
         "its JPEG header claims 32768 x 32768 pixels, more than 16384 on a side", false},
        {"undefinedTable.jpg", undefinedTableJpeg(),
         decoderStops + "Quantization table 0x01 was not defined (after the warning: Corrupt JPEG data: 69 "
                        "extraneous bytes before marker 0xc0)",
         false},
        // A CgBI chunk of 70,000 bytes, then a compressed stream of 1.5 MB
        // that inflates to 1.5 GB: read as the plug-in read it, its rows
        // alone inflated.
        {"cgbi.png", cgbiPng, "", true},
        {"cgbi16.png", png({8, 8, 16, 2}, pngDeflated(pngRows({8, 8, 16, 2}), 6, true), 0, true),
         "it is a CgBI PNG of 16-bit colour samples, which the game does not read", false},
        {"manyRows.png", manyRows, "its PNG header claims 4000 x 4000 pixels, which take 62020" + fileText(manyRows),
         false},
        {"hugePixels.png", png({16384, 8193, 8, 6}, pngDeflated(std::string(65537, '\0'), 9)),
         "its PNG header claims 16384 x 8193 pixels, whose decoding takes 536936448 bytes, more than the 536870912 a "
         "picture may take",
         false},
        {"manyBlocks.jpg", manyBlocks, "its JPEG header claims 8192 x 8192 pixels, which take 131072" + fileText(manyBlocks),
         false},
        // 192 MB of pixels, and 384 MB of coefficients kept between scans.
        {"progressiveCoefficients.jpg", "\xFF\xD8" + progressiveFrame(8000, 8000) + std::string(400000, '\0') + "\xFF\xD9",
         "its JPEG header claims 8000 x 8000 pixels, whose decoding takes more than the 536870912 bytes a picture may "
         "take",
         false},
        {"arithmetic.jpg", arithmeticJpeg(), "it is an arithmetic-coded JPEG, which the game does not read", false},
        {"wide.png", png({20000, 1, 8, 0}, pngDeflated(pngRows({20000, 1, 8, 0}), 6)),
         "the PNG decoder stops: Invalid IHDR data (after the warning: Image width exceeds user limit in IHDR)", false},
        {"manyScans.jpg", manyScansJpeg(), "its progressive scans are more than 500", false},
        {"dcRefinements.jpg", dcRefinements.bytes, dcRefinements.said(), false},
        {"cutRows.png", png({37, 21, 8, 6}, pngDeflated(pngRows({37, 21, 8, 6}), 0).substr(0, 1200)),
         "the PNG decoder stops: Not enough compressed data", false},
        // Its image data chunk claims 1.9 GB of the 470 bytes: the rows are
        // read from what there is, said (once they were whole, the reading
        // of the rest lost count and went on without end).
        {"longChunk.png",
         png({37, 21, 8, 6}, pngDeflated(pngRows({37, 21, 8, 6}), 9)).replace(33, 4, PictureBytes().be32(0x73697401).bytes),
         "the PNG decoder warns: IDAT: chunk data is too large; the picture is loaded as the decoder read it", true},
        // Cut short: said, and given as far as it goes.
        {"cut.jpg", whole.substr(0, whole.size() / 2),
         "the JPEG decoder warns: Premature end of JPEG file (2 warnings in all); the picture is loaded as the decoder "
         "read it",
         true},
        {"padded.jpeg", whole + std::string(64, '\0'), "", true},
        // Rows whole, then an end chunk claiming 4 GB: libpng stops on it in
        // the block the rows end in; the rows are the picture.
        {"damagedEnd.png",
         plainPng.substr(0, plainPng.size() - 12) + PictureBytes().be32(0xFFFFFFFF).text("IEND").be32(0).bytes,
         "", true},
        // Samples of 16 bits, which the plug-in does not read: its reason said.
        {"deepGrey.pgm", "P5\n2 2\n65535\n" + std::string(8, '\x40'),
         "the STBI plug-in refuses it (Error decoding image: max value > 255)", false},
        // No extension: found by the magic number.
        {"namelessPng", plainPng, "", true},
        {"namelessJpeg", whole, "", true},
        // Another format's content under a PNG's name goes on to the plug-in.
        {"bitmap.png",
         PictureBytes().text("BM").le32(54 + 4 * 2).le32(0).le32(54).le32(40).le32(1).le32(2).le16(1).le16(24)
             .zeros(24).u8(10).u8(20).u8(30).u8(0).u8(40).u8(50).u8(60).u8(0).bytes,
         "", true},
    };
}

// Through the game's file reading, as a material's texture on a visual.
TEST(PictureCodecs, DamagedAndHugePicturesAreSaidAndTheirLayersDrawnBlank) {
    useGameCodecs();
    EXPECT_FALSE(byPlugin(arithmeticJpeg(), "jpg").decoded) << "the plug-in reads an arithmetic-coded JPEG";
    qv::loader::installMediaStreamCheck();
    qv::loader::installMaterialTextureCheck();
    int index = 0;
    for (const LayerCase& c : layerCases()) {
        const qvtest::LayerSaying saying =
            qvtest::layerSaying(pictureFolder(), "PictureLayer" + std::to_string(index++), c.texture, c.bytes, 2);
        const std::string said = c.said.empty() ? "" : "Data error in " + c.texture + ": " + c.said +
                                                           (c.loads ? "\n" : "; the picture is not loaded\n");
        EXPECT_EQ(saying.said, said + (c.loads ? "" : qvtest::blankLayerLine(saying, c.texture))) << c.texture;
        const Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().getByName(c.texture, "General");
        EXPECT_EQ(texture && texture->isLoaded(), c.loads) << c.texture;
    }
}

// libpng is handed a PNG without the chunks it passes over (ancillary ones
// but tRNS, after the first chunk), however the file comes in pieces: it
// holds no byte of them. Chunks it refuses go to it: a critical chunk it
// does not know, a type not of letters, a first chunk of any type.
TEST(PictureCodecs, LibpngIsHandedNoneOfTheChunksItPassesOver) {
    const std::string signature = "\x89PNG\r\n\x1A\n";
    const std::string header = pngChunk("IHDR", PictureBytes().be32(8).be32(8).u8(8).u8(3).zeros(3).bytes);
    const std::string kept = pngChunk("PLTE", "\x10\x20\x30") + pngChunk("tRNS", "\x80") + pngChunk("XyZw", "x") +
                             pngChunk("a1cd", "y") + pngChunk("IDAT", std::string(300, 'd')) + pngChunk("IEND", "");
    const std::string passedOver = pngChunk("gAMA", PictureBytes().be32(45455).bytes) + xmpChunk(70000) +
                                   pngChunk("prVt", std::string(200000, 'p')) + pngChunk("zTXt", "c\0\0") +
                                   pngChunk("tRNS", std::string(257, 't'));
    struct Case {
        const char* form;
        std::string file, handed;
    };
    const Case cases[] = {
        {"among", signature + header + passedOver.substr(0, 16) + kept.substr(0, 15) + passedOver.substr(16) + kept.substr(15),
         signature + header + kept},
        {"first", signature + passedOver + header + kept, signature + passedOver.substr(0, 16) + header + kept},
    };
    for (const Case& c : cases)
        for (std::size_t piece : {std::size_t(1), std::size_t(5), std::size_t(8), std::size_t(4096), c.file.size()}) {
            qv::ogre::PngChunkSieve sieve;
            std::string handed;
            for (std::size_t at = 0; at < c.file.size(); at += piece)
                ASSERT_TRUE(sieve.pass(c.file.data() + at, std::min(piece, c.file.size() - at),
                                       [&handed](const char* bytes, std::size_t count) {
                                           handed.append(bytes, count);
                                           return true;
                                       }));
            EXPECT_TRUE(handed == c.handed) << c.form << " in pieces of " << piece << ": " << handed.size()
                                            << " bytes handed of " << c.handed.size();
        }
}

// libjpeg's progression of a grey picture (cjpeg's), and one that codes the
// DC once and refines each band of AC coefficients twice.
const std::vector<jpeg_scan_info> kGreyProgression = {{1, {0}, 0, 0, 0, 1},  {1, {0}, 1, 5, 0, 2},
                                                      {1, {0}, 6, 63, 0, 2}, {1, {0}, 1, 63, 2, 1},
                                                      {1, {0}, 0, 0, 1, 0},  {1, {0}, 1, 63, 1, 0}};
const std::vector<jpeg_scan_info> kDcOnceProgression = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 8, 0, 2},
                                                        {1, {0}, 9, 63, 0, 2}, {1, {0}, 1, 63, 2, 1},
                                                        {1, {0}, 1, 63, 1, 0}};

// The walks of a grey picture's scans over its blocks, as the guide to pictures and materials counts
// them: a walk of each block a scan, and a sixteenth of a walk more for each
// coefficient of the band a scan refines.
std::uint64_t walksOf(const std::vector<jpeg_scan_info>& scans, std::uint64_t blocks) {
    std::uint64_t walks = 0;
    for (const jpeg_scan_info& scan : scans)
        walks += blocks + (scan.Ss > 0 && scan.Ah > 0 ? blocks * std::uint64_t(scan.Se - scan.Ss + 1) / 16 : 0);
    return walks;
}

// Progressive JPEGs as honest encoders write them decode whatever their
// content, pictures of one colour among them (their bytes nearly all their
// DC scans' bit a block, the most walks a byte honest pictures ask); a
// picture's last refining scan given again is decoded as far as the bytes
// pay for its walks, and refused, said, one scan past them.
TEST(PictureCodecs, ProgressiveJpegsAreHeldToTheWorkTheirBytesPayFor) {
    useGameCodecs();
    const auto flat = [](int side, int components, std::vector<jpeg_scan_info> scans) {
        JpegForm form{side, side, components, false, 2, 2, true};
        form.flat = true;
        form.scans = std::move(scans);
        return jpegOf(form);
    };
    const struct {
        const char* name;
        std::string bytes;
    } honest[] = {
        {"cjpegGrey.jpg", flat(4096, 1, kGreyProgression)},
        {"cjpegColour.jpg", flat(4096, 3, {})},
        {"dcOnce.jpg", flat(8192, 1, kDcOnceProgression)},
        {"cjpegPhoto.jpg", jpegOf({1024, 768, 3, false, 2, 2, true})},
    };
    for (const auto& h : honest) {
        std::string said;
        const Decoded game = byGame(h.bytes, h.name, "jpg", said);
        EXPECT_TRUE(game.decoded) << h.name;
        EXPECT_EQ(said, "") << h.name;
    }

    // The last scan refines 63 coefficients of 65,536 blocks in a few bytes.
    const std::string base = flat(2048, 1, kGreyProgression);
    const std::uint64_t blocks = 256 * 256;
    const std::uint64_t baseWalks = walksOf(kGreyProgression, blocks);
    const std::uint64_t scanWalks = walksOf({kGreyProgression.back()}, blocks);
    int most = 0;
    while (baseWalks + (most + 1) * scanWalks <=
           qv::platform::jpegWalksAllowed(withScanRepeated(base, 5, most + 1).size()))
        ++most;
    ASSERT_GE(most, 2) << "the bound leaves the picture's scans no room";
    std::string said;
    const std::string atTheBound = withScanRepeated(base, 5, most);
    EXPECT_TRUE(byGame(atTheBound, "atTheBound.jpg", "jpg", said).decoded) << said;
    EXPECT_EQ(said.find("Data error in atTheBound.jpg: the JPEG decoder warns: Inconsistent progression sequence"), 0u)
        << said;
    const std::string pastTheBound = withScanRepeated(base, 5, most + 1);
    EXPECT_FALSE(byGame(pastTheBound, "pastTheBound.jpg", "jpg", said).decoded);
    EXPECT_EQ(said, "Data error in pastTheBound.jpg: its scans walk its blocks " +
                        std::to_string(baseWalks + (most + 1) * scanWalks) + " times, more than the " +
                        std::to_string(qv::platform::jpegWalksAllowed(pastTheBound.size())) + " its " +
                        std::to_string(pastTheBound.size()) + " bytes pay for; the picture is not loaded\n");
}

// A JPEG's bytes held in memory, handed to the decoder whole.
class HeldJpegBytes : public qv::platform::JpegBytes {
public:
    explicit HeldJpegBytes(const std::string& bytes) : mBytes(bytes) {}
    Block next() override {
        if (mGiven) return {};
        mGiven = true;
        return {reinterpret_cast<const unsigned char*>(mBytes.data()), mBytes.size()};
    }
    std::uint64_t skip(std::uint64_t) override { return 0; }
    std::optional<std::uint64_t> bytesLeft() const override { return mGiven ? 0 : mBytes.size(); }

private:
    const std::string& mBytes;
    bool mGiven = false;
};

// A marker of the reserved range (0x02 to 0xBF) in a scan's data: libjpeg-
// turbo passes over its two bytes at the next restart, where a reading of
// its two bytes after as a length passed over the scans after it, 100 of
// them refining the DC of 65,536 blocks, counted only as the decoder
// reached them, after it had walked 35. They are counted from their
// headers, before the decoder reads any.
TEST(PictureCodecs, ScansAfterAReservedMarkerAreCountedBeforeAnyIsDecoded) {
    using qv::tools::jpegSegment;
    using qv::tools::PictureBytes;
    const std::string refining = jpegSegment(0xDA, PictureBytes().u8(1).u8(1).u8(0x00).u8(0).u8(0).u8(0x10).bytes);
    std::string hidden;
    for (int i = 0; i < 100; ++i) hidden += refining;
    // Its "length" reaches past the restart marker and the scans, to the end.
    const std::size_t reach = 2 + 2 + hidden.size();
    const std::string bytes =
        "\xFF\xD8" + jpegSegment(0xDB, std::string(1, '\0') + std::string(64, '\x01')) +
        jpegSegment(0xC2, PictureBytes().u8(8).be16(2048).be16(2048).u8(1).u8(1).u8(0x11).u8(0).bytes) +
        jpegSegment(0xC4, PictureBytes().u8(0x00).u8(1).zeros(15).u8(0).bytes) +
        jpegSegment(0xDD, PictureBytes().be16(65535).bytes) +
        jpegSegment(0xDA, PictureBytes().u8(1).u8(1).u8(0x00).u8(0).u8(0).u8(0x01).bytes) +
        PictureBytes().u8(0xFF).u8(0x05).be16(std::uint32_t(reach)).bytes + "\xFF\xD0" + hidden + "\xFF\xD9" +
        std::string(8192, '\0');  // the bytes the picture's blocks take at least
    HeldJpegBytes held(bytes);
    qv::platform::JpegDecoder decoder(held, {16384, std::uint64_t(512) << 20});
    ASSERT_EQ(decoder.readHeader(true), qv::platform::JpegDecoder::Header::Image) << decoder.failure();
    decoder.record()->out_color_space = JCS_GRAYSCALE;
    EXPECT_FALSE(decoder.start(2048 * 2048));
    EXPECT_EQ(std::string(decoder.failure()).find("its scans walk its blocks "), 0u) << decoder.failure();
    EXPECT_EQ(decoder.warnings(), 0u) << "the decoder read a scan before the refusal: " << decoder.firstWarning();
}

// A stream that counts the reads asked of it.
class CountedStream : public Ogre::MemoryDataStream {
public:
    CountedStream(const std::string& name, std::string& bytes)
        : Ogre::MemoryDataStream(name, &bytes[0], bytes.size()) {}
    size_t read(void* buf, size_t count) override {
        ++reads;
        const size_t got = Ogre::MemoryDataStream::read(buf, count);
        bytesRead += got;
        return got;
    }
    std::size_t reads = 0, bytesRead = 0;
};

// A PNG of 100,000 chunks of text before its image data: the picture is
// read in large blocks, not a piece of the stream for each chunk's head
// (each such piece a call through an archive: 2.5 million took 22 s).
TEST(PictureCodecs, APictureOfManyChunksIsReadInLargeBlocks) {
    useGameCodecs();
    const PngHeader rgb8{8, 8, 8, 2};
    std::string texts;
    for (int i = 0; i < 100000; ++i) texts += pngChunk("tEXt", std::string("a\0", 2));
    std::string bytes = png(rgb8, pngDeflated(pngRows(rgb8), 6), 0, false, texts);
    auto counted = std::make_shared<CountedStream>("manyChunks.png", bytes);
    Ogre::DataStreamPtr stream = counted;
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    qv::loader::checkOpenedMedia("manyChunks.png", stream);
    Ogre::Image image;
    EXPECT_NO_THROW(image.load(stream, "png"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(image.getWidth(), 8u);
    EXPECT_LE(counted->reads, bytes.size() / (64 * 1024) + 8) << "of a file of " << bytes.size() << " bytes";
}

// A compressed stream of 1.5 MB that inflates to 1.5 GB after the rows of
// 8 x 8 pixels, in a PNG and a CgBI PNG: the rows are decoded, the stream
// past them is not read (a block of the file past them at most).
TEST(PictureCodecs, ACompressedStreamIsNotReadPastItsRows) {
    useGameCodecs();
    const PngHeader rgb8{8, 8, 8, 2};
    for (bool cgbi : {false, true}) {
        std::string bytes = png(rgb8, deflatedZeros(1500, cgbi), 0, cgbi);
        auto counted = std::make_shared<CountedStream>(cgbi ? "inflatingCgbi.png" : "inflating.png", bytes);
        Ogre::Image image;
        ASSERT_NO_THROW(image.load(Ogre::DataStreamPtr(counted), "png")) << cgbi;
        EXPECT_EQ(image.getWidth() * image.getHeight(), 64u) << cgbi;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.getData()), image.getSize()), std::string(192, '\0'))
            << cgbi;
        EXPECT_LE(counted->bytesRead, 2 * 64 * 1024u) << "of a file of " << bytes.size() << " bytes, cgbi " << cgbi;
    }
}

}  // namespace picturecodecs
