#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreMovableObject.h>
#include <OGRE/OgreParticleSystemManager.h>
#include <OGRE/OgreResourceGroupManager.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "MemoryArchive.h"
#include "ResourceTestEnvironment.h"
#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/PackageManager.h"
#include "tools/ArchiveBuilder/ZipWriter.h"
#include "tests/support/DeepXml.h"

using qv::resource::PackageManager;

namespace {

std::string packageOf(std::initializer_list<const char*> items) {
    std::string text = "<package>";
    for (const char* item : items) text += std::string("<identifier>") + item + "</identifier>";
    return text + "</package>";
}

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::ensureEngine();
        qvtest::clearConfig();
        archive.add("X", 3, "");
        archive.add("Y", 3, "");
        archive.add("Z", 8, "");
        archive.add("E", 15, "");
        archive.add("N", 5, packageOf({"Z"}));
        archive.add("L", 5, packageOf({"X", "Y", "N"}));
        qv::resource::ArchiveManager::install(&archive);
        PackageManager::getInstance()->release();
        qvtest::operationLog().clear();
        qvtest::recordingLinked().clear();
    }
    void TearDown() override {
        if (previousFolder[0]) {
            EXPECT_EQ(chdir(previousFolder), 0);
        }
        PackageManager::getInstance()->release();
        qvtest::clearConfig();
        // The archive goes with the fixture.
        qv::resource::ArchiveManager::destroyInstance();
    }

    // A fresh folder holding the package's scrambled zip becomes the folder
    // the game runs in, with groups made on loading; TearDown goes back.
    void runBesideZip(const std::string& package, const qv::tools::ZipWriter& zip) {
        const std::string folder = qvtest::makeTempFolder();
        qv::tools::writeFile(folder + "/" + package + ".zip", qv::tools::scrambleBytes(zip.bytes()));
        qvtest::setConfig("packedQuivrenceResources", "true");
        qvtest::setConfig("createGroupOnLoading", "true");
        ASSERT_TRUE(getcwd(previousFolder, sizeof(previousFolder)));
        ASSERT_EQ(chdir(folder.c_str()), 0);
    }

    // Packages sharing packages: P0 lists A1 and B1, each of A_i and B_i lists
    // A_i+1 and B_i+1, the last two list the visual V.
    void addSharedPackages(int depth) {
        const auto name = [](char side, int level) { return std::string(1, side) + std::to_string(level); };
        archive.add("V", 3, "");
        archive.add("P0", 5, packageOf({"A1", "B1"}));
        for (int level = 1; level <= depth; ++level) {
            const std::string a = name('A', level + 1), b = name('B', level + 1);
            const std::string listed = level == depth ? packageOf({"V"}) : packageOf({a.c_str(), b.c_str()});
            archive.add(name('A', level), 5, listed);
            archive.add(name('B', level), 5, listed);
        }
    }

    // The log without the unlinkAll calls of the final sweep.
    static std::vector<std::string> passes() {
        std::vector<std::string> log = qvtest::operationLog();
        log.erase(std::remove(log.begin(), log.end(), "unlinkAll"), log.end());
        return log;
    }

    qvtest::MemoryArchive archive;
    char previousFolder[4096] = "";
};

TEST_F(PackageTest, PassesRunInOrderThroughNestedPackages) {
    qvtest::runLua("pkg = PackageManager.get('L') pkg:link()");
    EXPECT_EQ(passes(), (std::vector<std::string>{"link X", "link Y", "link Z", "onLink X", "onLink Y", "onLink Z"}));
    qvtest::operationLog().clear();
    qvtest::runLua("pkg:unlink() pkg = nil");
    EXPECT_EQ(passes(), (std::vector<std::string>{"onUnlink Z", "onUnlink Y", "onUnlink X", "unlink Z", "unlink Y",
                                                  "unlink X"}));
    EXPECT_FALSE(PackageManager::getInstance()->isLoaded("N"));
    // Package::unlink ends with every type's unlinkAll.
    EXPECT_GE(std::count(qvtest::operationLog().begin(), qvtest::operationLog().end(), "unlinkAll"), 2);
    EXPECT_EQ(qv::ogre::defaultResourceGroup(), "General");
}

