#include <OGRE/OgreArchiveManager.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreResourceGroupManager.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "FolderOpenings.h"
#include "ResourceTestEnvironment.h"
#include "ScriptParseReplacement.h"
#include "OgreChanges/AlphaSortListener.h"
#include "OgreChanges/ArchiveFactoryOverride.h"
#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "OgreChanges/RefusedScripts.h"
#include "OgreChanges/ResourceGroups.h"
#include "OgreChanges/SearchOrderListener.h"
#include "OgreChanges/VertexBlendCheck.h"
#include "tests/support/HeadlessBufferManager.h"

namespace {

class OgreChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::ensureEngine();
        folder = qvtest::makeTempFolder();
        qvtest::takeOgreLog();
    }

    // A folder location in a new group holding one file.
    std::string groupWithFile(const std::string& group, const std::string& file, const std::string& text) {
        std::string location = folder + "/" + group;
        ::mkdir(location.c_str(), 0755);
        qvtest::writeText(location + "/" + file, text);
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        qv::ogre::ensureResourceGroup(group);
        groups.addResourceLocation(location, "FileSystem", group);
        return location;
    }

    static std::string open(const std::string& name, const std::string& group, bool searchOthers) {
        return qv::ogre::openResource(name, group, searchOthers)->getAsString();
    }

    using OwnArchive = std::unique_ptr<Ogre::Archive, std::function<void(Ogre::Archive*)>>;
    // An archive of the folder of its own, outside any group: OGRE's own
    // folder archive, loaded, or a fresh one of the game's.
    static OwnArchive folderArchive(const std::string& root, bool ogreOwn) {
        static qv::ogre::CaseBlindFileSystemArchiveFactory caseBlind;
        Ogre::ArchiveFactory* factory = ogreOwn ? qv::ogre::originalArchiveFactory("FileSystem") : &caseBlind;
        if (!factory) throw std::runtime_error("OGRE's folder archive is not registered");
        OwnArchive archive(factory->createInstance(root, true),
                           [factory](Ogre::Archive* a) { factory->destroyInstance(a); });
        archive->load();
        return archive;
    }

    // Stamps the folder and every folder below it as changed long ago, as a
    // game's data is when it starts: a folder changed within a tick of its
    // reading is read again at the next look (FolderReading::racy), which
    // would count as readings here.
    static void changedLongAgo(const std::string& root) {
        const struct timespec longAgo[2] = {{1, 0}, {1, 0}};
        ::utimensat(AT_FDCWD, root.c_str(), longAgo, 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.is_directory() && !entry.is_symlink())
                ::utimensat(AT_FDCWD, entry.path().c_str(), longAgo, 0);
    }

    std::string folder;
};

TEST_F(OgreChangesTest, GeneralIsSearchedFirstOnlyWhenOtherGroupsMayBeSearched) {
    groupWithFile("General", "sameOrder.txt", "from General");
    groupWithFile("LevelOrder", "sameOrder.txt", "from level");
    groupWithFile("ElsewhereOrder", "onlyElsewhere.txt", "elsewhere");
    EXPECT_EQ(open("sameOrder.txt", "LevelOrder", true), "from General");
    EXPECT_EQ(open("sameOrder.txt", "LevelOrder", false), "from level");
    EXPECT_EQ(open("onlyElsewhere.txt", "LevelOrder", true), "elsewhere");

    struct Case {
        const char* name;
        const char* group;
        bool searchOthers;
        const char* message;
    } cases[] = {
        {"absent.txt", "LevelOrder", false, "Cannot locate resource absent.txt in resource group LevelOrder."},
        {"absent.txt", "LevelOrder", true,
         "Cannot locate resource absent.txt in resource group LevelOrder or any other group."},
        {"sameOrder.txt", "NoSuchGroup", false,
         "Cannot locate a resource group called 'NoSuchGroup' for resource 'sameOrder.txt'"},
    };
    for (const Case& c : cases) {
        try {
            qv::ogre::openResource(c.name, c.group, c.searchOthers);
            ADD_FAILURE() << c.name << " opened";
        } catch (const Ogre::Exception& e) {
            EXPECT_EQ(e.getDescription(), c.message);
        }
    }
}

// What the archive said of a script refused when OGRE opened it to parse.
std::vector<std::string> refusedScriptsSaid;
void sayRefusedScript(const std::string& file, const std::string& message) {
    refusedScriptsSaid.push_back(file + ": " + message);
}

