// QvDemoMedia <demo directory>: writes the demo's generated media under
// <demo directory>/generated: the level's mesh and cut-scene camera (media),
// sounds (media), the intro and loading videos (Videos) and the loading
// screen's picture (Textures).
#include <filesystem>
#include <iostream>

#include "tools/DemoMedia/DemoBoxMesh.h"
#include "tools/DemoMedia/DemoCutSceneCamera.h"
#include "tools/DemoMedia/DemoSounds.h"
#include "tools/DemoMedia/DemoVideos.h"
#include "tools/ToolOptions/HelpOption.h"

int main(int argc, char** argv) {
    const char* const usage = "usage: QvDemoMedia <demo directory>\n"
                              "writes the demo's generated media into <demo directory>/generated\n";
    if (const int exitCode = qv::tools::usageExitForOneFolder(argc, argv, usage); exitCode >= 0) return exitCode;
    namespace fs = std::filesystem;
    try {
        const fs::path generated = fs::path(argv[1]) / "generated";
        const fs::path media = generated / "media";
        fs::create_directories(media);
        qv::tools::writeDemoBoxMesh(media.string(), "demoBox.mesh", "Demo/Stone");
        qv::tools::writeDemoCutSceneCamera((media / "demoCut.camera").string(), 6.0);
        qv::tools::writeDemoSounds(media.string());
        qv::tools::writeDemoVideos((generated / "Videos").string(), (generated / "Textures").string());
    } catch (const std::exception& e) {
        std::cerr << "QvDemoMedia: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