TEST_F(PackageTest, LoadedPackageHoldsItselfUntilUnlinkedThenGoesWithTheNextSweep) {
    qvtest::runLua(
        "local a = PackageManager.get('L') local b = PackageManager.get('L') "
        "assert(a == b) assert(a:referenceCount() > 2, a:referenceCount())");
    EXPECT_EQ(archive.opens["L"], 1);
    qvtest::runLua("collectgarbage('collect')");
    PackageManager::getInstance()->unlinkUnreferenced();
    EXPECT_TRUE(PackageManager::getInstance()->isLoaded("L"));

    qvtest::runLua("local p = PackageManager.get('L') p:link() p:unlink()");
    qvtest::runLua("collectgarbage('collect')");
    PackageManager::getInstance()->unlinkUnreferenced();
    EXPECT_FALSE(PackageManager::getInstance()->isLoaded("L"));
}

TEST_F(PackageTest, OnLinkHoldsWhatHasAGetAndSkipsTypesWithout) {
    archive.add("H", 5, packageOf({"X", "E"}));
    qv::core::Handle<qv::resource::Package> package = PackageManager::getInstance()->loadPackage("H");
    package->link();
    // Itself and X; the emitter type has no get operation.
    EXPECT_EQ(package->heldCount(), 2u);
}

TEST_F(PackageTest, PackageIncludingItselfIsReportedAndTheDefaultGroupRestored) {
    archive.add("S", 5, packageOf({"X", "S"}));
    archive.add("A", 5, packageOf({"B"}));
    archive.add("B", 5, packageOf({"Y", "A"}));
    for (const char* id : {"S", "A"}) {
        SCOPED_TRACE(id);
        std::string error = qvtest::luaError(std::string("PackageManager.get('") + id + "'):link()");
        EXPECT_NE(error.find("package includes itself"), std::string::npos) << error;
        EXPECT_EQ(qv::ogre::defaultResourceGroup(), "General");
    }
}

// A script that catches a refused link (a package reached again through its
// own items, an item the index lacks) and then resets the game: the reset's
// unlink passes met the same cycle or identifier, threw, and the game ended.
// They release what the link made and pass over what it never linked.
TEST_F(PackageTest, AResetAfterARefusedLinkReleasesWhatTheLinkMade) {
    archive.add("CycA", 5, packageOf({"X", "CycB"}));
    archive.add("CycB", 5, packageOf({"Y", "CycA"}));
    archive.add("Lacking", 5, packageOf({"X", "nowhere", "Y"}));
    for (const char* id : {"CycA", "Lacking"}) {
        SCOPED_TRACE(id);
        EXPECT_NE(qvtest::luaError(std::string("PackageManager.get('") + id + "'):link()"), "");
        EXPECT_EQ(qvtest::recordingLinked().count("X"), 1u);
        qvtest::operationLog().clear();
        EXPECT_NO_THROW(PackageManager::getInstance()->reset());
        EXPECT_TRUE(PackageManager::getInstance()->linkedIdentifiers().empty());
        EXPECT_EQ(qvtest::recordingLinked().size(), 0u);
        const std::vector<std::string> log = passes();
        EXPECT_NE(std::find(log.begin(), log.end(), "unlink X"), log.end());
        EXPECT_EQ(qv::ogre::defaultResourceGroup(), "General");
    }
    // A script's unlink of such a package releases it alike.
    EXPECT_NE(qvtest::luaError("pkg = PackageManager.get('CycB') pkg:link()"), "");
    EXPECT_EQ(qvtest::luaError("pkg:unlink() pkg = nil"), "");
    EXPECT_EQ(qvtest::recordingLinked().size(), 0u);
}

TEST_F(PackageTest, FailingPassRestoresTheDefaultGroup) {
    archive.add("F", 5, packageOf({"X", "missing"}));
    std::string error = qvtest::luaError("PackageManager.get('F'):link()");
    // The archive's words, naming the package that lists the identifier.
    EXPECT_NE(error.find("package F: cannot fopen missing"), std::string::npos) << error;
    EXPECT_EQ(qv::ogre::defaultResourceGroup(), "General");
    // Items before the error stay linked.
    EXPECT_EQ(qvtest::recordingLinked().count("X"), 1u);
}