// A script refused at OGRE's open is said and passed over, the group's
// other scripts parsed, as one refused at the folder's reading is: not an
// exception that ends the group's start (and the game's).
TEST_F(OgreChangesTest, AScriptRefusedWhenOgreOpensItToParseIsSaidAndPassedOver) {
    const std::string outside = qvtest::makeTempFolder();
    qvtest::writeText(outside + "/a.material", "material OutsideA {}\n");
    struct Case {
        const char* name;
        std::function<void(const std::string& script)> replace;
        const char* said;
    };
    const Case cases[] = {
        {"LinkOut",
         [&](const std::string& script) {
             std::filesystem::remove(script);
             std::filesystem::create_symlink(outside + "/a.material", script);
         },
         "(a symbolic link leads out of it); the script is not read"},
        {"Fifo",
         [](const std::string& script) {
             std::filesystem::remove(script);
             ::mkfifo(script.c_str(), 0644);
         },
         "it is a FIFO, not a file; the script is not read"},
        {"Removed", [](const std::string& script) { std::filesystem::remove(script); },
         "it cannot be opened (it is gone, or may not be read); the script is not read"},
    };
    qv::ogre::installRefusedScripts(&sayRefusedScript);
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refusedScriptsSaid.clear();
        const std::string group = std::string("RefusedScript") + c.name;
        const std::string location = groupWithFile(group, "a.material", "material " + group + "A {}\n");
        qvtest::writeText(location + "/b.material", "material " + group + "B {}\n");
        qvtest::ScriptParseReplacement replacing("a.material", [&] { c.replace(location + "/a.material"); });
        groups.addResourceGroupListener(&replacing);
        EXPECT_NO_THROW(groups.initialiseResourceGroup(group));
        groups.removeResourceGroupListener(&replacing);
        Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
        EXPECT_TRUE(materials.resourceExists(group + "B", group));
        EXPECT_FALSE(materials.resourceExists(group + "A", group));
        EXPECT_FALSE(materials.resourceExists("OutsideA"));
        ASSERT_EQ(refusedScriptsSaid.size(), 1u);
        EXPECT_EQ(refusedScriptsSaid[0].rfind(location + "/a.material: ", 0), 0u) << refusedScriptsSaid[0];
        EXPECT_NE(refusedScriptsSaid[0].find(c.said), std::string::npos) << refusedScriptsSaid[0];
        groups.destroyResourceGroup(group);
    }
    // Any other refused open still throws.
    const std::string location = groupWithFile("RefusedScriptOther", "c.material", "material C {}\n");
    std::filesystem::remove(location + "/c.material");
    refusedScriptsSaid.clear();
    EXPECT_THROW(open("c.material", "RefusedScriptOther", false), Ogre::Exception);
    EXPECT_TRUE(refusedScriptsSaid.empty());
    qv::ogre::installRefusedScripts(nullptr);
}

// Only the parse's own open of the script is passed over: a later open of
// the same name in that parse (an import), refused, throws as any other.
TEST_F(OgreChangesTest, OnlyTheFirstOpenOfAnAnnouncedScriptIsPassedOverWhenRefused) {
    qv::ogre::installRefusedScripts(&sayRefusedScript);
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    const std::string group = "RefusedScriptOpenedTwice";
    const std::string location = groupWithFile(group, "a.material", "material " + group + "A {}\n");
    bool laterOpenThrew = false;
    qvtest::ScriptParseReplacement openingTwice("a.material", [&] {
        EXPECT_EQ(open("a.material", group, false), "material " + group + "A {}\n");
        std::filesystem::remove(location + "/a.material");
        try {
            open("a.material", group, false);
        } catch (const Ogre::Exception&) {
            laterOpenThrew = true;
        }
        qvtest::writeText(location + "/a.material", "material " + group + "A {}\n");
    });
    refusedScriptsSaid.clear();
    groups.addResourceGroupListener(&openingTwice);
    groups.initialiseResourceGroup(group);
    groups.removeResourceGroupListener(&openingTwice);
    EXPECT_TRUE(laterOpenThrew);
    EXPECT_TRUE(refusedScriptsSaid.empty()) << refusedScriptsSaid[0];
    groups.destroyResourceGroup(group);
    qv::ogre::installRefusedScripts(nullptr);
}

// Also when the orphan group is only where the search ended up, after
// "General" and the requested group missed.
TEST_F(OgreChangesTest, FilesOpenedInOrphanGroupsAreReported) {
    groupWithFile("orphans1", "orphanFile.txt", "orphan");
    groupWithFile("orphans", "strayFile.txt", "stray");
    groupWithFile("notOrphans", "plainFile.txt", "plain");
    EXPECT_EQ(open("orphanFile.txt", "orphans1", false), "orphan");
    EXPECT_EQ(open("strayFile.txt", "notOrphans", true), "stray");
    EXPECT_EQ(open("plainFile.txt", "notOrphans", false), "plain");
    std::vector<std::string> lines = qvtest::takeOgreLog();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[WARNING] File opened in orphans : orphanFile.txt"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[WARNING] File opened in orphans : strayFile.txt"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("plainFile") != std::string::npos; }),
              0);
}

