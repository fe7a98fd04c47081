// PNG and JPEG pictures decoded by the game's codecs (libpng, libjpeg-turbo:
// OgreChanges/PictureCodecs.h) against the STBI plug-in's, which decoded
// them before: the pictures of the machine's packages (a theme's icons,
// OGRE's own), made-up photographs as JPEG (small ones; large ones,
// baseline and progressive) and large ones as PNG (written by the plug-in's writer, whose rows use every filter;
// Adam7), and a PNG of 2.5 million empty text chunks. Each side decodes the
// same bytes from memory into OGRE's pixels. Needs no display.
//
// The movie player decodes its JPEG bitmaps by the same code
// (Platform/Pictures/JpegDecoder.h) into RGB images of its own: its rows
// decode the large photographs through GImage::ReadJpeg against the texture
// codec (the movie player's allocator gives each image pages afresh, which
// it clears). A JPEG of many scans holding no data, which the plug-in walks
// scan by scan, the game refuses from the scans' headers.
//
// The machine's pictures, icons mostly, decode slower than the plug-in
// decoded them, large ones (textures) faster: zlib's inflation of an icon,
// runs of a colour copied a byte at a time, takes longer than the plug-in's
// whole decoding of it, even in one call with room for the whole picture
// (a row shows it: zlib alone against the plug-in, on the same pictures),
// where libpng calls it a row at a time; libpng's own set-up and the
// codec's are a few hundredths of the instructions. Each of the 2.5
// million chunks costs libpng a pass through its reader (the chunk's CRC,
// its head gathered in libpng's buffer), where the plug-in skipped it.

#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GJPEG.h"
#include "Gmv/Kernel/GMemoryFile.h"
#include "OgreChanges/PictureCodecs.h"
#include "bench/common/PairedRuns.h"
#include "tools/TextureWriters/JpegWriter.h"
#include "tools/TextureWriters/PictureWriters.h"

#include <Ogre.h>
#include <OgreImageCodec.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Picture {
    std::string type;
    std::string bytes;
};

Ogre::DataStreamPtr streamOf(const std::string& bytes) {
    return Ogre::DataStreamPtr(new Ogre::MemoryDataStream(const_cast<char*>(bytes.data()), bytes.size()));
}

