// QvMediaSeeds <output directory>: writes the media fuzz target's seeds, each
// a bundle (MediaBundle.h) of meshes and skeletons written by the project's
// writers: the demo's character with and without its skeletons and its bank
// skeletons, the demo level's box, and the forms of FeatureMedia.h.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <unistd.h>

#include "tools/DemoAssets/DemoCharacter.h"
#include "tools/DemoMedia/DemoBoxMesh.h"
#include "tools/MeshWriters/FeatureMedia.h"
#include "tools/MeshWriters/MediaBundle.h"
#include "tools/ToolOptions/HelpOption.h"

namespace {

namespace fs = std::filesystem;

// The options byte of the media fuzz target: bit 0 asks for software
// animation, bit 1 for normals as well, bit 2 plays every animation at once.
const unsigned char kSoftware = 1, kNormals = 2, kAllAtOnce = 4;

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeSeed(const fs::path& output, const std::string& name, const fs::path& media, unsigned char options,
               const std::vector<std::string>& files) {
    qv::tools::MediaBundle bundle;
    bundle.options = options;
    for (const std::string& file : files) bundle.files.push_back({file, fileBytes(media / file)});
    std::ofstream out(output / name, std::ios::binary);
    out << qv::tools::packBundle(bundle);
    if (!out) throw std::runtime_error("cannot write " + (output / name).string());
}

}  // namespace

int main(int argc, char** argv) {
    const char* const usage = "usage: QvMediaSeeds <output directory>\n"
                              "writes the media fuzz target's seeds into <output directory>\n";
    if (const int exitCode = qv::tools::usageExitForOneFolder(argc, argv, usage); exitCode >= 0) return exitCode;
    const fs::path media = fs::temp_directory_path() / ("qv-media-seeds-" + std::to_string(::getpid()));
    int status = 0;
    try {
        const fs::path output = argv[1];
        fs::create_directories(output);
        fs::create_directories(media);
        std::string error;
        if (!qv::tools::writeDemoCharacter(media.string(), error)) throw std::runtime_error(error);
        qv::tools::writeDemoBoxMesh(media.string(), "demoBox.mesh", "Demo/Stone");
        const qv::tools::DemoCharacterFiles character;
        writeSeed(output, "character", media, 0, {character.mesh, character.skeleton});
        writeSeed(output, "characterSoftware", media, kSoftware | kNormals, {character.mesh, character.skeleton});
        writeSeed(output, "characterBanks", media, kSoftware | kAllAtOnce,
                  {character.mesh, character.skeleton, character.bankSkeleton, character.waveSkeleton});
        writeSeed(output, "characterWithoutSkeleton", media, kSoftware, {character.mesh});
        writeSeed(output, "skeletons", media, kAllAtOnce, {character.skeleton, character.bankSkeleton});
        writeSeed(output, "box", media, 0, {"demoBox.mesh"});
        for (const qv::tools::MediaSet& set : qv::tools::writeFeatureMedia(media.string()))
            writeSeed(output, set.name, media, kSoftware | kNormals | kAllAtOnce, set.files);
        const qv::tools::MediaSet flat = qv::tools::writeFlatPositionsFigure(media.string());
        writeSeed(output, flat.name, media, kSoftware, flat.files);
    } catch (const std::exception& e) {
        std::cerr << "QvMediaSeeds: " << e.what() << "\n";
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(media, ignored);
    return status;
}