// A package links many identifiers: its error says which one failed, of
// what type, and where the script asked.
TEST_F(PackageTest, AFailingLinkNamesTheIdentifierItsTypeAndTheScriptLine) {
    archive.add("brokenCrate", 3, "");
    archive.add("B", 5, packageOf({"X", "brokenCrate"}));
    const std::string error = qvtest::luaError("local level = PackageManager.get('B')\nlevel:link()");
    EXPECT_NE(error.find(":2: Visual 'brokenCrate': Cannot locate resource brokenCrate.mesh"), std::string::npos)
        << error;
}

// Nested beyond the XML reader's bound, a description is refused naming it
// instead of TinyXML recursing until the stack runs out.
TEST_F(PackageTest, ADescriptionNestedBeyondTheBoundIsRefusedNamingIt) {
    const std::string deep = qvtest::deeplyNestedXml();
    archive.add("deepPackage", 5, deep);
    std::string error = qvtest::luaError("PackageManager.get('deepPackage')");
    EXPECT_NE(error.find(qvtest::tooDeepRefusal("package deepPackage")), std::string::npos) << error;
    EXPECT_FALSE(PackageManager::getInstance()->isLinked("deepPackage"));
}

// A description that is not XML is said naming it and the line of the
// error; the identifiers TinyXML read before the error stay listed.
TEST_F(PackageTest, ADescriptionThatIsNotXmlIsADataErrorNamingItsLine) {
    archive.add("torn", 5, "<package>\n<identifier>X</identifier>\n<identifier>Y</identifer>\n</package>");
    testing::internal::CaptureStderr();
    const std::string error = qvtest::luaError("PackageManager.get('torn')");
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, "");
    EXPECT_NE(report.find("Data error in package torn: line 3, column "), std::string::npos) << report;
    EXPECT_NE(report.find("; the package lists the identifiers before it\n"), std::string::npos) << report;
    EXPECT_TRUE(PackageManager::getInstance()->isLinked("torn"));
}

TEST_F(PackageTest, PackedPackageMountsItsOwnZipAsItsGroup) {
    std::string folder = qvtest::makeTempFolder();
    qv::tools::ZipWriter zip;
    zip.add("inside.txt", "inside");
    qv::tools::writeFile(folder + "/Lsdat.sdat", qv::tools::scrambleBytes(zip.bytes()));
    archive.add("Lsdat", 5, packageOf({"X"}));
    qvtest::setConfig("packedQuivrenceResources", "true");
    qvtest::setConfig("createGroupOnLoading", "true");
    qvtest::setConfig("archiveType", "'Sdata'");
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof(previous)));
    ASSERT_EQ(chdir(folder.c_str()), 0);

    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    qv::core::Handle<qv::resource::Package> package = PackageManager::getInstance()->loadPackage("Lsdat");
    package->link();
    ASSERT_TRUE(groups.resourceGroupExists("Lsdat"));
    const auto& locations = groups.getResourceLocationList("Lsdat");
    ASSERT_EQ(locations.size(), 1u);
    EXPECT_EQ(locations.front().archive->getName(), "./Lsdat.sdat");
    EXPECT_EQ(locations.front().archive->getType(), "Zip");
    EXPECT_TRUE(groups.resourceExists("Lsdat", "inside.txt"));
    package->unlink();
    EXPECT_FALSE(groups.resourceGroupExists("Lsdat"));
    ASSERT_EQ(chdir(previous), 0);
}

// A package's zip is a location of the game's: its scripts were never
// parsed (nothing initialised the new group), so its meshes came without
// their materials. They are parsed as it links, through the game's checks,
// and go with the group when it unlinks.
TEST_F(PackageTest, APackagesZipBringsItsScriptsParsedThroughTheGamesChecks) {
    qv::tools::ZipWriter zip;
    zip.add("a.material", "material LscriptsMaterial\n{\n}\n");
    zip.add("b.material", "\nmaterial LscriptsMaterial\n{\n}\n");
    archive.add("Lscripts", 5, packageOf({"X"}));
    runBesideZip("Lscripts", zip);

    const auto made = [] {
        auto materials = Ogre::MaterialManager::getSingleton().getResourceIterator();
        while (materials.hasMoreElements()) {
            const Ogre::ResourcePtr material = materials.getNext();
            if (material->getName() == "LscriptsMaterial") return material->getGroup();
        }
        return std::string("(none)");
    };
    qv::core::Handle<qv::resource::Package> package = PackageManager::getInstance()->loadPackage("Lscripts");
    testing::internal::CaptureStderr();
    package->link();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(made(), "Lscripts");
    EXPECT_NE(said.find("line 2: material 'LscriptsMaterial' is defined twice, first in a.material at line 1; the "
                        "first is kept, this one is not made\n"),
              std::string::npos)
        << said;
    package->unlink();
    EXPECT_EQ(made(), "(none)");
}