// Wherever a name is looked for by itself (a video, a scene file), and as
// scripts are parsed: "General" first, as every search with other groups
// begins, then the index's folders as made, then the rest by their names.
TEST_F(OgreChangesTest, GroupsAreSearchedFromGeneralThenTheIndexFoldersThenByName) {
    groupWithFile("AaOrderZip", "groupOrder.bik", "zip before General");
    groupWithFile("General", "groupOrder.bik", "General");
    const std::string index = folder + "/index";
    ::mkdir(index.c_str(), 0755);
    qvtest::writeText(index + "/groupOrder.bik", "index folder");
    qvtest::writeText(index + "/folderOrder.bik", "index folder");
    groupWithFile("AbOrderZip", "folderOrder.bik", "zip");
    qv::ogre::ensureIndexGroup(index + "/index.xml");
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(index, "FileSystem", index + "/index.xml");

    const Ogre::StringVector order = qv::ogre::groupsInSearchOrder();
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "General");
    EXPECT_EQ(qv::ogre::findGroupHolding("groupOrder.bik"), "General");
    EXPECT_EQ(qv::ogre::findGroupHolding("folderOrder.bik"), index + "/index.xml");
    Ogre::ResourceGroupManager::getSingleton().destroyResourceGroup(index + "/index.xml");
}

// Stands for the listener the engine chose: the streams it is told of.
class OpenedStreams : public Ogre::ResourceLoadingListener {
public:
    void resourceStreamOpened(const Ogre::String& name, const Ogre::String& group, Ogre::Resource*,
                              Ogre::DataStreamPtr&) override {
        opened.push_back(name + " in " + group);
    }
    std::vector<std::string> opened;
};

// Files OGRE opens by name itself (a mesh, a texture) are searched in the
// engine's order too, through OGRE's loading listener: a name neither
// "General" nor the requested group holds is opened from the first group
// that does (reported when that is an orphan group), names no group holds
// are left to OGRE's errors, and every opened stream reaches the engine's
// chosen listener once, with the group it came from.
TEST_F(OgreChangesTest, FilesOgreOpensItselfFollowTheSearchOrder) {
    groupWithFile("General", "ownOrder.mesh", "from General");
    groupWithFile("LevelOwn", "ownOrder.mesh", "from level");
    groupWithFile("orphans2", "orphanOwn.mesh", "orphan");
    groupWithFile("orphans2", "strayOwn.mesh", "stray");
    groupWithFile("ElsewhereOwn", "elsewhereOwn.mesh", "elsewhere");
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    auto* installed = dynamic_cast<qv::ogre::SearchOrderListener*>(groups.getLoadingListener());
    ASSERT_NE(installed, nullptr) << "the resource module installs the search order";
    Ogre::ResourceLoadingListener* previous = installed->innerListener();
    OpenedStreams streams;
    qv::ogre::installLoadingListener(&streams);
    qvtest::takeOgreLog();

    EXPECT_EQ(groups.openResource("ownOrder.mesh", "LevelOwn")->getAsString(), "from General");
    EXPECT_EQ(groups.openResource("orphanOwn.mesh", "orphans2")->getAsString(), "orphan");
    EXPECT_EQ(groups.openResource("elsewhereOwn.mesh", "LevelOwn")->getAsString(), "elsewhere");
    EXPECT_EQ(groups.openResource("strayOwn.mesh", "LevelOwn")->getAsString(), "stray");
    EXPECT_THROW(groups.openResource("absentOwn.mesh", "LevelOwn"), Ogre::FileNotFoundException);
    EXPECT_FALSE(groups.openResource("absentOwn.mesh", "LevelOwn", nullptr, false));
    // The engine's own open without other groups keeps to its group.
    EXPECT_EQ(open("ownOrder.mesh", "LevelOwn", false), "from level");
    qv::ogre::installLoadingListener(previous);

    EXPECT_EQ(streams.opened,
              (std::vector<std::string>{"ownOrder.mesh in General", "orphanOwn.mesh in orphans2",
                                        "elsewhereOwn.mesh in ElsewhereOwn", "strayOwn.mesh in orphans2",
                                        "ownOrder.mesh in LevelOwn"}));
    std::vector<std::string> lines = qvtest::takeOgreLog();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[WARNING] File opened in orphans : orphanOwn.mesh"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[WARNING] File opened in orphans : strayOwn.mesh"), 1);
}