std::vector<Picture> machinePictures(std::size_t most) {
    namespace fs = std::filesystem;
    std::vector<fs::path> found;
    for (const char* folder : {"/usr/share/OGRE", "/usr/share/icons", "/usr/share/pixmaps"}) {
        std::error_code failure;
        if (!fs::is_directory(folder, failure)) continue;
        for (auto entry = fs::recursive_directory_iterator(folder, failure); !failure && entry != fs::end(entry);
             entry.increment(failure)) {
            const std::string extension = entry->path().extension().string();
            if (entry->is_regular_file() && (extension == ".png" || extension == ".jpg")) found.push_back(entry->path());
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<Picture> pictures;
    const std::size_t step = std::max<std::size_t>(1, found.size() / most);
    for (std::size_t i = 0; i < found.size(); i += step) {
        std::ifstream in(found[i], std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        pictures.push_back({found[i].extension().string().substr(1), bytes.str()});
    }
    return pictures;
}

// A made-up photograph of the sides, RGBA, written by the plug-in's PNG writer.
std::string writtenPng(std::uint32_t width, std::uint32_t height) {
    std::vector<unsigned char> samples = qv::tools::photoSamples(int(width), int(height), 4);
    Ogre::Image image;
    image.loadDynamicImage(samples.data(), width, height, 1, Ogre::PF_BYTE_RGBA);
    return image.encode("png")->getAsString();
}

// A PNG's compressed stream (its image data chunks' data joined), and
// room for all it inflates to: rows of up to eight bytes a pixel and a
// filter byte each, Adam7's passes among them.
struct CompressedRows {
    std::string stream;
    std::size_t inflatedBytesAtMost = 0;
};

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    const auto byte = [&bytes, at](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytes[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

CompressedRows compressedRowsOf(const std::string& png) {
    CompressedRows rows;
    if (png.size() < 24) return rows;
    const std::uint64_t width = bigEndian32(png, 16), height = bigEndian32(png, 20);
    rows.inflatedBytesAtMost = std::size_t(width * height * 8 + 2 * height + 64);
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = bigEndian32(png, at);
        if (png.compare(at + 4, 4, "IDAT") == 0) rows.stream += png.substr(at + 8, length);
        at += 12 + length;
    }
    return rows;
}

// 2.5 million empty text chunks before the rows of 8 x 8 pixels.
std::string manyChunksPng() {
    const qv::tools::PngHeader header{8, 8, 8, 2};
    const std::string text = qv::tools::pngChunk("tEXt", "");
    std::string texts;
    texts.reserve(text.size() * 2500000);
    for (int i = 0; i < 2500000; ++i) texts += text;
    return qv::tools::png(header, qv::tools::pngDeflated(qv::tools::pngRows(header), 6), 0, false, texts);
}

}  // namespace

// The plug-in's codecs are called through their own entry, which OGRE 1.12 calls deprecated.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "PNG and JPEG decoding: the game's codecs against the STBI plug-in's");
    auto* logs = new Ogre::LogManager();
    logs->createLog("pictureCodecsBench", true, false, true);
    auto* root = new Ogre::Root("", "", "");
    root->loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/Codec_STBI");
    Ogre::ImageCodec* plugin[2] = {dynamic_cast<Ogre::ImageCodec*>(Ogre::Codec::getCodec("png")),
                                   dynamic_cast<Ogre::ImageCodec*>(Ogre::Codec::getCodec("jpg"))};
    // Written before the game's codecs take the plug-in's names.
    const std::string photoPng = runs.wants("PNG 2048 x 2048 RGBA, the plug-in's writer") ? writtenPng(2048, 2048) : "";
    qv::ogre::usePictureLibraries(nullptr);

    std::size_t pixelBytes[2] = {0, 0};
    const auto decodeGame = [&pixelBytes](const std::vector<Picture>& pictures) {
        for (const Picture& picture : pictures) {
            Ogre::Image image;
            image.load(streamOf(picture.bytes), picture.type);
            pixelBytes[0] += image.getSize();
        }
    };
    const auto decodePlugin = [&pixelBytes, &plugin](const std::vector<Picture>& pictures) {
        for (const Picture& picture : pictures) {
                const Ogre::Codec::DecodeResult result = plugin[picture.type == "png" ? 0 : 1]->decode(streamOf(picture.bytes));
                pixelBytes[1] += static_cast<const Ogre::ImageCodec::ImageData*>(result.second.get())->size;
        }
    };
    // The pictures are made only for the rows asked for.
    const auto row = [&](const std::string& name, const std::function<std::vector<Picture>()>& make) {
        if (!runs.wants(name)) return;
        const std::vector<Picture> pictures = make();
        std::size_t fileBytes = 0;
        for (const Picture& picture : pictures) fileBytes += picture.bytes.size();
        pixelBytes[0] = pixelBytes[1] = 0;
        runs.compare(name, [&] { decodeGame(pictures); }, [&] { decodePlugin(pictures); });
        runs.note(name + ": " + std::to_string(pictures.size()) + " pictures, " + std::to_string(fileBytes) +
                  " bytes of files; pixels given, game " + std::to_string(pixelBytes[0]) + " bytes, plug-in " +
                  std::to_string(pixelBytes[1]));
    };

    using Pictures = std::vector<Picture>;
    row("the machine's PNG pictures", [] { return machinePictures(400); });
    // zlib alone, in one call a picture with room for all its rows, against the plug-in's whole decoding.
    if (runs.wants("the machine's PNG pictures, zlib's inflation alone")) {
        const std::vector<Picture> pictures = machinePictures(400);
        std::vector<CompressedRows> streams;
        for (const Picture& picture : pictures) streams.push_back(compressedRowsOf(picture.bytes));
        std::size_t inflated = 0;
        const auto inflateAll = [&streams, &inflated] {
            for (const CompressedRows& rows : streams) {
                std::unique_ptr<unsigned char[]> out(new unsigned char[rows.inflatedBytesAtMost]);
                z_stream stream{};
                inflateInit(&stream);
                stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rows.stream.data()));
                stream.avail_in = uInt(rows.stream.size());
                stream.next_out = out.get();
                stream.avail_out = uInt(rows.inflatedBytesAtMost);
                inflate(&stream, Z_FINISH);
                inflated += stream.total_out;
                inflateEnd(&stream);
            }
        };
        runs.compare("the machine's PNG pictures, zlib's inflation alone", inflateAll, [&] { decodePlugin(pictures); });
        runs.note("the machine's PNG pictures, zlib's inflation alone: " + std::to_string(inflated) +
                  " bytes inflated in all");
    }
    row("JPEG 2048 x 2048, baseline 4:2:0", [] { return Pictures{{"jpg", qv::tools::jpegOf({2048, 2048, 3})}}; });
    row("JPEG 64 x 64, baseline 4:2:0, 200 pictures", [] {
        Pictures pictures;
        for (unsigned seed = 1; seed <= 200; ++seed) pictures.push_back({"jpg", qv::tools::jpegOf({64, 64, 3}, seed)});
        return pictures;
    });
    row("JPEG 2048 x 2048, progressive 4:2:0",
        [] { return Pictures{{"jpg", qv::tools::jpegOf({2048, 2048, 3, false, 2, 2, true})}}; });
    row("JPEG 2048 x 2048, grey", [] { return Pictures{{"jpg", qv::tools::jpegOf({2048, 2048, 1})}}; });
    // The plug-in decodes each of the 500 scans; the game refuses the
    // picture once its scans' headers show their walks past what its bytes
    // pay for (each side's failure is caught, as a game's load is).
    if (runs.wants("JPEG 4096 x 4096 grey, a DC scan and 499 of no data")) {
        const std::string scans = qv::tools::dcRefiningScansJpeg(4096, 4096, 499);
        int refused[2] = {0, 0};
        runs.compare(
            "JPEG 4096 x 4096 grey, a DC scan and 499 of no data",
            [&] {
                try {
                    decodeGame({{"jpg", scans}});
                } catch (const Ogre::Exception&) {
                    ++refused[0];
                }
            },
            [&] {
                try {
                    decodePlugin({{"jpg", scans}});
                } catch (const Ogre::Exception&) {
                    ++refused[1];
                }
            });
        runs.note("JPEG 4096 x 4096 grey, a DC scan and 499 of no data: " + std::to_string(scans.size()) +
                  " bytes; refused by the game " + std::to_string(refused[0]) + " times, by the plug-in " +
                  std::to_string(refused[1]));
    }
    // The movie player's decoding of the same photographs, into its RGB
    // images, beside the texture codec's into OGRE's.
    GPtr<GJPEGSystem> movieJpeg = GPtr<GJPEGSystem>::Adopt(GJPEGSystem::CreateDefaultSystem());
    const auto movieRow = [&](const std::string& name, const qv::tools::JpegForm& form) {
        if (!runs.wants(name)) return;
        const std::string bytes = qv::tools::jpegOf(form);
        std::size_t moviePixels = 0;
        pixelBytes[0] = 0;
        runs.compare(
            name,
            [&] {
                GPtr<GFile> file = GPtr<GFile>::Adopt(
                    new GMemoryFile("bench.jpg", reinterpret_cast<const UByte*>(bytes.data()), int(bytes.size()), false));
                GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::ReadJpeg(file, movieJpeg));
                moviePixels += image ? image->DataSize : 0;
            },
            [&] { decodeGame({{"jpg", bytes}}); });
        runs.note(name + ": " + std::to_string(bytes.size()) + " bytes of file; pixels given, movie player " +
                  std::to_string(moviePixels) + " bytes, texture codec " + std::to_string(pixelBytes[0]));
    };
    movieRow("JPEG 2048 x 2048, baseline 4:2:0, the movie player's decoding against the texture codec's",
             {2048, 2048, 3});
    movieRow("JPEG 2048 x 2048, progressive 4:2:0, the movie player's decoding against the texture codec's",
             {2048, 2048, 3, false, 2, 2, true});
    row("PNG 2048 x 2048 RGBA, the plug-in's writer", [&photoPng] { return Pictures{{"png", photoPng}}; });
    row("PNG 2048 x 2048 RGBA, Adam7", [] {
        const qv::tools::PngHeader interlaced{2048, 2048, 8, 6, true};
        return Pictures{{"png", qv::tools::png(interlaced, qv::tools::pngDeflated(qv::tools::pngRows(interlaced), 6))}};
    });
    row("PNG 8 x 8 after 2.5 million empty text chunks", [] { return Pictures{{"png", manyChunksPng()}}; });
    delete root;
    delete logs;
    return runs.finish();
}