// A particle template is not a resource of its group: OGRE's end of the
// group left it behind, and the package's next link said its script defined
// it twice.
TEST_F(PackageTest, WhatAPackagesScriptsMadeGoesWithThePackage) {
    qv::tools::ZipWriter zip;
    zip.add("fx.particle", "particle_system Lvl/Smoke\n{\n}\n");
    zip.add("fx.material", "material Lvl/SmokeMaterial\n{\n}\n");
    archive.add("Lfx", 5, packageOf({"X"}));
    runBesideZip("Lfx", zip);

    const auto made = [] {
        return std::vector<bool>{Ogre::ParticleSystemManager::getSingleton().getTemplate("Lvl/Smoke") != nullptr,
                                 bool(Ogre::MaterialManager::getSingleton().getResourceByName(
                                     "Lvl/SmokeMaterial", Ogre::RGN_AUTODETECT))};
    };
    qv::core::Handle<qv::resource::Package> package = PackageManager::getInstance()->loadPackage("Lfx");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        testing::internal::CaptureStderr();
        package->link();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(made(), (std::vector<bool>{true, true}));
        package->unlink();
        EXPECT_EQ(made(), (std::vector<bool>{false, false}));
    }
}

TEST_F(PackageTest, APackagesZipOutsideTheFolderTheGameRunsInIsNotAdded) {
    const std::string folder = qvtest::makeTempFolder();
    qv::tools::ZipWriter zip;
    zip.add("outside.txt", "outside");
    qv::tools::writeFile(folder + "/Lout.zip", qv::tools::scrambleBytes(zip.bytes()));
    std::filesystem::create_directories(folder + "/game");
    archive.add("../Lout", 5, packageOf({"X"}));
    qvtest::setConfig("packedQuivrenceResources", "true");
    qvtest::setConfig("createGroupOnLoading", "true");
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof(previous)));
    ASSERT_EQ(chdir((folder + "/game").c_str()), 0);

    qv::core::Handle<qv::resource::Package> package = PackageManager::getInstance()->loadPackage("../Lout");
    testing::internal::CaptureStderr();
    package->link();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in package ../Lout: its zip \"./../Lout.zip\" lies outside the game's folder; the package "
              "links without it\n");
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    EXPECT_TRUE(groups.getResourceLocationList("../Lout").empty());
    EXPECT_FALSE(groups.resourceExists("../Lout", "outside.txt"));
    package->unlink();
    ASSERT_EQ(chdir(previous), 0);
}

// A package's zip is opened once, where its name leads at that open: swapped
// in a loop between the game's zip and a link to a zip outside the folder
// the game runs in while the package first links, it is linked from the
// game's zip, or left out and said, never read from outside. Placed by its
// real path, then opened by its path, 31 of 300 first links linked the
// outside zip.
TEST_F(PackageTest, APackagesZipSwappedForALinkOutWhileItFirstLinksIsNeverReadFromOutside) {
    qv::tools::ZipWriter inside, out;
    inside.add("race.txt", "inside");
    out.add("outside.txt", "outside");
    const std::string outside = qvtest::makeTempFolder() + "/out.zip";
    qv::tools::writeFile(outside, qv::tools::scrambleBytes(out.bytes()));
    runBesideZip("Lgame", inside);
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    int fromGame = 0, leftOut = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string identifier = "Lrace" + std::to_string(i), zip = identifier + ".zip";
        archive.add(identifier, 5, packageOf({"X"}));
        ASSERT_EQ(::link("Lgame.zip", zip.c_str()), 0);
        std::atomic<bool> stop{false};
        std::atomic<int> swaps{0};
        std::thread swapper([&] {
            while (!stop) {
                // Each rename puts the other over the zip's name at once.
                if (::symlink(outside.c_str(), "swap.link") == 0) ::rename("swap.link", zip.c_str());
                if (::link("Lgame.zip", "swap.file") == 0) ::rename("swap.file", zip.c_str());
                ++swaps;
            }
        });
        // The link starts while the swaps go on.
        while (swaps < 2) std::this_thread::yield();
        qv::core::Handle<qv::resource::Package> package = PackageManager::getInstance()->loadPackage(identifier);
        testing::internal::CaptureStderr();
        package->link();
        const std::string said = testing::internal::GetCapturedStderr();
        stop = true;
        swapper.join();
        EXPECT_FALSE(groups.resourceExists(identifier, "outside.txt")) << "link " << i << " read the outside zip";
        if (groups.resourceExists(identifier, "race.txt")) {
            ++fromGame;
            EXPECT_EQ(said, "");
        } else {
            ++leftOut;
            EXPECT_EQ(said, "Data error in package " + identifier + ": its zip \"./" + zip +
                                "\" lies outside the game's folder; the package links without it\n");
        }
        package->unlink();
    }
    // Both sides of the swap were met.
    EXPECT_GT(fromGame, 0);
    EXPECT_GT(leftOut, 0);
}