TEST_F(OgreChangesTest, DefaultGroupScopeRestoresOnException) {
    try {
        qv::ogre::DefaultResourceGroupScope scope("Package1");
        EXPECT_EQ(qv::ogre::defaultResourceGroup(), "Package1");
        throw std::runtime_error("pass failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(qv::ogre::defaultResourceGroup(), "General");
}

TEST_F(OgreChangesTest, FileSystemArchiveIgnoresCaseAndSlashes) {
    ::mkdir((folder + "/Meshes").c_str(), 0755);
    qvtest::writeText(folder + "/Meshes/Hero.Mesh", "mesh");
    Ogre::Archive* archive = Ogre::ArchiveManager::getSingleton().load(folder, "FileSystem", true);
    ASSERT_NE(dynamic_cast<qv::ogre::CaseBlindFileSystemArchive*>(archive), nullptr);
    EXPECT_TRUE(archive->exists("meshes\\hero.mesh"));
    Ogre::DataStreamPtr stream = archive->open("MESHES/HERO.MESH");
    EXPECT_EQ(stream->getAsString(), "mesh");
    EXPECT_EQ(stream->getName(), folder + "/Meshes/Hero.Mesh");
    EXPECT_FALSE(archive->exists("meshes/other.mesh"));

    EXPECT_EQ(archive->findFileInfo("*.Mesh", true)->size(), 1u);
    qv::ogre::setFileSystemSearchSuppressed(true);
    EXPECT_EQ(archive->findFileInfo("*.Mesh", true)->size(), 0u);
    qv::ogre::setFileSystemSearchSuppressed(false);
    Ogre::ArchiveManager::getSingleton().unload(archive);
}

// A recursive folder location serves files of its subfolders by their bare
// name, in any letter case, through the engine's search and OGRE's; a flat
// one only serves them by their path.
TEST_F(OgreChangesTest, RecursiveFolderLocationsServeSubfolderFilesByName) {
    // The same tree twice: OGRE shares one archive per folder, so the flat
    // location gets a folder of its own.
    for (const char* top : {"/Media", "/Flat"}) {
        ::mkdir((folder + top).c_str(), 0755);
        ::mkdir((folder + top + "/Sub").c_str(), 0755);
        ::mkdir((folder + top + "/Sub/Deep").c_str(), 0755);
        qvtest::writeText(folder + top + "/Sub/Deep/Hero.Mesh", "deep mesh");
        qvtest::writeText(folder + top + "/Top.material", "top");
    }
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    qv::ogre::ensureResourceGroup("recursiveMedia");
    groups.addResourceLocation(folder + "/Media", "FileSystem", "recursiveMedia", true);
    qv::ogre::ensureResourceGroup("flatMedia");
    groups.addResourceLocation(folder + "/Flat", "FileSystem", "flatMedia", false);

    for (const char* name : {"Hero.Mesh", "hero.mesh", "Sub/Deep/Hero.Mesh", "sub\\deep\\HERO.MESH"}) {
        EXPECT_EQ(open(name, "recursiveMedia", false), "deep mesh") << name;
        EXPECT_EQ(open(name, "recursiveMedia", true), "deep mesh") << name;
    }
    // OGRE's own search (meshes and materials loaded with group detection).
    EXPECT_TRUE(groups.resourceExists("recursiveMedia", "Hero.Mesh"));
    EXPECT_EQ(groups.findGroupContainingResource("Hero.Mesh"), "recursiveMedia");
    EXPECT_EQ(groups.openResource("Hero.Mesh", "recursiveMedia")->getAsString(), "deep mesh");
    EXPECT_EQ(groups.openResource("Top.material", "recursiveMedia")->getAsString(), "top");

    EXPECT_EQ(open("top.MATERIAL", "flatMedia", false), "top");
    EXPECT_EQ(open("sub/deep/hero.mesh", "flatMedia", false), "deep mesh");
    EXPECT_THROW(open("Hero.Mesh", "flatMedia", false), Ogre::FileNotFoundException);
    EXPECT_FALSE(groups.resourceExists("flatMedia", "Hero.Mesh"));

    groups.destroyResourceGroup("recursiveMedia");
    groups.destroyResourceGroup("flatMedia");
}

// Names asked of many folder locations, most of which lack them (a game's
// search looks through every location of "General" and of other groups),
// are answered from one reading of each folder: a missing name costs no
// reading, a bare name in a recursive location no walk of its own. A file
// written after its folder was read is still found by its name.
TEST_F(OgreChangesTest, LookupsOverManyLocationsReadEachFolderOnce) {
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    const int locations = 6;
    auto groupOf = [](int l) { return std::string(l < 3 ? "manyA" : "manyB"); };
    for (int l = 0; l < locations; ++l) {
        const std::string root = folder + "/Loc" + std::to_string(l);
        for (const std::string& sub : {root, root + "/Sub", root + "/Sub/Deep"}) ::mkdir(sub.c_str(), 0755);
        qvtest::writeText(root + "/Top" + std::to_string(l) + ".png", "top " + std::to_string(l));
        qvtest::writeText(root + "/Sub/Deep/File" + std::to_string(l) + ".png", "deep " + std::to_string(l));
        qv::ogre::ensureResourceGroup(groupOf(l));
        groups.addResourceLocation(root, "FileSystem", groupOf(l), l % 2 == 0);
    }
    const long before = qvtest::folderOpenings();
    long afterFirstRound = 0;
    for (int round = 0; round < 3; ++round) {
        if (round == 1) afterFirstRound = qvtest::folderOpenings();
        for (int l = 0; l < locations; ++l) {
            const std::string n = std::to_string(l);
            EXPECT_EQ(open("top" + n + ".PNG", groupOf(l), true), "top " + n);
            EXPECT_EQ(open("sub/deep/file" + n + ".png", groupOf(l), true), "deep " + n);
            if (l % 2 == 0) {
                EXPECT_EQ(open("FILE" + n + ".png", groupOf(l), false), "deep " + n);
            }
            EXPECT_THROW(open("Absent" + n + ".png", groupOf(l), true), Ogre::FileNotFoundException);
            EXPECT_THROW(open("sub/Absent" + n + ".png", groupOf(l), true), Ogre::FileNotFoundException);
        }
    }
    // Three folders a location, each read at most once; asked again, none.
    EXPECT_LE(afterFirstRound - before, 3 * locations);
    EXPECT_EQ(qvtest::folderOpenings(), afterFirstRound);

    qvtest::writeText(folder + "/Loc1/Later.png", "later");
    qvtest::writeText(folder + "/Loc2/Sub/Later.png", "later below");
    EXPECT_EQ(open("Later.png", "manyA", false), "later");
    EXPECT_EQ(open("Sub/Later.png", "manyA", false), "later below");
    EXPECT_EQ(open("sub/LATER.png", "manyA", false), "later below");
    groups.destroyResourceGroup("manyA");
    groups.destroyResourceGroup("manyB");
}

// OGRE's pattern searches (one per script type and group initialisation)
// are answered from one walk of the location: asked again, no folder is
// read, and each answer is the one a fresh archive gives, holding the names
// OGRE's own folder archive finds. A file written or removed since is found
// or gone, as OGRE's search has it.
TEST_F(OgreChangesTest, PatternSearchesReadEachFolderOnce) {
    const std::string root = folder + "/Searched";
    for (const std::string& sub : {root, root + "/Sub", root + "/Sub/Deep", root + "/.hidden", root + "/Other"})
        ::mkdir(sub.c_str(), 0755);
    for (const char* file : {"b.material", "A.material", "x.program", ".dot.material", "Sub/c.material",
                             "Sub/Deep/d.material", "Sub/Deep/e.program", ".hidden/f.material", "Other/g.txt"})
        qvtest::writeText(root + "/" + file, file);
    changedLongAgo(root);
    struct Call {
        std::string pattern;
        bool recursive, dirs, infos;
    };
    const std::vector<Call> calls = {
        {"*.material", true, false, false}, {"*.material", false, false, true}, {"*.program", true, false, true},
        {"*", true, false, false},          {"*", false, true, true},            {"*", true, true, false},
        {"Sub/*.material", true, false, true}, {"Sub/*", false, false, false}, {"*.*", false, false, true}};
    auto answer = [](Ogre::Archive& archive, const Call& call) {
        std::vector<std::string> names;
        if (call.infos) {
            const Ogre::FileInfoListPtr infos = archive.findFileInfo(call.pattern, call.recursive, call.dirs);
            for (const Ogre::FileInfo& info : *infos)
                names.push_back(info.filename + " " + info.path + " " + info.basename + " " +
                                std::to_string(info.uncompressedSize));
        } else {
            names = *archive.find(call.pattern, call.recursive, call.dirs);
        }
        return names;
    };
    const OwnArchive reference = folderArchive(root, true);
    auto made = [&root] { return folderArchive(root, false); };
    // Each answer as a fresh archive gives it.
    std::vector<std::vector<std::string>> fresh;
    for (const Call& call : calls) fresh.push_back(answer(*made(), call));
    const auto archive = made();
    const long before = qvtest::folderOpenings();
    for (int round = 0; round < 2; ++round)
        for (size_t c = 0; c < calls.size(); ++c) EXPECT_EQ(answer(*archive, calls[c]), fresh[c]) << calls[c].pattern;
    // Four folders are not hidden, each read once: the first search walks the whole location.
    EXPECT_LE(qvtest::folderOpenings() - before, 4);
    const long afterRounds = qvtest::folderOpenings();
    for (size_t c = 0; c < calls.size(); ++c) answer(*archive, calls[c]);
    EXPECT_EQ(qvtest::folderOpenings(), afterRounds);
    for (const Call& call : calls) {
        std::vector<std::string> ours = *archive->find(call.pattern, call.recursive, call.dirs);
        std::vector<std::string> theirs = *reference->find(call.pattern, call.recursive, call.dirs);
        // The bare names a recursive listing of everything adds for OGRE's index are the game's own.
        if (call.pattern == "*" && call.recursive && !call.dirs) ours.resize(theirs.size());
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(ours, theirs) << call.pattern << " " << call.recursive << call.dirs;
    }

    qvtest::writeText(root + "/Sub/later.material", "later");
    ::unlink((root + "/b.material").c_str());
    const std::vector<std::string> found = *archive->find("*.material", true, false);
    EXPECT_NE(std::find(found.begin(), found.end(), "Sub/later.material"), found.end());
    EXPECT_EQ(std::find(found.begin(), found.end(), "b.material"), found.end());
}

// Lookups and pattern searches of one location answer from the same reading
// of each of its folders: whatever their order, each folder is read once,
// and the answers are those of a fresh archive, holding the files and sizes
// OGRE's own folder archive finds. A file written or removed between
// searches is found or gone, by searches and lookups alike.
TEST_F(OgreChangesTest, LookupsAndSearchesShareOneReadingOfEachFolder) {
    const std::string root = folder + "/Shared";
    const std::vector<std::string> folders = {"", "/Sub", "/Sub/Deep", "/.hidden", "/Other"};
    for (const std::string& sub : folders) ::mkdir((root + sub).c_str(), 0755);
    for (const char* file : {"b.material", "A.material", "x.program", "Sub/c.material", "Sub/Deep/Hero.mesh",
                             "Sub/Deep/e.program", ".hidden/f.material", "Other/g.txt"})
        qvtest::writeText(root + "/" + file, std::string(file) + " holds some bytes");
    changedLongAgo(root);
    const OwnArchive reference = folderArchive(root, true);
    auto freshAnswer = [&root](const std::function<std::vector<std::string>(Ogre::Archive&)>& ask) {
        return ask(*folderArchive(root, false));
    };
    auto infos = [](const Ogre::FileInfoListPtr& found) {
        std::vector<std::string> names;
        for (const Ogre::FileInfo& info : *found)
            names.push_back(info.filename + " " + std::to_string(info.uncompressedSize));
        return names;
    };
    const std::vector<std::function<std::vector<std::string>(Ogre::Archive&)>> searches = {
        [&](Ogre::Archive& a) { return infos(a.findFileInfo("*.material", true)); },
        [&](Ogre::Archive& a) { return infos(a.findFileInfo("Sub/*", true)); },
        [&](Ogre::Archive& a) { return infos(a.listFileInfo(true, true)); },
        [](Ogre::Archive& a) { return *a.find("*.program", false); },
        [](Ogre::Archive& a) { return *a.list(true); },
    };
    const std::vector<std::pair<std::string, std::string>> lookups = {
        {"sub/deep/HERO.MESH", "Sub/Deep/Hero.mesh"}, {"hero.mesh", "Sub/Deep/Hero.mesh"},
        {"F.material", ".hidden/f.material"},         {"a.MATERIAL", "A.material"},
        {"Absent.material", ""},                      {"Sub/absent.mesh", ""}};
    auto lookUp = [&lookups](const qv::ogre::CaseBlindFileSystemArchive* caseBlindArchive) {
        for (const auto& [name, onDisk] : lookups) EXPECT_EQ(caseBlindArchive->resolve(name), onDisk) << name;
    };

    std::vector<std::vector<std::string>> fresh;
    for (const auto& search : searches) fresh.push_back(freshAnswer(search));

    // OGRE indexes the location as it is added, by a search of everything.
    const long before = qvtest::folderOpenings();
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    qv::ogre::ensureResourceGroup("sharedReadings");
    groups.addResourceLocation(root, "FileSystem", "sharedReadings", true);
    Ogre::Archive* archive = Ogre::ArchiveManager::getSingleton().load(root, "FileSystem", true);
    const auto caseBlindArchive = dynamic_cast<qv::ogre::CaseBlindFileSystemArchive*>(archive);
    ASSERT_NE(caseBlindArchive, nullptr);
    for (int round = 0; round < 2; ++round) {
        for (size_t s = 0; s < searches.size(); ++s) {
            // Searches before the lookups, between them and after.
            if (s == size_t(round) * 2) lookUp(caseBlindArchive);
            EXPECT_EQ(searches[s](*archive), fresh[s]) << "search " << s;
        }
    }
    // The hidden folder too, which the bare names are looked for in.
    EXPECT_EQ(qvtest::folderOpenings() - before, long(folders.size()));

    // Files alone: OGRE gives a folder the size of its entry on disk, the game none.
    for (int s : {0, 1}) {
        std::vector<std::string> ours = searches[s](*archive), theirs = searches[s](*reference);
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(ours, theirs) << "search " << s;
    }

    qvtest::writeText(root + "/Sub/Deep/later.material", "later");
    ::unlink((root + "/Sub/c.material").c_str());
    const std::vector<std::string> found = *archive->find("*.material", true, false);
    EXPECT_NE(std::find(found.begin(), found.end(), "Sub/Deep/later.material"), found.end());
    EXPECT_EQ(std::find(found.begin(), found.end(), "Sub/c.material"), found.end());
    EXPECT_EQ(caseBlindArchive->resolve("LATER.material"), "Sub/Deep/later.material");
    EXPECT_FALSE(archive->exists("sub/c.material"));
    for (size_t s = 0; s < searches.size(); ++s) EXPECT_EQ(searches[s](*archive), freshAnswer(searches[s])) << s;
    // A folder searched before it is there, in an archive that read nothing else.
    const OwnArchive alone = folderArchive(root, false);
    EXPECT_TRUE(alone->find("New/*", false)->empty());
    ::mkdir((root + "/New").c_str(), 0755);
    qvtest::writeText(root + "/New/new.material", "new");
    EXPECT_EQ(*alone->find("New/*", false), std::vector<std::string>{"New/new.material"});
    groups.destroyResourceGroup("sharedReadings");
}

// A file found on disk by the name asked though its folder's reading lacks it
// (written since, or in a folder that opens its files but lists none) reads
// again the folders changed since, not the whole location at each lookup.
TEST_F(OgreChangesTest, AFileWrittenSinceItsFolderWasReadCostsThatFolderAlone) {
    const std::string root = folder + "/Written";
    const std::vector<std::string> folders = {"", "/A", "/B", "/C", "/C/D"};
    for (const std::string& sub : folders) ::mkdir((root + sub).c_str(), 0755);
    for (const char* file : {"top.material", "A/a.png", "B/b.png", "C/c.png", "C/D/d.png"})
        qvtest::writeText(root + "/" + file, file);
    // A file written now changes its folder's time.
    changedLongAgo(root);
    const OwnArchive archive = folderArchive(root, false);
    const auto* caseBlind = dynamic_cast<const qv::ogre::CaseBlindFileSystemArchive*>(archive.get());
    ASSERT_NE(caseBlind, nullptr);
    const std::vector<std::pair<std::string, std::string>> lookups = {
        {"TOP.material", "top.material"}, {"a/A.PNG", "A/a.png"}, {"b/b.png", "B/b.png"}, {"c/d/D.png", "C/D/d.png"}};
    long before = qvtest::folderOpenings();
    for (const auto& [name, onDisk] : lookups) EXPECT_EQ(caseBlind->resolve(name), onDisk) << name;
    EXPECT_EQ(qvtest::folderOpenings() - before, long(folders.size()));

    qvtest::writeText(root + "/B/later.png", "later");
    before = qvtest::folderOpenings();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(caseBlind->resolve("B/later.png"), "B/later.png");
        for (const auto& [name, onDisk] : lookups) EXPECT_EQ(caseBlind->resolve(name), onDisk) << name;
    }
    // B alone, once.
    EXPECT_EQ(qvtest::folderOpenings() - before, 1);
    EXPECT_EQ(caseBlind->resolve("b/LATER.png"), "B/later.png");
}

// A folder read within a tick of its last change may change again with the
// same stamp (kernels stamp by a clock of a few milliseconds): such a reading
// is not trusted, and the next search reads the folder again.
TEST_F(OgreChangesTest, AChangeStampedAlikeSoonAfterTheReadingIsFoundByTheNextSearch) {
    const std::string root = folder + "/Stamped";
    ::mkdir(root.c_str(), 0755);
    qvtest::writeText(root + "/a.png", "a");
    const OwnArchive archive = folderArchive(root, false);
    const auto* caseBlind = dynamic_cast<const qv::ogre::CaseBlindFileSystemArchive*>(archive.get());
    ASSERT_NE(caseBlind, nullptr);
    EXPECT_EQ(*archive->find("*.png", false), std::vector<std::string>{"a.png"});
    struct stat read;
    ASSERT_EQ(::stat(root.c_str(), &read), 0);
    qvtest::writeText(root + "/b.png", "b");
    // The change stamped as the folder was when it was read.
    const struct timespec stamped[2] = {read.st_atim, read.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, root.c_str(), stamped, 0), 0);
    EXPECT_EQ(*archive->find("*.png", false), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(caseBlind->resolve("B.PNG"), "b.png");
}

// A search looks at no name whose kind its folder's reading says, and takes
// the size of each file it returns once: a folder of many files costs no
// look at each of them.
TEST_F(OgreChangesTest, SearchesLookAtTheFilesTheyReturnAlone) {
    const std::string root = folder + "/Many";
    ::mkdir(root.c_str(), 0755);
    ::mkdir((root + "/Sub").c_str(), 0755);
    for (int f = 0; f < 40; ++f) {
        qvtest::writeText(root + "/filler" + std::to_string(f) + ".txt", "filler");
        qvtest::writeText(root + "/Sub/filler" + std::to_string(f) + ".txt", "filler");
    }
    qvtest::writeText(root + "/a.material", "top material");
    qvtest::writeText(root + "/Sub/b.material", "material below");
    changedLongAgo(root);
    const OwnArchive archive = folderArchive(root, false);
    const OwnArchive reference = folderArchive(root, true);
    auto sizes = [](const Ogre::FileInfoListPtr& found) {
        std::vector<std::string> names;
        for (const Ogre::FileInfo& info : *found)
            names.push_back(info.filename + " " + std::to_string(info.uncompressedSize));
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> theirs = sizes(reference->findFileInfo("*.material", true));
    ASSERT_EQ(theirs, (std::vector<std::string>{"Sub/b.material 14", "a.material 12"}));
    for (int round = 0; round < 2; ++round) {
        const long before = qvtest::nameLookups();
        EXPECT_EQ(sizes(archive->findFileInfo("*.material", true)), theirs);
        // The two sizes the first time (the location's folder, which each of the two folders is opened
        // from to be read, is opened, not looked up by name); then a look at each of the two folders,
        // whether it changed.
        EXPECT_EQ(qvtest::nameLookups() - before, 2) << "round " << round;
    }
}

// Software buffers, so the sort and the check run without a render system.
class BufferTest : public OgreChangesTest {
protected:
    void SetUp() override {
        OgreChangesTest::SetUp();
        if (!Ogre::HardwareBufferManager::getSingletonPtr()) new qvtest::HeadlessBufferManager();
    }

    static Ogre::VertexData* positions(const std::vector<Ogre::Vector3>& points, size_t claimedCount) {
        auto* data = new Ogre::VertexData();
        data->vertexCount = claimedCount;
        data->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
        auto buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
            sizeof(float) * 3, points.size(), Ogre::HardwareBuffer::HBU_DYNAMIC);
        buffer->writeData(0, buffer->getSizeInBytes(), points.data());
        data->vertexBufferBinding->setBinding(0, buffer);
        return data;
    }

    static Ogre::IndexData* indices(const std::vector<uint16_t>& values) {
        auto* data = new Ogre::IndexData();
        data->indexCount = values.size();
        data->indexBuffer = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
            Ogre::HardwareIndexBuffer::IT_16BIT, values.size(), Ogre::HardwareBuffer::HBU_DYNAMIC);
        data->indexBuffer->writeData(0, data->indexBuffer->getSizeInBytes(), values.data());
        return data;
    }

    static std::vector<uint16_t> read(Ogre::IndexData* data) {
        std::vector<uint16_t> values(data->indexCount);
        data->indexBuffer->readData(0, data->indexBuffer->getSizeInBytes(), values.data());
        return values;
    }
};

