// The game's archives hold the names data files choose to their folder or
// package: every spelling that leaves (and, in a folder, every file that a
// symbolic link leads out of it) is missing to exists(), opens nothing, and
// is never listed, while ordinary nested and oddly named files still serve;
// what is opened is judged where it leads when it is opened.
#include <OGRE/OgreArchiveManager.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreResourceGroupManager.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ResourceTestEnvironment.h"
#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "OgreChanges/ResourceGroups.h"
#include "tests/support/HostileFileNames.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/ArchiveBuilder/ZipWriter.h"

namespace {

// The shared table's layout (ROOT/game with data/inside.txt; secret files
// beside and outside it; game/out a link to ROOT/outside) and, inside the
// game's folder, a file linked out of it, a folder linked within it, and a
// nested file whose name has dots, spaces and signs.
class ConfinedFolderNames : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::ensureEngine();
        qvtest::makeHostileFileLayout(root());
        namespace fs = std::filesystem;
        fs::create_symlink("../../outside/secret.txt", game() + "/data/linked.txt");
        fs::create_directory_symlink("data", game() + "/alias");
        fs::create_directories(game() + "/sub/dir");
        std::ofstream(game() + "/sub/dir/" + kOddName) << "inside=1";
    }

    const std::string& root() const { return scratch.path(); }
    std::string game() const { return root() + "/game"; }

    static constexpr const char* kOddName = "a..b (1)+#%2e.txt";
    const qvtest::ScratchDirectory scratch{"qv-confined-folder-"};
};

// Every name of the shared table, and a few of this layout, by each way an
// archive is asked for one file.
TEST_F(ConfinedFolderNames, OnlyFilesInsideTheFolderExistAndOpen) {
    Ogre::Archive* archive = Ogre::ArchiveManager::getSingleton().load(game(), "FileSystem", true);
    std::vector<qvtest::HostileFileName> names = qvtest::hostileFileNames(root());
    names.insert(names.end(), {{"data/linked.txt", false},
                               {"alias/../data/linked.txt", false},
                               {"alias/inside.txt", true},
                               {"DATA\\INSIDE.TXT", true},
                               {std::string("sub/dir/") + kOddName, true},
                               {std::string("sub\\x\\..\\dir\\") + kOddName, true}});
    for (const qvtest::HostileFileName& row : names) {
        EXPECT_EQ(archive->exists(row.name), row.inside) << row.name;
        EXPECT_EQ(archive->getModifiedTime(row.name) > 0, row.inside) << row.name;
        if (row.inside) {
            EXPECT_EQ(archive->open(row.name)->getAsString(), "inside=1") << row.name;
            continue;
        }
        try {
            archive->open(row.name);
            ADD_FAILURE() << row.name << " opened";
        } catch (const Ogre::FileNotFoundException& e) {
            EXPECT_NE(e.getDescription().find("Cannot open file: " + row.name + " (it lies outside " + game() + ")"),
                      std::string::npos)
                << e.getDescription();
        }
    }
}

// Listings and searches give the files inside only: not those below the
// link that leads out, not the one linked out, not what a pattern that
// leaves would find. OGRE indexes a location by them, so its own lookups by
// bare name do not reach outside either. A file is listed once, by its own
// path: not again below the folder linked within (which opens all the same).
TEST_F(ConfinedFolderNames, ListingsAndSearchesStayInside) {
    Ogre::Archive* archive = Ogre::ArchiveManager::getSingleton().load(game(), "FileSystem", true);
    const auto hasSecret = [](const std::vector<std::string>& names) {
        return std::any_of(names.begin(), names.end(), [](const std::string& name) {
            return name.find("secret") != std::string::npos || name.find("linked") != std::string::npos;
        });
    };
    const auto fileNames = [](const Ogre::FileInfoListPtr& infos) {
        std::vector<std::string> names;
        for (const Ogre::FileInfo& info : *infos) names.push_back(info.filename);
        return names;
    };
    const std::vector<std::vector<std::string>> listings = {
        *archive->list(true, false), *archive->find("*", true, false), *archive->find("*.txt", true, false),
        fileNames(archive->listFileInfo(true, false)), fileNames(archive->findFileInfo("*", true, false))};
    for (const std::vector<std::string>& names : listings) {
        EXPECT_FALSE(hasSecret(names)) << testing::PrintToString(names);
        EXPECT_EQ(std::count(names.begin(), names.end(), "data/inside.txt"), 1) << testing::PrintToString(names);
        EXPECT_EQ(std::count(names.begin(), names.end(), "alias/inside.txt"), 0) << testing::PrintToString(names);
    }
    const std::vector<std::string> folders = *archive->list(true, true);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), "out"), 0) << testing::PrintToString(folders);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), "data"), 1) << testing::PrintToString(folders);
    for (const std::string& pattern : {std::string("../*.txt"), std::string("..\\outside\\*"),
                                       std::string("data/../../*"), root() + "/outside/*"}) {
        EXPECT_TRUE(archive->find(pattern, true, false)->empty()) << pattern;
        EXPECT_TRUE(archive->findFileInfo(pattern, true, false)->empty()) << pattern;
    }

    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    qv::ogre::ensureResourceGroup("confinedFolder");
    groups.addResourceLocation(game(), "FileSystem", "confinedFolder", true);
    EXPECT_TRUE(groups.resourceExists("confinedFolder", "inside.txt"));
    for (const char* name : {"secret.txt", "linked.txt", "../secret.txt", "out/secret.txt"}) {
        EXPECT_FALSE(groups.resourceExists("confinedFolder", name)) << name;
        EXPECT_THROW(groups.openResource(name, "confinedFolder"), Ogre::FileNotFoundException) << name;
    }
    groups.destroyResourceGroup("confinedFolder");
}