// The archive tool writes the zip of a package "sub/../Lnorm" as Lnorm.zip,
// the name its spelling comes to; the game looked for "./sub/../Lnorm.zip",
// which the system finds only where a folder "sub" lies, and the link failed
// with zziplib's "Unable to read zip file".
TEST_F(PackageTest, APackageIdentifierWithDotDotInsideTheGameFindsTheZipItsNameComesTo) {
    qv::tools::ZipWriter zip;
    zip.add("norm.txt", "inside");
    archive.add("sub/../Lnorm", 5, packageOf({"X"}));
    runBesideZip("Lnorm", zip);

    qv::core::Handle<qv::resource::Package> package = PackageManager::getInstance()->loadPackage("sub/../Lnorm");
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(package->link());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(Ogre::ResourceGroupManager::getSingleton().resourceExists("sub/../Lnorm", "norm.txt"));
    package->unlink();
}

// Opens the FIFO for writing, once, when nothing has let it go within a
// while: a reader blocked opening it goes on (and fails) rather than hanging
// the test.
class FifoRelease {
public:
    explicit FifoRelease(std::string path) : fifo(std::move(path)), watch([this] {
        std::unique_lock<std::mutex> lock(mutex);
        if (done.wait_for(lock, std::chrono::seconds(20), [this] { return finished; })) return;
        // Succeeds only while a reader has the FIFO open, or waits to.
        while (!finished) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                released = true;
                ::close(fd);
            }
            done.wait_for(lock, std::chrono::milliseconds(100));
        }
    }) {}
    ~FifoRelease() { stop(); }
    // Whether a reader had to be let go.
    bool stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        done.notify_all();
        if (watch.joinable()) watch.join();
        return released;
    }

private:
    std::string fifo;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool released = false;
    std::thread watch;
};

// The zip of a package linked in a packed game whose groups are made on
// loading, missing or cut short: the Lua error named the zip in zziplib's or
// the zip reader's words, not the package whose link failed. A FIFO there
// held the game at the link for ever (zips are opened without waiting, and
// read from files only).
TEST_F(PackageTest, APackagesZipThatCannotBeReadIsSaidAsThePackages) {
    qv::tools::ZipWriter zip;
    zip.add("cut.txt", "cut");
    for (const char* identifier : {"Lcut", "Lgone", "Lfifo", "Lfolder"}) archive.add(identifier, 5, packageOf({"X"}));
    runBesideZip("Lcut", zip);
    const std::string bytes = qv::tools::scrambleBytes(zip.bytes());
    qv::tools::writeFile("Lcut.zip", bytes.substr(0, 40));
    ASSERT_EQ(mkfifo("Lfifo.zip", 0644), 0);
    ASSERT_TRUE(std::filesystem::create_directory("Lfolder.zip"));

    const std::pair<const char*, std::string> cases[] = {
        {"Lcut",
         "package Lcut: its zip \"./Lcut.zip\" cannot be read (./Lcut.zip - error whilst opening archive: it is cut "
         "at byte 40: it begins as a scrambled zip but ends before the directory that closes a zip, as an "
         "interrupted copy or download leaves it)"},
        {"Lgone",
         "package Lgone: its zip \"./Lgone.zip\" cannot be read (./Lgone.zip - error whilst opening archive: there "
         "is no such file)"},
        {"Lfifo",
         "package Lfifo: its zip \"./Lfifo.zip\" cannot be read (./Lfifo.zip - error whilst opening archive: it is "
         "a FIFO, not a file: zips are read from files only)"},
        {"Lfolder",
         "package Lfolder: its zip \"./Lfolder.zip\" cannot be read (./Lfolder.zip - error whilst opening archive: "
         "it is a folder, not a file: zips are read from files only)"},
    };
    for (const auto& [identifier, said] : cases) {
        SCOPED_TRACE(identifier);
        qv::core::Handle<qv::resource::Package> package = PackageManager::getInstance()->loadPackage(identifier);
        FifoRelease release("Lfifo.zip");
        try {
            package->link();
            ADD_FAILURE() << "it linked";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), said);
        }
        EXPECT_FALSE(release.stop()) << "the link waited on the FIFO";
        package->unlink();
    }
}