TEST_F(BufferTest, AlphaTrianglesAreSortedFarthestFirstAndTiesSwapAtEveryDraw) {
    // Triangle 0 near x=1, triangles 1 and 2 both at x=5 (a tie), triangle 3 at x=9.
    std::vector<Ogre::Vector3> points;
    for (float x : {1.f, 5.f, 5.f, 9.f}) {
        points.push_back({x, 0, 0});
        points.push_back({x, 1, 0});
        points.push_back({x, 0, 1});
    }
    std::unique_ptr<Ogre::VertexData> vertices(positions(points, points.size()));
    std::unique_ptr<Ogre::IndexData> triangles(indices({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    Ogre::RenderOperation operation;
    operation.operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    operation.useIndexes = true;
    operation.vertexData = vertices.get();
    operation.indexData = triangles.get();

    ASSERT_TRUE(qv::ogre::sortTrianglesBackToFront(operation, Ogre::Vector3(0, 0, 0)));
    EXPECT_EQ(read(triangles.get()), (std::vector<uint16_t>{9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2}));
    ASSERT_TRUE(qv::ogre::sortTrianglesBackToFront(operation, Ogre::Vector3(0, 0, 0)));
    EXPECT_EQ(read(triangles.get()), (std::vector<uint16_t>{9, 10, 11, 3, 4, 5, 6, 7, 8, 0, 1, 2}));
    // Seen from the other side the order turns round.
    ASSERT_TRUE(qv::ogre::sortTrianglesBackToFront(operation, Ogre::Vector3(20, 0, 0)));
    EXPECT_EQ(read(triangles.get()).front(), 0);
}

TEST_F(BufferTest, MismatchedBlendBuffersAreReportedAndRefused) {
    std::vector<Ogre::Vector3> points(120, Ogre::Vector3::ZERO);
    std::unique_ptr<Ogre::VertexData> mismatched(positions(points, 118));
    EXPECT_FALSE(qv::ogre::checkVertexBlendBuffers(mismatched.get()));
    std::vector<std::string> lines = qvtest::takeOgreLog();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Mesh problem 1: 120!= 118"), lines.end());

    std::unique_ptr<Ogre::VertexData> sound(positions(points, 120));
    EXPECT_TRUE(qv::ogre::checkVertexBlendBuffers(sound.get()));
}

}  // namespace