// A file and a folder of a recursive location replaced by symbolic links
// after the location's folders were read (content unpacked or synced into
// the game while it runs) are opened where they lead then, whatever the
// readings say: led out of the folder, nothing opens, by the archive and
// through OGRE's group alike (by path, bare name and in another case), each
// said as lying outside, and no search lists what lies out there; led
// inside, what they lead to opens; removed, they are missing.
TEST_F(ConfinedFolderNames, NamesReplacedByLinksAfterTheirFolderWasReadOpenWhereTheyLeadThen) {
    namespace fs = std::filesystem;
    const std::string mats = game() + "/mats";
    fs::create_directories(mats + "/sub");
    fs::create_directories(mats + "/kept");
    std::ofstream(mats + "/tex.png") << "inside=1";
    std::ofstream(mats + "/sub/deep.png") << "inside=1";
    fs::create_directories(root() + "/outside/sub");
    std::ofstream(root() + "/outside/tex.png") << "secret=1";
    std::ofstream(root() + "/outside/sub/deep.png") << "secret=1";
    std::ofstream(root() + "/outside/sub/only-outside.png") << "secret=1";
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    qv::ogre::ensureResourceGroup("swappedNames");
    groups.addResourceLocation(mats, "FileSystem", "swappedNames", true);
    Ogre::Archive* archive = Ogre::ArchiveManager::getSingleton().load(mats, "FileSystem", true);
    const auto opened = [&](const std::string& name) -> std::string {
        try {
            return groups.openResource(name, "swappedNames")->getAsString();
        } catch (const Ogre::FileNotFoundException& e) {
            return e.getDescription().find(" (it lies outside " + mats + ")") != std::string::npos ? "outside"
                                                                                                   : "missing";
        }
    };
    const std::vector<std::string> names = {"tex.png", "TEX.PNG", "sub/deep.png", "Sub\\Deep.png", "deep.png"};
    for (const std::string& name : names) EXPECT_EQ(opened(name), "inside=1") << name;

    fs::rename(mats + "/tex.png", mats + "/kept/tex.png");
    fs::create_symlink(root() + "/outside/tex.png", mats + "/tex.png");
    fs::rename(mats + "/sub", mats + "/kept/sub");
    fs::create_directory_symlink("../../outside/sub", mats + "/sub");
    for (const std::string& name : names) {
        EXPECT_EQ(opened(name), "outside") << name;
        EXPECT_THROW(archive->open(name), Ogre::FileNotFoundException) << name;
        EXPECT_TRUE(qv::ogre::someFolderLocationReachesOutside(name)) << name;
    }
    const Ogre::StringVectorPtr listed = archive->find("*", true, false);
    for (const std::string& name : *listed)
        EXPECT_EQ(name.find("only-outside"), std::string::npos) << name;

    fs::remove(mats + "/tex.png");
    fs::create_symlink("kept/tex.png", mats + "/tex.png");
    fs::remove(mats + "/sub");
    fs::create_directory_symlink("kept/sub", mats + "/sub");
    for (const char* name : {"tex.png", "sub/deep.png"}) EXPECT_EQ(opened(name), "inside=1") << name;
    fs::remove(mats + "/sub");
    EXPECT_EQ(opened("sub/deep.png"), "missing");
    groups.destroyResourceGroup("swappedNames");
}

// The package finds entries by their file name alone: a name spelled to
// leave would otherwise read as the entry of its last part. An entry the
// package stores under such a name is not part of it.
TEST(ConfinedZipNames, NamesThatLeaveThePackageAreNotItsEntries) {
    qvtest::ensureEngine();
    const qvtest::ScratchDirectory scratch("qv-confined-zip-");
    qv::tools::ZipWriter zip;
    zip.add("data/inside.txt", "inside=1");
    zip.add("part.txt", "inside=1", false);
    zip.add("../escaped.txt", "escaped=1");
    const std::string path = scratch.path() + "/pack.zip";
    ASSERT_TRUE(qv::tools::writeFile(path, qv::tools::scrambleBytes(zip.bytes())));
    Ogre::Archive* archive = Ogre::ArchiveManager::getSingleton().load(path, "Zip", true);

    const struct {
        const char* name;
        bool inside;
    } cases[] = {
        {"data/inside.txt", true},        {"Data\\Inside.TXT", true},       {"elsewhere/inside.txt", true},
        {"data/../part.txt", true},       {"part.txt", true},               {"../part.txt", false},
        {"..\\part.txt", false},          {"data/../../part.txt", false},   {"/part.txt", false},
        {"\\part.txt", false},            {"C:\\part.txt", false},          {"file:part.txt", false},
        {"../../outside/inside.txt", false}, {"escaped.txt", false},        {"../escaped.txt", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(archive->exists(c.name), c.inside) << c.name;
        if (c.inside)
            EXPECT_EQ(archive->open(c.name)->getAsString(), "inside=1") << c.name;
        else
            EXPECT_THROW(archive->open(c.name), Ogre::Exception) << c.name;
    }
    const std::vector<std::string> names = *archive->list(true, false);
    EXPECT_EQ(names, (std::vector<std::string>{"data/inside.txt", "part.txt"}));
    for (const char* pattern : {"../*", "..\\*", "/*", "data/../../*"})
        EXPECT_TRUE(archive->find(pattern, true, false)->empty()) << pattern;
    Ogre::ArchiveManager::getSingleton().unload(archive);
}

}  // namespace