// Packages sharing packages (addSharedPackages): the walks went down every
// path (2^depth), and the unlink read each shared description again per path.
// Each package is walked once now; a package holds each item it lists, so a
// shared package is held once per listing.
TEST_F(PackageTest, SharedPackagesAreWalkedOnceAndHeldOncePerListing) {
    for (int depth : {3, 30}) {
        SCOPED_TRACE(depth);
        addSharedPackages(depth);
        archive.opens.clear();
        qvtest::operationLog().clear();
        PackageManager& packages = *PackageManager::getInstance();
        const auto count = [&](const std::string& identifier) {
            return packages.loadPackage(identifier)->referenceCount() - 1;
        };
        const auto name = [](char side, int level) { return std::string(1, side) + std::to_string(level); };

        qv::core::Handle<qv::resource::Package> top = packages.loadPackage("P0");
        top->link();
        // The table, its hold on itself, and each package listing it.
        EXPECT_EQ(count("A1"), 3u);
        EXPECT_EQ(count(name('B', 2)), 4u);
        EXPECT_EQ(count(name('A', depth)), 4u);
        top->unlink();
        top = qv::core::Handle<qv::resource::Package>();
        packages.unlinkUnreferenced();

        // Every description read once, the visual linked and unlinked once
        // per listing; nothing is left.
        EXPECT_EQ(archive.opens.size(), size_t(2 * depth + 1));
        for (const auto& opened : archive.opens) EXPECT_EQ(opened.second, 1) << opened.first;
        for (const char* operation : {"link V", "onLink V", "onUnlink V", "unlink V"})
            EXPECT_EQ(std::count(qvtest::operationLog().begin(), qvtest::operationLog().end(), operation), 2)
                << operation;
        EXPECT_TRUE(packages.linkedIdentifiers().empty());
    }
}

// The reset unlinks every package of the table: each unlink walked again
// what earlier ones had walked and removed, reading the descriptions anew
// (612 reads for 37 packages at depth 18). One walk for the whole reset.
TEST_F(PackageTest, AResetWalksEachSharedPackageOnce) {
    addSharedPackages(4);
    PackageManager::getInstance()->loadPackage("P0")->link();
    archive.opens.clear();
    qvtest::operationLog().clear();
    PackageManager::getInstance()->reset();
    EXPECT_TRUE(archive.opens.empty());
    for (const char* operation : {"onUnlink V", "unlink V"})
        EXPECT_EQ(std::count(qvtest::operationLog().begin(), qvtest::operationLog().end(), operation), 2)
            << operation;
    EXPECT_TRUE(PackageManager::getInstance()->linkedIdentifiers().empty());
}

TEST_F(PackageTest, StatisticsCountPackagesAndTheirReferences) {
    qv::core::Handle<qv::resource::Package> level = PackageManager::getInstance()->loadPackage("L");
    qv::core::Statistics statistics;
    PackageManager::getInstance()->notify(statistics);
    EXPECT_EQ(statistics.child("Quivrance").child("Packages").value(), 1u);
    // The table, the package's hold on itself and this handle.
    EXPECT_EQ(statistics.child("Identifier").child("L").value(), 3u);
}

TEST_F(PackageTest, ResetUnlinksEveryPackageAndEmptiesTheTable) {
    qvtest::runLua("PackageManager.get('L'):link()");
    qvtest::operationLog().clear();
    PackageManager::getInstance()->reset();
    EXPECT_FALSE(PackageManager::getInstance()->isLoaded("L"));
    EXPECT_EQ(qvtest::recordingLinked().size(), 0u);
}

}  // namespace
