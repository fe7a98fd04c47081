// PNG and JPEG pictures decoded by the game's codecs (libpng, libjpeg-turbo:
// OgreChanges/PictureCodecs.h) against the STBI plug-in's, which decoded
// them before: the pictures of the machine's packages (a theme's icons,
// OGRE's own), large made-up photographs as JPEG (baseline, progressive)
// and PNG (written by the plug-in's writer, whose rows use every filter;
// Adam7), and a PNG of 2.5 million empty text chunks. Each side decodes the
// same bytes from memory into OGRE's pixels. Needs no display.
//
// libpng inflates a PNG a row at a time, and zlib takes its fast path only
// with room for 258 bytes: the rows of narrow pictures (an icon's) keep it on
// its careful path, where the plug-in inflated the whole picture at once;
// such pictures decode slower than the plug-in decoded them, wide ones
// (textures) faster. Each of the 2.5 million chunks costs libpng a pass
// through its reader, where the plug-in skipped it.

#include "OgreChanges/PictureCodecs.h"
#include "bench/common/PairedRuns.h"
#include "tools/TextureWriters/JpegWriter.h"
#include "tools/TextureWriters/PictureWriters.h"

#include <Ogre.h>
#include <OgreImageCodec.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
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
    row("JPEG 2048 x 2048, baseline 4:2:0", [] { return Pictures{{"jpg", qv::tools::jpegOf({2048, 2048, 3})}}; });
    row("JPEG 2048 x 2048, progressive 4:2:0",
        [] { return Pictures{{"jpg", qv::tools::jpegOf({2048, 2048, 3, false, 2, 2, true})}}; });
    row("JPEG 2048 x 2048, grey", [] { return Pictures{{"jpg", qv::tools::jpegOf({2048, 2048, 1})}}; });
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
