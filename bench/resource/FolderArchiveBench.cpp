// The game's folder archive (case-blind, holding names to its folder) against
// OGRE's own file-system archive on a folder of 4000 files in 40 subfolders:
// listings, searches, existence tests and opens of every file.
#include "bench/common/PairedRuns.h"
#include "OgreChanges/ArchiveFactoryOverride.h"
#include "Quivrance/Resource/ZipArchive.h"

#include <OGRE/OgreArchiveManager.h>
#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreRoot.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "case-blind folder archive against OGRE's own");
    // mkdtemp replaces the six X with a fresh name and creates the folder.
    char pattern[] = "/tmp/qvfolderbenchXXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    std::vector<std::string> names;
    // 40 subfolders of 100 one-byte files, 4000 in all. Names are kept relative to the folder, as
    // both archives take them.
    for (int d = 0; d < 40; ++d) {
        const std::string sub = "media/sub" + std::to_string(d);
        std::filesystem::create_directories(folder + "/" + sub);
        for (int i = 0; i < 100; ++i) {
            names.push_back(sub + "/file" + std::to_string(i) + ".dds");
            std::ofstream(folder + "/" + names.back()) << "x";
        }
    }
    auto* logs = new Ogre::LogManager();
    // An unnamed default log with no debugger output and no log file, made before Root so that
    // Root uses it.
    logs->createLog("", true, false, true);
    new Ogre::Root("", "", "");
    // OGRE's own file-system factory is looked up both before and after the engine's factories are
    // installed. The second lookup is used only when the first gives null.
    Ogre::ArchiveFactory* original = qv::ogre::originalArchiveFactory("FileSystem");
    qv::resource::installArchiveFactories();
    if (!original) original = qv::ogre::originalArchiveFactory("FileSystem");
    // Loaded by type "FileSystem" through the manager, after the install, while the other side is
    // created straight from the original factory and loaded by hand.
    Ogre::Archive* ours = Ogre::ArchiveManager::getSingleton().load(folder, "FileSystem", true);
    Ogre::Archive* theirs = original->createInstance(folder, true);
    theirs->load();
    // Every result is added in, so no side's calls can be dropped as unused.
    size_t sink = 0;
    runs.compare("find * recursive (4000 files)", [&] { sink += ours->find("*", true, false)->size(); },
                 [&] { sink += theirs->find("*", true, false)->size(); });
    runs.compare("listFileInfo recursive", [&] { sink += ours->listFileInfo(true, false)->size(); },
                 [&] { sink += theirs->listFileInfo(true, false)->size(); });
    runs.compare("findFileInfo *.dds", [&] { sink += ours->findFileInfo("*.dds", true, false)->size(); },
                 [&] { sink += theirs->findFileInfo("*.dds", true, false)->size(); });
    runs.compare("exists x4000", [&] { for (auto& n : names) sink += ours->exists(n); },
                 [&] { for (auto& n : names) sink += theirs->exists(n); });
    // Each file holds one byte, so this row adds 4000 to the sink per call.
    runs.compare("open x4000", [&] { for (auto& n : names) sink += ours->open(n)->size(); },
                 [&] { for (auto& n : names) sink += theirs->open(n)->size(); });
    // What was read, so that no side's work is left out.
    runs.note(std::to_string(sink) + " names and bytes seen");
    // OGRE's instance is destroyed before the folder it reads is removed.
    original->destroyInstance(theirs);
    std::filesystem::remove_all(folder);
    return 0;
}
