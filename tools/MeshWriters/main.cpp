// QvMediaSeeds <output directory>: writes the media fuzz target's seeds, each
// a bundle (MediaBundle.h) of meshes and skeletons written by the project's
// writers: the demo's character with and without its skeletons and its bank
// skeletons, the demo level's box, and the forms of FeatureMedia.h, among
// them forms the engine refuses that once passed its checks.
#include <filesystem>
#include <fstream>

#include "tools/DemoAssets/DemoCharacter.h"
#include "tools/DemoMedia/DemoBoxMesh.h"
#include "tools/MeshWriters/FeatureMedia.h"
#include "tools/MeshWriters/MediaBundle.h"
#include "tools/ToolOptions/SeedWriterMain.h"

namespace {

namespace fs = std::filesystem;

// The options byte of the media fuzz target: bit 0 asks for software
// animation, bit 1 for normals as well, bit 2 plays every animation at once.
const unsigned char kSoftware = 1, kNormals = 2, kAllAtOnce = 4;

void writeSeed(const fs::path& output, const std::string& name, const fs::path& media, unsigned char options,
               const std::vector<std::string>& files) {
    qv::tools::MediaBundle bundle;
    bundle.options = options;
    for (const std::string& file : files) bundle.files.push_back({file, qv::tools::scratchFileBytes(media / file)});
    std::ofstream out(output / name, std::ios::binary);
    out << qv::tools::packBundle(bundle);
    if (!out) throw std::runtime_error("cannot write " + (output / name).string());
}

}  // namespace

int main(int argc, char** argv) {
    return qv::tools::runSeedWriter(argc, argv, "QvMediaSeeds", "media", [](const fs::path& output,
                                                                          const fs::path& scratch) {
        std::string error;
        if (!qv::tools::writeDemoCharacter(scratch.string(), error)) throw std::runtime_error(error);
        qv::tools::writeDemoBoxMesh(scratch.string(), "demoBox.mesh", "Demo/Stone");
        const qv::tools::DemoCharacterFiles character;
        writeSeed(output, "character", scratch, 0, {character.mesh, character.skeleton});
        writeSeed(output, "characterSoftware", scratch, kSoftware | kNormals, {character.mesh, character.skeleton});
        writeSeed(output, "characterBanks", scratch, kSoftware | kAllAtOnce,
                  {character.mesh, character.skeleton, character.bankSkeleton, character.waveSkeleton});
        writeSeed(output, "characterWithoutSkeleton", scratch, kSoftware, {character.mesh});
        writeSeed(output, "skeletons", scratch, kAllAtOnce, {character.skeleton, character.bankSkeleton});
        writeSeed(output, "box", scratch, 0, {"demoBox.mesh"});
        for (const qv::tools::MediaSet& set : qv::tools::writeFeatureMedia(scratch.string()))
            writeSeed(output, set.name, scratch, kSoftware | kNormals | kAllAtOnce, set.files);
        std::vector<qv::tools::MediaSet> refused = qv::tools::writeRunningOnFigures(scratch.string());
        refused.push_back(qv::tools::writeFlatPositionsFigure(scratch.string()));
        refused.push_back(qv::tools::writeTrackTypedBlob(scratch.string(), "oddTrackBlob", 7));
        refused.push_back(qv::tools::writeTrackTypedBlob(scratch.string(), "untypedTrackBlob", 0));
        refused.push_back(qv::tools::writeUntypedSharedTrackFigure(scratch.string()));
        refused.push_back(qv::tools::writeOddSemanticFigure(scratch.string()));
        for (const qv::tools::MediaSet& set : refused) writeSeed(output, set.name, scratch, kSoftware, set.files);
    });
}
