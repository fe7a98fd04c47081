#include <OGRE/OgreException.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/Ogre.h>
#include <OGRE/OgreScriptLoader.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "DamagedZipEntries.h"
#include "LinkReadings.h"
#include "ResourceTestEnvironment.h"
#include "ScriptParseReplacement.h"
#include "OgreChanges/RefusedScripts.h"
#include "Platform/Files/DataSizeBounds.h"
#include "Platform/Files/OpenBeneath.h"
#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Core/InputStream.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/RenderLock.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/ZipArchive.h"
#include "tools/ArchiveBuilder/ArchivePacker.h"
#include "tools/ArchiveBuilder/ZipWriter.h"
#include "tests/support/ThreadCpuTime.h"

using qv::resource::FileSystemWithXMLFATArchive;

namespace {

class FatArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::ensureEngine();
        qvtest::clearConfig();
        folder = qvtest::makeTempFolder();
    }
    void TearDown() override {
        qvtest::clearConfig();
        qv::core::clearExitRequest();
    }

    void write(const std::string& relative, const std::string& text) {
        std::string path = folder + "/" + relative;
        for (size_t slash = path.find('/', folder.size() + 1); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            ::mkdir(path.substr(0, slash).c_str(), 0755);
        }
        qvtest::writeText(path, text);
    }

    static std::string read(FileSystemWithXMLFATArchive& archive, const std::string& identifier) {
        return archive.fopen(identifier)->readAll();
    }

    // The game's archive made of the index at path, as the start makes it:
    // what refused it ("" when nothing did) and what was said meanwhile.
    struct Start {
        std::string refused, said;
    };
    static Start startGame(const std::string& path) {
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        Start start;
        try {
            FileSystemWithXMLFATArchive archive(path);
        } catch (const Ogre::Exception& error) {
            start.refused = error.getDescription();
        } catch (const std::exception& error) {
            start.refused = error.what();
        }
        start.said = testing::internal::GetCapturedStderr();
        return start;
    }

    // Group names are process-wide in OGRE: each test uses names of its own.
    std::string unique(const std::string& name) { return name + std::to_string(++counter); }

    std::string folder;
    static int counter;
};
int FatArchiveTest::counter = 0;

const char* const twoVisualsIndex =
    "<resources><quivrance>"
    "<visual identifier=\"hero\" path=\"descr/hero.xml\"/>"
    "<visual identifier=\"tree\" path=\"descr/tree.xml\"/>"
    "<decor identifier=\"room\" path=\"descr/room.xml\"/>"
    "</quivrance></resources>";

TEST_F(FatArchiveTest, ScrambledIndexGivesTheSameTableAsPlain) {
    write("descr/hero.xml", "<visual>hero</visual>");
    write("descr/tree.xml", "<visual>tree</visual>");
    write("descr/room.xml", "<decor/>");
    write("plain.xml", twoVisualsIndex);
    write("scrambled.xml", qv::tools::scrambleBytes(twoVisualsIndex));
    FileSystemWithXMLFATArchive plain(folder + "/plain.xml");
    FileSystemWithXMLFATArchive scrambled(folder + "/scrambled.xml");
    for (FileSystemWithXMLFATArchive* archive : {&plain, &scrambled}) {
        EXPECT_EQ(archive->nbIdentifiers(), 3u);
        EXPECT_EQ(archive->identifiersForType(3).size(), 2u);
        EXPECT_EQ(archive->typeOf("room"), 8);
        EXPECT_EQ(archive->typeNameOf("hero"), "Visual");
        EXPECT_EQ(archive->typeNameOf("nobody"), "");
        EXPECT_EQ(read(*archive, "tree"), "<visual>tree</visual>");
        EXPECT_EQ(archive->formatOf(2), 1u);
    }
}

TEST_F(FatArchiveTest, IndexWithXmlDeclarationCountsAsScrambledAndYieldsNothingWithAReport) {
    write("index.xml", std::string("<?xml version=\"1.0\"?>") + twoVisualsIndex);
    testing::internal::CaptureStderr();
    FileSystemWithXMLFATArchive archive(folder + "/index.xml");
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(archive.nbIdentifiers(), 0u);
    EXPECT_EQ(report.rfind("Data error in " + folder + "/index.xml: XML error", 0), 0u) << report;
    EXPECT_NE(report.find("(read as a scrambled index: a plain index begins with \"<resources\""), std::string::npos)
        << report;
}

// A damaged index (cut short, or bytes changed) gives what could be read and
// says so, instead of failing later with an unknown identifier.
TEST_F(FatArchiveTest, DamagedIndexesAreReportedWithTheirPlace) {
    const std::string whole = twoVisualsIndex;
    const struct {
        const char* name;
        std::string text;
        const char* where;
    } damaged[] = {
        {"plain cut short", whole.substr(0, whole.size() - 30), "XML error at line 1, column "},
        {"scrambled cut short", qv::tools::scrambleBytes(whole.substr(0, 40)), "XML error at line 1, column "},
        {"a broken tag", "<resources>\n<quivrance>\n<visual identifier=\"hero path=\"h.xml\"/>\n</quivrance></resources>",
         "XML error at line 3, column "},
    };
    for (const auto& index : damaged) {
        const std::string name = unique("damaged") + ".xml";
        write(name, index.text);
        testing::internal::CaptureStderr();
        FileSystemWithXMLFATArchive archive(folder + "/" + name);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(report.rfind("Data error in " + folder + "/" + name + ": " + index.where, 0), 0u)
            << index.name << ": " << report;
        EXPECT_NE(report.find("what follows it is not read"), std::string::npos) << index.name << ": " << report;
    }
    // An index that reads whole says nothing.
    write("whole.xml", whole);
    testing::internal::CaptureStderr();
    FileSystemWithXMLFATArchive archive(folder + "/whole.xml");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The game's data reads the game's files: an index naming anything outside
// the folder of the game's index is refused with a report, and the rest of
// it is read.
TEST_F(FatArchiveTest, FilesOutsideTheGameFolderAreRefused) {
    write("outside/secret.xml", "secret");
    write("outside/index.xml", "<resources><quivrance><visual identifier=\"planted\" path=\"secret.xml\"/>"
                               "</quivrance></resources>");
    write("game/shared/kept.xml", "kept");
    write("game/sub/index.xml", "<resources><quivrance><visual identifier=\"kept\" path=\"../shared/kept.xml\"/>"
                                "<visual identifier=\"climbs\" path=\"../../outside/secret.xml\"/>"
                                "<visual identifier=\"subdrive\" path=\"C:\\outside\\secret.xml\"/>"
                                "</quivrance></resources>");
    // Symbolic links are followed: one leading out leads out, one that stays
    // inside the game's folder is read.
    std::filesystem::create_directory_symlink("../outside", folder + "/game/linkout");
    std::filesystem::create_directory_symlink("shared", folder + "/game/alias");
    std::filesystem::create_symlink("../../outside/secret.xml", folder + "/game/shared/leak.xml");
    write("game/index.xml",
          "<resources><ogre><FileSystem type=\"flat\">shared</FileSystem><FileSystem type=\"flat\">../outside</FileSystem>"
          "<FileSystem type=\"flat\">linkout</FileSystem></ogre>"
          "<include>../outside/index.xml</include><include>sub/index.xml</include>"
          "<include>LinkOut/index.xml</include>"
          "<quivrance><visual identifier=\"up\" path=\"../outside/secret.xml\"/>"
          "<visual identifier=\"backslashes\" path=\"..\\outside\\secret.xml\"/>"
          "<visual identifier=\"linked\" path=\"linkout/secret.xml\"/>"
          "<visual identifier=\"aliased\" path=\"alias/kept.xml\"/>"
          "<visual identifier=\"rooted\" path=\"/../outside/secret.xml\"/>"
          "<visual identifier=\"drive\" path=\"C:\\outside\\secret.xml\"/></quivrance>"
          "<localization>../outside/texts.lua</localization></resources>");
    testing::internal::CaptureStderr();
    FileSystemWithXMLFATArchive archive(folder + "/game/index.xml");
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read(archive, "kept"), "kept");
    EXPECT_EQ(read(archive, "aliased"), "kept");
    EXPECT_EQ(archive.nbIdentifiers(), 2u);
    const std::string gameFolder = std::filesystem::path(folder + "/game").lexically_normal().string();
    for (const std::string refused :
         {"index.xml: the location \"../outside\"", "index.xml: the include \"../outside/index.xml\"",
          "sub/index.xml: the path of climbs \"../../outside/secret.xml\"",
          "sub/index.xml: the path of subdrive \"C:\\outside\\secret.xml\"",
          "index.xml: the path of up \"../outside/secret.xml\"",
          "index.xml: the path of backslashes \"..\\outside\\secret.xml\"",
          "index.xml: the path of rooted \"/../outside/secret.xml\"",
          "index.xml: the path of drive \"C:\\outside\\secret.xml\"",
          "index.xml: the location \"linkout\"", "index.xml: the include \"LinkOut/index.xml\"",
          "index.xml: the path of linked \"linkout/secret.xml\"",
          "index.xml: the localization file \"../outside/texts.lua\""}) {
        EXPECT_NE(reports.find("Data error in " + folder + "/game/" + refused + " lies outside the game's folder " +
                               gameFolder + "; it is not read\n"),
                  std::string::npos)
            << refused << "\n" << reports;
    }

    // The packing tool refuses what the plain game refuses, naming it, and
    // packs nothing.
    const std::string refusedPack = qvtest::makeTempFolder();
    testing::internal::CaptureStderr();
    EXPECT_EQ(qv::tools::packIndex(folder + "/game/index.xml", refusedPack), 1);
    const std::string packReports = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(refusedPack + "/General.zip"));
    EXPECT_NE(packReports.find(folder + "/game/index.xml: the location \"../outside\" lies outside the game's folder " +
                               gameFolder + "; nothing is packed"),
              std::string::npos)
        << packReports;

    // A file a symbolic link leads out of a location folder is not the
    // game's: the packed game lacks it as the plain game does. A localisation
    // file named from the root is read in the index's folder, as the game
    // reads it, not from the root.
    write("outside/texts.lua", "secret");
    write("game/flat.xml", "<resources><ogre><FileSystem type=\"flat\">shared</FileSystem></ogre>"
                           "<quivrance><visual identifier=\"aliased\" path=\"alias/kept.xml\"/></quivrance>"
                           "<localization>" + folder + "/outside/texts.lua</localization></resources>");
    const std::string packed = qvtest::makeTempFolder();
    EXPECT_EQ(qv::tools::packIndex(folder + "/game/flat.xml", packed), 0);
    std::string zip, index;
    ASSERT_TRUE(qv::tools::readFile(packed + "/General.zip", zip));
    ASSERT_TRUE(qv::tools::readFile(packed + "/flat.xml", index));
    zip = qv::tools::scrambleBytes(zip);
    index = qv::tools::scrambleBytes(index);
    EXPECT_NE(zip.find("kept.xml"), std::string::npos);
    for (const char* secret : {"leak.xml", "secret"}) EXPECT_EQ(zip.find(secret), std::string::npos) << secret;
    EXPECT_NE(index.find("\"aliased\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(packed + "/texts.lua"));
    // Nor is a language's file that a link leads out of the game's folder.
    write("game/texts.lua", "texts");
    std::filesystem::create_symlink("../outside/texts.lua", folder + "/game/texts_FR.lua");
    write("game/texts.xml", "<resources><localization>texts.lua</localization></resources>");
    const std::string languages = qvtest::makeTempFolder();
    EXPECT_EQ(qv::tools::packIndex(folder + "/game/texts.xml", languages), 0);
    EXPECT_TRUE(std::filesystem::exists(languages + "/texts.lua"));
    EXPECT_FALSE(std::filesystem::exists(languages + "/texts_FR.lua"));
}

TEST_F(FatArchiveTest, IncludesAreReadFirstAndTheLastEntryWins) {
    write("sub/inc.xml",
          "<resources><quivrance>"
          "<visual identifier=\"hero\" path=\"old.xml\"/>"
          "<visual identifier=\"tree\" path=\"tree.xml\"/>"
          "</quivrance></resources>");
    write("sub/tree.xml", "tree from include");
    write("new.xml", "hero from root");
    write("second.xml", "second room");
    write("index.xml",
          "<resources><quivrance>"
          "<visual identifier=\"hero\" path=\"new.xml\"/>"
          "<sound identifier=\"noise\" path=\"noise.xml\"/>"
          "<decor identifier=\"room\" path=\"first.xml\"/>"
          "<decor identifier=\"room\" path=\"second.xml\"/>"
          "</quivrance><include>sub/inc.xml</include></resources>");
    FileSystemWithXMLFATArchive archive(folder + "/index.xml");
    EXPECT_EQ(archive.nbIdentifiers(), 3u);
    EXPECT_FALSE(archive.contains("noise"));
    EXPECT_EQ(read(archive, "hero"), "hero from root");
    EXPECT_EQ(read(archive, "tree"), "tree from include");
    EXPECT_EQ(read(archive, "room"), "second room");
    try {
        archive.fopen("noise");
        FAIL() << "unknown identifier opened";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot fopen noise: the game's index " + folder +
                                             "/index.xml has no identifier 'noise'");
    }
    // An identifier that differs only in case is named: the likelier mistake.
    try {
        archive.fopen("Hero");
        FAIL() << "an identifier of another case opened";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot fopen Hero: the game's index " + folder +
                                             "/index.xml has no identifier 'Hero' ('hero' differs from it only in "
                                             "case)");
    }
    // So is it where a package's list is read, which asks for the type first.
    try {
        archive.typeOf("Hero");
        FAIL() << "an identifier of another case has a type";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "unknown identifier Hero: the game's index " + folder +
                                             "/index.xml has no identifier 'Hero' ('hero' differs from it only in "
                                             "case)");
    }
}

// A description and an index (the game's own or one it includes) are
// judged by their size before any of it is read: one byte past their bound
// is refused naming the file, its size and the bound.
TEST_F(FatArchiveTest, ADescriptionOrAnIndexPastItsBoundIsRefusedFromItsSize) {
    const auto pastText = [](std::uint64_t bound, const std::string& kind) {
        return "it has " + std::to_string(bound + 1) + " bytes, more than the " + std::to_string(bound) + " " + kind +
               " may have";
    };
    write("index.xml", "<resources><quivrance><visual identifier=\"vast\" path=\"descr/vast.xml\"/>"
                       "</quivrance></resources>");
    write("descr/vast.xml", "");
    std::filesystem::resize_file(folder + "/descr/vast.xml", qv::platform::kDescriptionBytes + 1);
    FileSystemWithXMLFATArchive archive(folder + "/index.xml");
    try {
        archive.fopen("vast");
        FAIL() << "a description past its bound opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot fopen vast: its description "), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("vast.xml: " + pastText(qv::platform::kDescriptionBytes, "a description")),
                  std::string::npos)
            << e.what();
    }
    for (const std::string& vast : {std::string("vast.xml"), std::string("inc/vast.xml")}) {
        write("top.xml", "<resources><include>inc/vast.xml</include></resources>");
        write(vast, "");
        std::filesystem::resize_file(folder + "/" + vast, qv::platform::kIndexBytes + 1);
        try {
            FileSystemWithXMLFATArchive refused(folder + "/" + (vast == "vast.xml" ? vast : "top.xml"));
            FAIL() << vast << ": an index past its bound read";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(pastText(qv::platform::kIndexBytes, "an index")), std::string::npos)
                << e.what();
        }
    }
}

// An identifier looked for as one kind of entry: the case hint named an
// entry of another kind, which would not do either.
TEST_F(FatArchiveTest, AMissingEntryOfAKindIsSaidByItsElementAndHintedAmongItsKind) {
    write("index.xml",
          "<resources><quivrance>"
          "<visual identifier=\"hero\" path=\"hero.xml\"/>"
          "<decor identifier=\"room\" path=\"descr/room.xml\"/>"
          "<decor identifier=\"Room\" path=\"descr/room2.xml\"/>"
          "<visual identifier=\"rOOm\" path=\"room.xml\"/>"
          "</quivrance></resources>");
    FileSystemWithXMLFATArchive archive(folder + "/index.xml");
    const std::string index = "the game's index " + folder + "/index.xml has no ";
    const qv::resource::TypeId decor = qv::resource::Resource::typeIdOf("Decor");
    struct Case {
        const char* identifier;
        std::string text;
    } cases[] = {
        {"Hero", index + "<decor> entry 'Hero'"},
        {"ROOM", index + "<decor> entry 'ROOM' ('Room' differs from it only in case)"},
        {"hero", index + "<decor> entry 'hero' ('hero' is a <visual> entry)"},
        // Both hints: the entry of another kind, and the one of the kind in another case.
        {"rOOm", index + "<decor> entry 'rOOm' ('rOOm' is a <visual> entry; 'Room' differs from it only in case)"},
    };
    for (const Case& c : cases) EXPECT_EQ(archive.missingIdentifierText(c.identifier, decor), c.text) << c.identifier;
    // Without a kind, any entry is a hint.
    EXPECT_EQ(archive.missingIdentifierText("Hero"), index + "identifier 'Hero' ('hero' differs from it only in case)");
    EXPECT_EQ(archive.descriptionFileOf("room"), folder + "/descr/room.xml");
    EXPECT_EQ(archive.descriptionFileOf("nothing"), "");
}

TEST_F(FatArchiveTest, IndexTreesThatCannotEndAreRefused) {
    write("self.xml", "<resources><include>./self.xml</include></resources>");
    write("a.xml", "<resources><include>sub/b.xml</include></resources>");
    write("sub/b.xml", "<resources><include>../A.XML</include></resources>");
    std::string deep = "<resources>";
    for (int i = 0; i < 50000; ++i) deep += "<e>";
    write("deep.xml", deep);
    // A chain of 3000 index files, each including the next.
    for (int i = 0; i < 3000; ++i)
        write("chain/" + std::to_string(i) + ".xml",
              "<resources><include>" + std::to_string(i + 1) + ".xml</include></resources>");
    write("chain/3000.xml", "<resources/>");
    struct Case {
        const char* index;
        const char* error;
    } cases[] = {
        {"self.xml", "index file includes itself"},
        {"a.xml", "index file includes itself"},
        {"deep.xml", "deep.xml: XML elements nested deeper than 256 levels"},
        {"chain/0.xml", "chain/64.xml: includes nested deeper than 64 files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        try {
            FileSystemWithXMLFATArchive archive(folder + "/" + c.index);
            ADD_FAILURE() << "index accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        // The packing tool walks includes the same way and refuses them too.
        EXPECT_EQ(qv::tools::packIndex(folder + "/" + c.index, qvtest::makeTempFolder()), 1);
    }
}

// Files that each include the next twice were read 2^n times: forty of
// them took hours. The reads are bounded; past the bound an include is
// reported once and skipped, and the including files' own entries are read.
TEST_F(FatArchiveTest, IncludesThatMultiplyAreBoundedWithOneReport) {
    const int files = 40;
    for (int i = 0; i < files; ++i) {
        const std::string next = std::to_string(i + 1) + ".xml";
        write("twice/" + std::to_string(i) + ".xml",
              i + 1 < files ? "<resources><include>" + next + "</include><include>" + next +
                                  "</include><quivrance><visual identifier=\"v" + std::to_string(i) +
                                  "\" path=\"kept.xml\"/></quivrance></resources>"
                            : std::string("<resources/>"));
    }
    write("twice/kept.xml", "kept");
    // The work is bounded, not the time by the clock, which a loaded machine
    // stretches: the processor time of the reading thread is checked.
    const double start = qvtest::threadCpuSeconds();
    testing::internal::CaptureStderr();
    FileSystemWithXMLFATArchive archive(folder + "/twice/0.xml");
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_LT(qvtest::threadCpuSeconds() - start, 60.0);
    EXPECT_EQ(archive.nbIdentifiers(), static_cast<std::size_t>(files - 1));
    EXPECT_EQ(read(archive, "v0"), "kept");
    const std::string expected = "were read 4096 times already (files that include each other over and over)";
    ASSERT_NE(reports.find(expected), std::string::npos) << reports;
    EXPECT_EQ(reports.find(expected), reports.rfind(expected)) << "reported more than once";
}

// An include and a description are held to the game's folder, as every
// path an index names: one that a symbolic link leads from its index's
// folder to elsewhere in the game's folder is read (the include ended the
// launch as "the game's index cannot be opened", the description could not
// be opened, said as a resource no group has), its entries read in its
// folder as the include names it; one that a link leads out of the game is
// not, said as a path leading out.
TEST_F(FatArchiveTest, NamesLinkedFromTheirIndexFolderToElsewhereInTheGameAreRead) {
    write("game/shared/level.xml", "<resources><quivrance><visual identifier=\"linked\" path=\"kept.xml\"/>"
                                   "<visual identifier=\"linkedEntry\" path=\"entry.xml\"/>"
                                   "<visual identifier=\"planted\" path=\"leak.xml\"/></quivrance></resources>");
    write("game/levels/kept.xml", "kept");
    write("game/shared/entry.xml", "entry");
    write("outside/level.xml", "<resources><quivrance><visual identifier=\"plantedIndex\" path=\"kept.xml\"/>"
                               "</quivrance></resources>");
    write("outside/secret.xml", "secret");
    std::filesystem::create_symlink("../shared/level.xml", folder + "/game/levels/level.xml");
    std::filesystem::create_symlink("../shared/entry.xml", folder + "/game/levels/entry.xml");
    std::filesystem::create_symlink("../../outside/level.xml", folder + "/game/levels/out.xml");
    std::filesystem::create_symlink("../../outside/secret.xml", folder + "/game/levels/leak.xml");
    write("game/index.xml", "<resources><include>levels/level.xml</include>\n<include>levels/out.xml</include>"
                            "</resources>");
    testing::internal::CaptureStderr();
    FileSystemWithXMLFATArchive archive(folder + "/game/index.xml");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read(archive, "linked"), "kept");
    EXPECT_EQ(read(archive, "linkedEntry"), "entry");
    EXPECT_FALSE(archive.contains("plantedIndex"));
    EXPECT_FALSE(archive.contains("planted"));
    for (const char* outside : {"the include \"levels/out.xml\" lies outside the game's folder",
                                "the path of planted \"leak.xml\" lies outside the game's folder"})
        EXPECT_NE(said.find(outside), std::string::npos) << outside << "\n" << said;

    // The folder of an include made into an archive while a link out of the
    // game stood there (swapped in after the include was placed, as data
    // synced in while the game starts): its index is read where its path
    // leads when it is opened, not from the folder that archive holds.
    write("outside/swapped/level.xml", "<resources><quivrance><visual identifier=\"plantedSwap\" path=\"x.xml\"/>"
                                       "</quivrance></resources>");
    std::filesystem::create_directory_symlink("../outside/swapped", folder + "/game/swapped");
    Ogre::ArchiveManager::getSingleton().load(folder + "/game/swapped", "FileSystem", true);
    std::filesystem::remove(folder + "/game/swapped");
    write("game/swapped/level.xml", "<resources><quivrance><visual identifier=\"inside\" path=\"x.xml\"/>"
                                    "</quivrance></resources>");
    write("game/swapping.xml", "<resources><include>swapped/level.xml</include></resources>");
    FileSystemWithXMLFATArchive swapping(folder + "/game/swapping.xml");
    EXPECT_TRUE(swapping.contains("inside"));
    EXPECT_FALSE(swapping.contains("plantedSwap"));
}

// Honest games are read as they always were: a game whose folder's names
// have spaces and accents, reached through a link and through a path with
// "..", its locations and descriptions reached through links inside it,
// relative and absolute (which the kernel's open below a folder refuses,
// and the walk beside it follows).
TEST_F(FatArchiveTest, HonestGamesAreReadWhateverTheirPathsAndTheirLinksInside) {
    const std::string game = "jeu d'été/la partie";
    const std::string onDisk = folder + "/" + game;
    write(game + "/shared/kept.xml", "kept");
    write(game + "/levels/niveau un/héros.xml", "héros");
    std::filesystem::create_directory_symlink("shared", onDisk + "/alias");
    std::filesystem::create_directory_symlink(onDisk + "/levels", onDisk + "/absolute");
    std::filesystem::create_symlink(onDisk + "/levels/niveau un/héros.xml", onDisk + "/levels/niveau un/gardé.xml");
    write(game + "/index.xml",
          "<resources><ogre><FileSystem type=\"flat\">alias</FileSystem>"
          "<FileSystem type=\"recursive\">absolute</FileSystem></ogre><quivrance>"
          "<visual identifier=\"relative\" path=\"alias/kept.xml\"/>"
          "<visual identifier=\"absolute\" path=\"absolute/niveau un/héros.xml\"/>"
          "<visual identifier=\"absoluteFile\" path=\"levels/niveau un/gardé.xml\"/></quivrance></resources>");
    std::filesystem::create_directory_symlink(game, folder + "/by link");
    for (const std::string& index : {onDisk + "/index.xml", folder + "/by link/index.xml",
                                     folder + "/jeu d'été/../" + game + "/index.xml"}) {
        SCOPED_TRACE(index);
        testing::internal::CaptureStderr();
        FileSystemWithXMLFATArchive archive(index);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(read(archive, "relative"), "kept");
        EXPECT_EQ(read(archive, "absolute"), "héros");
        EXPECT_EQ(read(archive, "absoluteFile"), "héros");
        // And through the locations, as OGRE opens media.
        for (const auto& [name, content] : {std::pair<std::string, std::string>{"kept.xml", "kept"},
                                            {"héros.xml", "héros"}, {"gardé.xml", "héros"}})
            EXPECT_EQ(qv::core::OgreStream(qv::ogre::openResource(name, index, true)).readAll(), content) << name;
    }
}

// A game of 1,100 folder locations is read under the 1,024 files a process
// is commonly let hold open: its folders are opened from the one descriptor
// of the game's folder held, none is held for each location.
TEST_F(FatArchiveTest, AGameOfMoreLocationsThanTheProcessMayHoldFilesOpenReadsEach) {
    constexpr int locations = 1100;
    const std::string game = unique("many");
    std::string index = "<resources><ogre>";
    for (int l = 0; l < locations; ++l) {
        write(game + "/l" + std::to_string(l) + "/f" + std::to_string(l) + ".txt", std::to_string(l));
        index += "<FileSystem type=\"flat\">l" + std::to_string(l) + "</FileSystem>";
    }
    write(game + "/index.xml", index + "</ogre></resources>");
    struct rlimit before;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    struct rlimit bound = before;
    bound.rlim_cur = std::min<rlim_t>(before.rlim_cur, 1024);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &bound), 0);
    std::vector<std::string> read;
    {
        const std::string indexPath = folder + "/" + game + "/index.xml";
        FileSystemWithXMLFATArchive archive(indexPath);
        for (int l = 0; l < locations; ++l) {
            try {
                read.push_back(qv::core::OgreStream(
                                   qv::ogre::openResource("f" + std::to_string(l) + ".txt", indexPath, true))
                                   .readAll());
            } catch (const Ogre::Exception& error) {
                read.push_back(error.getDescription());
            }
        }
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    ASSERT_EQ(read.size(), std::size_t(locations));
    for (int l = 0; l < locations; ++l) EXPECT_EQ(read[std::size_t(l)], std::to_string(l));
}

// A location's folder swapped, over and over while the game starts and
// reads it, between a folder of the game and a link out of it: its folder
// was resolved once as the game started, and, resolved while the link stood,
// every file of the location was read from outside. Each read gives the
// game's file or nothing, also where the kernel lacks the call that opens
// below the game's folder in one step (the walk stands in).
TEST_F(FatArchiveTest, ALocationSwappedForALinkOutWhileTheGameStartsIsNeverReadOutside) {
    write("outside/f.txt", "secret");
    // Reads by what they gave: with the call, then without it.
    std::map<std::string, int> seenBy[2];
    std::optional<qv::platform::BeneathOpenWithheld> withheld;
    for (int round = 0; round < 400; ++round) {
        if (round == 200) withheld.emplace();
        std::map<std::string, int>& seen = seenBy[withheld ? 1 : 0];
        const std::string game = unique("swapped");
        write(game + "/media/f.txt", "inside");
        write(game + "/index.xml", "<resources><ogre><FileSystem type=\"flat\">media</FileSystem></ogre></resources>");
        const std::string media = folder + "/" + game + "/media", swap = media + ".swap";
        std::filesystem::create_directory_symlink(folder + "/outside", swap);
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            while (!stop) ::renameat2(AT_FDCWD, media.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
        });
        const std::string index = folder + "/" + game + "/index.xml";
        testing::internal::CaptureStderr();
        try {
            FileSystemWithXMLFATArchive archive(index);
            for (int read = 0; read < 10; ++read) {
                try {
                    ++seen[qv::core::OgreStream(qv::ogre::openResource("f.txt", index, true)).readAll()];
                } catch (const Ogre::Exception&) {
                    ++seen["(refused)"];
                }
            }
        } catch (const std::exception&) {
            ++seen["(not started)"];  // the location was a link out as the index was read
        }
        testing::internal::GetCapturedStderr();
        stop = true;
        swapper.join();
    }
    for (const bool without : {false, true}) {
        SCOPED_TRACE(without ? "the walk standing in" : "opened below the game's folder in one call");
        EXPECT_EQ(seenBy[without]["secret"], 0);
        EXPECT_GT(seenBy[without]["inside"], 0) << "never read, so never raced";
    }
}

TEST_F(FatArchiveTest, IncludeNamesInUpperCaseAreXmlIndexes) {
    write("entity/index.xml", "<resources><quivrance><visual identifier=\"hero\" path=\"hero.xml\"/></quivrance></resources>");
    write("entity/hero.xml", "hero");
    write("index.xml", "<resources><include>ENTITY/INDEX.XML</include></resources>");
    FileSystemWithXMLFATArchive archive(folder + "/index.xml");
    EXPECT_EQ(read(archive, "hero"), "hero");
}

TEST_F(FatArchiveTest, PackageEntriesCreateTheirGroupUnlessGroupsAreCreatedOnLoading) {
    std::string first = unique("Level"), second = unique("Level");
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    write("one.xml", "<resources><quivrance><package identifier=\"" + first + "\" path=\"p.xml\"/></quivrance></resources>");
    write("two.xml", "<resources><quivrance><package identifier=\"" + second + "\" path=\"p.xml\"/></quivrance></resources>");
    FileSystemWithXMLFATArchive one(folder + "/one.xml");
    EXPECT_TRUE(groups.resourceGroupExists(first));
    qvtest::setConfig("createGroupOnLoading", "true");
    FileSystemWithXMLFATArchive two(folder + "/two.xml");
    EXPECT_FALSE(groups.resourceGroupExists(second));
}

// A package's link makes OGRE's default group the package's, and a packed
// game whose groups are made on loading empties the group of the package's
// name to mount its zip: a package named "General" took every file of the
// game with it. A package may not be named as a group that holds the game's
// other files; the group of a zip of another name is the package's own.
TEST_F(FatArchiveTest, APackageNamedAsAGroupHoldingTheGamesFilesIsADataErrorAtItsLine) {
    const std::string level = unique("level");
    qv::tools::ZipWriter zip;
    zip.add("inside.txt", "inside");
    write("orphans.zip", qv::tools::scrambleBytes(zip.bytes()));
    write(level + ".zip", qv::tools::scrambleBytes(zip.bytes()));
    write("media/a.txt", "a");
    write("p.xml", "<package></package>");
    const std::string index = folder + "/index.xml";
    write("index.xml", "<resources><ogre>\n<FileSystem type=\"flat\">media</FileSystem>\n"
                       "<Zip type=\"flat\">orphans.zip</Zip>\n<Zip type=\"flat\">" + level + ".zip</Zip>\n"
                       "</ogre><quivrance>\n"
                       "<package identifier=\"General\" path=\"p.xml\"/>\n"
                       "<package identifier=\"OgreInternal\" path=\"p.xml\"/>\n"
                       "<package identifier=\"" + index + "\" path=\"p.xml\"/>\n"
                       "<package identifier=\"orphans\" path=\"p.xml\"/>\n"
                       "<package identifier=\"" + level + "\" path=\"p.xml\"/>\n"
                       "</quivrance></resources>");
    const std::string refused = "Data error in " + index + ": line ";
    const std::string emptied = "), which a packed game whose groups are made on loading empties when it links the "
                                "package; the entry is passed over\n";
    for (const char* createGroupOnLoading : {"false", "true"}) {
        SCOPED_TRACE(createGroupOnLoading);
        qvtest::setConfig("createGroupOnLoading", createGroupOnLoading);
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        FileSystemWithXMLFATArchive archive(index);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  refused + "6: the package \"General\" is named as the resource group \"General\" (OGRE's default "
                            "group, which holds the game's files" + emptied +
                  refused + "7: the package \"OgreInternal\" is named as the resource group \"OgreInternal\" (a "
                            "group of OGRE's own" + emptied +
                  refused + "8: the package \"" + index + "\" is named as the resource group \"" + index +
                            "\" (the group of the folder locations of " + index + emptied +
                  refused + "9: the package \"orphans\" is named as the resource group \"orphans\" (the group of "
                            "the Zip location \"orphans.zip\" of " + index + emptied);
        for (const std::string& identifier : {std::string("General"), std::string("OgreInternal"), index,
                                              std::string("orphans")})
            EXPECT_FALSE(archive.contains(identifier)) << identifier;
        EXPECT_TRUE(archive.contains(level));
    }
}

// A packed game whose groups are made on loading mounts a package's zip as
// "./" + identifier + ".zip", and opens its description as
// "<identifier>.Package" in its zips: an identifier spelt as a path out of
// the game, an absolute path, a drive or a URL scheme is refused at its line
// saying which, as the archive tool refuses to pack it, and makes no group.
// One whose ".." stays inside is a package like any other, and so is one
// with a colon after letters ("Level:1"), which was refused as a scheme that
// leads out though its zip, "./Level:1.zip", lies inside.
TEST_F(FatArchiveTest, APackageNamedAsAPathOutOfTheGameIsADataErrorAtItsLine) {
    write("p.xml", "<package></package>");
    const std::string index = folder + "/index.xml", absolute = folder + "/abs" + unique("olute");
    const std::string description = "a packed game could not open its description ";
    const struct {
        std::string identifier;
        std::string refused;  // empty: taken
    } cases[] = {
        {"../outside", "as a path that leads out of the game's folder, where a packed game whose groups are made on "
                       "loading would read its zip \"./../outside.zip\""},
        {"a/../../outside2", "as a path that leads out of the game's folder, where a packed game whose groups are "
                             "made on loading would read its zip \"./a/../../outside2.zip\""},
        {absolute, "as an absolute path, which no name of the game's data may be: " + description + "\"" + absolute +
                       ".Package\" in its zips"},
        {"C:level", "with a drive or URL scheme (\"C:\"), which no name of the game's data may have: " + description +
                        "\"C:level.Package\" in its zips"},
        {"http://host/level", "with a drive or URL scheme (\"http:\"), which no name of the game's data may have: " +
                                  description + "\"http://host/level.Package\" in its zips"},
        {"a/../" + unique("inside"), ""},
        {unique("Level:"), ""},
        {unique("intro:menu"), ""},
        {unique("file:level"), ""},
    };
    std::string entries, said;
    for (size_t i = 0; i < std::size(cases); ++i) {
        entries += "<package identifier=\"" + cases[i].identifier + "\" path=\"p.xml\"/>\n";
        if (!cases[i].refused.empty())
            said += "Data error in " + index + ": line " + std::to_string(i + 2) + ": the package \"" +
                    cases[i].identifier + "\" is named " + cases[i].refused + "; the entry is passed over\n";
    }
    write("index.xml", "<resources><quivrance>\n" + entries + "</quivrance></resources>");
    for (const char* createGroupOnLoading : {"false", "true"}) {
        SCOPED_TRACE(createGroupOnLoading);
        qvtest::setConfig("createGroupOnLoading", createGroupOnLoading);
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        FileSystemWithXMLFATArchive archive(index);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
        // A script asking for a package passed over is told why, not that the
        // index lacks it.
        qv::resource::ArchiveManager::install(&archive);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            EXPECT_EQ(archive.contains(c.identifier), c.refused.empty()) << c.identifier;
            if (c.refused.empty()) continue;
            EXPECT_FALSE(Ogre::ResourceGroupManager::getSingleton().resourceGroupExists(c.identifier))
                << c.identifier;
            EXPECT_EQ(qvtest::luaError("PackageManager.get('" + c.identifier + "')"),
                      "[string \"test\"]:1: cannot fopen " + c.identifier + ": the game's index " + index + " passed over the package '" +
                          c.identifier + "' at start-up (" + index + ": line " + std::to_string(i + 2) +
                          ": the package \"" + c.identifier + "\" is named " + c.refused + ")");
        }
        qv::resource::ArchiveManager::destroyInstance();
    }
}

// A location element of a name the index format does not have (a misspelt
// <zip>) is said with its line; it is read as a folder, as any other name is.
TEST_F(FatArchiveTest, AnUnknownLocationElementIsADataErrorWithItsLine) {
    write("media/a.txt", "a");
    write("index.xml", "<resources><ogre>\n<FileSystem>media</FileSystem>\n<PackedStreamFileSystem>media"
                       "</PackedStreamFileSystem>\n<zip>media</zip>\n</ogre></resources>");
    testing::internal::CaptureStderr();
    { FileSystemWithXMLFATArchive archive(folder + "/index.xml"); }
    // Read as folders, the three are one location listed again: said once.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in " + folder + "/index.xml: line 3: the location \"media\" lists again that of line 2 of " +
                  folder + "/index.xml; it is read once, however often it is listed\n"
                  "Data error in " + folder +
                  "/index.xml: line 4: <zip> is none of the location elements FileSystem, PackedStreamFileSystem, "
                  "Zip and Arc; it is read as a folder\n");
}

// Counts what OGRE does with the scripts of a pattern of its own: each file
// it opens to parse (by its name in its location), and each text it parses.
class ScriptParseCounter : public Ogre::ScriptLoader, public Ogre::ResourceGroupListener {
public:
    ScriptParseCounter() {
        Ogre::ResourceGroupManager::getSingleton()._registerScriptLoader(this);
        Ogre::ResourceGroupManager::getSingleton().addResourceGroupListener(this);
    }
    ~ScriptParseCounter() override {
        Ogre::ResourceGroupManager::getSingleton().removeResourceGroupListener(this);
        Ogre::ResourceGroupManager::getSingleton()._unregisterScriptLoader(this);
    }

    const Ogre::StringVector& getScriptPatterns() const override { return patterns; }
    Ogre::Real getLoadingOrder() const override { return 1000; }
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String&) override {
        const std::string text = stream->getAsString();
        if (!text.empty()) ++parses[text];
    }

    void scriptParseStarted(const Ogre::String& name, bool&) override {
        if (qv::resource::hasExtension(name, "qvcount")) ++openings;
    }

    std::map<std::string, int> parses;  // by the script's text
    int openings = 0;

private:
    Ogre::StringVector patterns{"*.qvcount"};
};

// A location listed again, by the index or one it includes, in whatever
// spelling names the same folder or zip (a link to it too), is read once, and its first repeat
// is said once: OGRE would open and parse every script of it for each
// listing.
TEST_F(FatArchiveTest, ALocationListedAgainIsSaidOnceAndReadOnce) {
    const std::string zipName = unique("Again");
    qv::tools::ZipWriter zip;
    zip.add("zipped.qvcount", "zipped " + zipName);
    write("packs/" + zipName + ".zip", qv::tools::scrambleBytes(zip.bytes()));
    write("Media/one.qvcount", "one " + zipName);
    write("Media/two.qvcount", "two " + zipName);
    const char* const spellings[] = {"Media", "media", "MEDIA/", "./media", "Media\\", "packs/../Media", "Media/."};
    std::string index = "<resources><ogre>\n";
    for (int i = 0; i < 300; ++i) index += "<FileSystem type=\"flat\">" + std::string(spellings[i % 7]) + "</FileSystem>\n";
    index += "<Zip>packs/" + zipName + ".zip</Zip>\n<Zip>./packs/" + zipName + ".zip</Zip>\n</ogre>"
             "<include>sub/index.xml</include></resources>";
    write("index.xml", index);
    write("sub/index.xml", "<resources><ogre>\n<FileSystem type=\"flat\">../MEDIA</FileSystem>\n"
                           "<FileSystem type=\"flat\">alias</FileSystem>\n"
                           "<Zip>../packs/" + zipName + ".zip</Zip>\n</ogre></resources>");
    std::filesystem::create_directory_symlink("../Media", folder + "/sub/alias");

    ScriptParseCounter counter;
    testing::internal::CaptureStderr();
    { FileSystemWithXMLFATArchive archive(folder + "/index.xml"); }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in " + folder + "/index.xml: line 3: the location \"media\" lists again that of line 2 of " +
                  folder + "/index.xml; it is read once, however often it is listed\n"
                  "Data error in " + folder + "/index.xml: line 303: the Zip location \"./packs/" + zipName +
                  ".zip\" lists again that of line 302 of " + folder +
                  "/index.xml; it is read once, however often it is listed\n");
    EXPECT_EQ(counter.openings, 3);
    EXPECT_EQ(counter.parses, (std::map<std::string, int>{
                                  {"one " + zipName, 1}, {"two " + zipName, 1}, {"zipped " + zipName, 1}}));
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    EXPECT_EQ(groups.getResourceLocationList(folder + "/index.xml").size(), 1u);
    EXPECT_EQ(groups.getResourceLocationList(zipName).size(), 1u);
    EXPECT_FALSE(groups.resourceGroupExists(folder + "/sub/index.xml"));
}

// A script file that two locations reach (a recursive folder beside one of
// its subfolders) or two names (a link to it) is parsed once: OGRE would make its objects
// twice (a particle system made twice ended the resource set-up). Distinct
// files of one name are each parsed, and the overlap, honest, is not said.
TEST_F(FatArchiveTest, AFileTwoLocationsReachIsParsedOnce) {
    const std::string mark = unique("Overlap");
    write("mats/fonts/font.qvcount", "font " + mark);
    write("mats/a/same.qvcount", "first same " + mark);
    write("mats/b/same.qvcount", "second same " + mark);
    write("mats/fonts/sparks.particle", "particle_system Sparks" + mark + "\n{\n}\n");
    // The same file under another name, a link: one file.
    std::filesystem::create_symlink("../a/same.qvcount", folder + "/mats/fonts/linked.qvcount");
    write("index.xml", "<resources><ogre><FileSystem type=\"recursive\">mats</FileSystem>"
                       "<FileSystem type=\"flat\">mats/fonts</FileSystem><FileSystem type=\"flat\">Mats/B</FileSystem>"
                       "</ogre></resources>");

    ScriptParseCounter counter;
    testing::internal::CaptureStderr();
    { FileSystemWithXMLFATArchive archive(folder + "/index.xml"); }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(counter.parses, (std::map<std::string, int>{{"font " + mark, 1},
                                                          {"first same " + mark, 1},
                                                          {"second same " + mark, 1}}));
    EXPECT_NE(Ogre::ParticleSystemManager::getSingleton().getTemplate("Sparks" + mark), nullptr);
}

// The game's folder and what it holds are resolved once: a location, and a
// script file in it, cost the names they add below the folders found
// before, not a link read at every name of their whole path again (a
// start-up over many locations read some thirty links a location, and as
// many a script file).
TEST_F(FatArchiveTest, ALocationCostsTheNamesItAddsNotItsWholePathsLinksAgain) {
    const std::string mark = unique("Links");
    // The links read as the archive of a game of `locations` folder locations is built, deep in the temp folder.
    const auto linksReadOver = [&](int locations) {
        const std::string game = "deep/er/still/" + mark + "_" + std::to_string(locations);
        std::string index = "<resources><ogre>\n";
        for (int l = 0; l < locations; ++l) {
            const std::string location = "media/level" + std::to_string(l) + "/art";
            const bool recursive = l % 2 == 0;
            write(game + "/" + location + (recursive ? "/sub/s.qvcount" : "/s.qvcount"),
                  mark + " " + std::to_string(locations) + " " + std::to_string(l));
            index += "<FileSystem type=\"" + std::string(recursive ? "recursive" : "flat") + "\">" + location +
                     "</FileSystem>\n";
        }
        write(game + "/index.xml", index + "</ogre></resources>");
        ScriptParseCounter counter;
        const long before = qvtest::linkReadings();
        { FileSystemWithXMLFATArchive archive(folder + "/" + game + "/index.xml"); }
        const long read = qvtest::linkReadings() - before;
        EXPECT_EQ(counter.openings, locations);
        return read;
    };
    const long over8 = linksReadOver(8);
    const long over32 = linksReadOver(32);
    EXPECT_LE(over32, over8) << over8 << " links read over 8 locations, " << over32 << " over 32";
}

// A folder location that is not there (made by a step not run, a file of
// that name, an absolute path, which is read from the index's folder too) is
// said once by the game, which goes on, and refused by the packing tool
// whichever way the index is named; an empty folder, or one spelt in another
// case or with Windows slashes, is a location like any other, for the game
// as for the tool.
TEST_F(FatArchiveTest, AFolderLocationThatIsNotThereIsSaidAndNotPacked) {
    write("Media/hud.txt", "hud");
    write("gen/movies/menu.swf", "swf");
    write("notes", "not a folder");
    ::mkdir((folder + "/empty").c_str(), 0755);
    const std::string locations = "<resources><ogre>\n<FileSystem type=\"flat\">media</FileSystem>\n"
                                  "<FileSystem type=\"flat\">empty</FileSystem>\n"
                                  "<FileSystem type=\"flat\">GEN\\movies</FileSystem>\n";
    const struct {
        std::string named, said;
    } missing[] = {
        {"generated/movies", "the location folder \"generated/movies\" does not exist"},
        {"notes", "the location \"notes\" is not a folder"},
        {folder + "/Media", "the location folder \"" + folder +
                                "/Media\" does not exist in the index's folder (a location's path is relative to "
                                "it, even one that begins with /)"},
    };
    const std::string out = qvtest::makeTempFolder();
    const std::filesystem::path working = std::filesystem::current_path();
    for (const auto& c : missing) {
        SCOPED_TRACE(c.named);
        qv::core::forgetReportedLines();
        write("index.xml", locations + "<FileSystem type=\"flat\">" + c.named + "</FileSystem>\n</ogre></resources>");
        testing::internal::CaptureStderr();
        { FileSystemWithXMLFATArchive archive(folder + "/index.xml"); }
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Data error in " + folder + "/index.xml: line 5: " + c.said + "; nothing is read from it\n");
        for (const std::string& index : {folder + "/index.xml", std::string("index.xml")}) {
            std::filesystem::current_path(folder);
            testing::internal::CaptureStderr();
            EXPECT_EQ(qv::tools::packIndex(index, out), 1) << index;
            std::filesystem::current_path(working);
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      index + ": line 5: " + c.said + "; nothing is packed (the packed game would lack its files)\n");
        }
        EXPECT_FALSE(std::filesystem::exists(out + "/General.zip"));
    }

    write("whole.xml", locations + "</ogre></resources>");
    testing::internal::CaptureStderr();
    { FileSystemWithXMLFATArchive archive(folder + "/whole.xml"); }
    EXPECT_EQ(qv::tools::packIndex(folder + "/whole.xml", out), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::string zip;
    ASSERT_TRUE(qv::tools::readFile(out + "/General.zip", zip));
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const char* file : {"hud.txt", "menu.swf"}) {
        EXPECT_NE(qv::tools::scrambleBytes(zip).find(file), std::string::npos) << file << " is packed";
        EXPECT_TRUE(groups.resourceExists(folder + "/whole.xml", file)) << file << " is read by the plain game";
    }
}

// A recursive location whose folders nest past the length of the system's
// paths: what lies beyond cannot be opened, and it is said, by the game at
// the location's line and by the packer, which then packs nothing.
TEST_F(FatArchiveTest, FilesNestedPastTheSystemsPathLengthAreSaidNotLeftOutInSilence) {
    write("Deep/top.txt", "top");
    // Made through folder handles: the paths below are too long to name.
    int handle = ::open((folder + "/Deep").c_str(), O_RDONLY | O_DIRECTORY);
    const int depth = 50;
    const std::string name(100, 'd');
    for (int level = 1; level <= depth && handle >= 0; ++level) {
        ::mkdirat(handle, name.c_str(), 0755);
        const int next = ::openat(handle, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(handle);
        handle = next;
        if (level == 10 || level == depth) {
            const int file = ::openat(handle, ("at" + std::to_string(level) + ".txt").c_str(), O_WRONLY | O_CREAT, 0644);
            EXPECT_EQ(::write(file, "x", 1), 1);
            ::close(file);
        }
    }
    ASSERT_GE(handle, 0);
    write("index.xml", "<resources><ogre>\n<FileSystem type=\"recursive\">Deep</FileSystem>\n</ogre></resources>");

    const std::string start = "line 2: the location \"Deep\": the path \"Deep/" + name.substr(0, 35) + "...";
    const std::string end = "is longer than the system's paths (4095 bytes): the game cannot open it, and it and "
                            "what lies below it are left out";
    testing::internal::CaptureStderr();
    { FileSystemWithXMLFATArchive archive(folder + "/index.xml"); }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("Data error in " + folder + "/index.xml: " + start, 0), 0u) << said;
    EXPECT_NE(said.find(end + "\n"), std::string::npos) << said;
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    EXPECT_TRUE(groups.resourceExists(folder + "/index.xml", "at10.txt"));
    EXPECT_FALSE(groups.resourceExists(folder + "/index.xml", "at50.txt"));

    const std::string out = qvtest::makeTempFolder();
    testing::internal::CaptureStderr();
    EXPECT_EQ(qv::tools::packIndex(folder + "/index.xml", out), 1);
    const std::string packerSaid = testing::internal::GetCapturedStderr();
    EXPECT_EQ(packerSaid.rfind(folder + "/index.xml: " + start, 0), 0u) << packerSaid;
    EXPECT_NE(packerSaid.find(end + "; nothing is packed"), std::string::npos) << packerSaid;
    EXPECT_FALSE(std::filesystem::exists(out + "/General.zip"));

    // Taken away from the bottom up, through handles again.
    for (int level = depth; level >= 1; --level) {
        ::unlinkat(handle, ("at" + std::to_string(level) + ".txt").c_str(), 0);
        const int parent = ::openat(handle, "..", O_RDONLY | O_DIRECTORY);
        ::close(handle);
        handle = parent;
        ::unlinkat(handle, name.c_str(), AT_REMOVEDIR);
    }
    ::close(handle);
}

// A packed game reads the files its plain game reads, whatever form the
// index gives its locations and includes, and the packing tool refuses what
// the game refuses, in the game's words. In a case, '@' stands for a mark of
// its own (OGRE's resource names are process-wide), and a file whose text
// is "zip:NAME" is a scrambled zip holding NAME.
TEST_F(FatArchiveTest, APackedGameReadsWhatItsPlainGameReads) {
    const struct {
        std::string what;
        std::map<std::string, std::string> files;  // the game's index is index.xml
        std::vector<std::string> read;             // the files the plain game reads, by name
        std::vector<std::string> unread;           // files it does not read
        std::string gameSays;                      // after "Data error in INDEX: "
        std::string packerSays;                    // after "INDEX: "
        bool packs = true;
    } cases[] = {
        {"a recursive folder: its subfolders' files, by their bare names",
         {{"index.xml", "<resources><ogre><FileSystem type=\"recursive\">Media</FileSystem></ogre></resources>"},
          {"Media/top@.txt", "top"}, {"Media/a/b/deep@.txt", "deep"}, {"Media/b/deep@.txt", "shallower"}},
         {"top@.txt", "deep@.txt"}, {}, "", ""},
        {"one name in two folder locations",
         {{"index.xml", "<resources><ogre><FileSystem type=\"flat\">a</FileSystem>"
                        "<FileSystem type=\"flat\">b</FileSystem></ogre></resources>"},
          {"a/twice@.txt", "in a"}, {"b/twice@.txt", "in b"}},
         {"twice@.txt"}, {}, "", ""},
        {"a zip location",
         {{"index.xml", "<resources><ogre><Zip type=\"flat\">packs/extra@.zip</Zip></ogre>"
                        "<quivrance><visual identifier=\"v@\" path=\"v.xml\"/></quivrance></resources>"},
          {"packs/extra@.zip", "zip:zipped@.txt"}, {"v.xml", "<visual/>"}},
         {"zipped@.txt"}, {}, "", ""},
        {"an include named in another case, its folder in another case again",
         {{"index.xml", "<resources><include>SUB\\part.XML</include></resources>"},
          {"sub/Part.xml", "<resources><ogre><FileSystem type=\"flat\">media</FileSystem></ogre></resources>"},
          {"sub/MEDIA/included@.txt", "included"}},
         {"included@.txt"}, {}, "", ""},
        {"a comment before the first location",
         {{"index.xml", "<resources><ogre><!-- the media --><FileSystem type=\"flat\">media</FileSystem></ogre>"
                        "<quivrance><visual identifier=\"v@\" path=\"v.xml\"/></quivrance></resources>"},
          {"media/commented@.txt", "commented"}, {"v.xml", "<visual/>"}},
         {}, {"commented@.txt"},
         "line 1: <ogre> begins with a comment: none of its elements is read (a list is read only when it begins "
         "with an element)\n",
         "line 1: <ogre> begins with a comment: none of its elements is read (a list is read only when it begins "
         "with an element); none is packed either\n"},
        {"a location out of the game's folder",
         {{"index.xml", "<resources><ogre><FileSystem type=\"flat\">media</FileSystem>"
                        "<FileSystem type=\"flat\">../out@</FileSystem></ogre></resources>"},
          {"media/in@.txt", "in"}, {"../out@/out@.txt", "out"}},
         {"in@.txt"}, {"out@.txt"}, "the location \"../out@\" lies outside the game's folder GAME; it is not read\n",
         "the location \"../out@\" lies outside the game's folder GAME; nothing is packed (the game does not read "
         "it)\n",
         false},
        {"an include out of the game's folder",
         {{"index.xml", "<resources><include>../out@/index.xml</include></resources>"},
          {"../out@/index.xml", "<resources><ogre><FileSystem type=\"flat\">.</FileSystem></ogre></resources>"},
          {"../out@/outinc@.txt", "out"}},
         {}, {"outinc@.txt"},
         "the include \"../out@/index.xml\" lies outside the game's folder GAME; it is not read\n",
         "the include \"../out@/index.xml\" lies outside the game's folder GAME; nothing is packed (the game does "
         "not read it)\n",
         false},
    };
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    auto readByName = [&](const std::string& name) {
        if (!groups.resourceExistsInAnyGroup(name)) return std::string("(not in the game's data)");
        return qv::core::OgreStream(qv::ogre::openResource(name, "General", true)).readAll();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mark = unique("m");
        auto marked = [&](std::string text) {
            for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, mark);
            return text;
        };
        const std::string game = qvtest::makeTempFolder() + "/game";
        for (const auto& [name, text] : c.files) {
            const std::filesystem::path path = game + "/" + marked(name);
            std::filesystem::create_directories(path.parent_path());
            std::string bytes = marked(text);
            if (bytes.rfind("zip:", 0) == 0) {
                qv::tools::ZipWriter zip;
                zip.add(bytes.substr(4), "zipped");
                bytes = qv::tools::scrambleBytes(zip.bytes());
            }
            qvtest::writeText(path.string(), bytes);
        }
        // What the game and the tool say, for the index of this case.
        auto line = [&](const std::string& prefix, const std::string& said) {
            if (said.empty()) return std::string();
            std::string text = prefix + game + "/index.xml: " + marked(said);
            if (std::size_t at = text.find("GAME"); at != std::string::npos) text.replace(at, 4, game);
            return text;
        };
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        { FileSystemWithXMLFATArchive plain(game + "/index.xml"); }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line("Data error in ", c.gameSays));
        std::map<std::string, std::string> plainRead;
        for (const std::string& name : c.read) {
            plainRead[marked(name)] = readByName(marked(name));
            EXPECT_NE(plainRead[marked(name)], "(not in the game's data)") << name << " is read by the plain game";
        }
        for (const std::string& name : c.unread)
            EXPECT_FALSE(groups.resourceExistsInAnyGroup(marked(name))) << name << " is not read by the plain game";

        const std::string out = qvtest::makeTempFolder();
        testing::internal::CaptureStderr();
        const int packed = qv::tools::packIndex(game + "/index.xml", out);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line("", c.packerSays));
        EXPECT_EQ(packed, c.packs ? 0 : 1);
        if (packed != 0) continue;
        qvtest::setConfig("packedQuivrenceResources", "true");
        testing::internal::CaptureStderr();
        { FileSystemWithXMLFATArchive packedGame(out + "/index.xml"); }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        qvtest::clearConfig();
        for (const auto& [name, text] : plainRead) EXPECT_EQ(readByName(name), text) << name << " packed";
        for (const std::string& name : c.unread)
            EXPECT_FALSE(groups.resourceExistsInAnyGroup(marked(name))) << name << " is not read packed";
    }
}

TEST_F(FatArchiveTest, ZipLocationsGoToTheGroupOfTheirFileName) {
    std::string other = unique("Other");
    qv::tools::ZipWriter general, otherZip;
    general.add("g" + other + ".txt", "general");
    otherZip.add("o" + other + ".txt", "other");
    write("zips/General.zip", qv::tools::scrambleBytes(general.bytes()));
    write("zips/" + other + ".zip", qv::tools::scrambleBytes(otherZip.bytes()));
    std::string index = "<resources><ogre><Zip type=\"flat\">zips/General.zip</Zip><Zip type=\"flat\">zips/" + other +
                        ".zip</Zip></ogre></resources>";
    write("index.xml", index);
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();

    qvtest::setConfig("createGroupOnLoading", "true");
    { FileSystemWithXMLFATArchive archive(folder + "/index.xml"); }
    EXPECT_TRUE(groups.resourceExists("General", "g" + other + ".txt"));
    EXPECT_FALSE(groups.resourceGroupExists(other));

    qvtest::clearConfig();
    { FileSystemWithXMLFATArchive archive(folder + "/index.xml"); }
    EXPECT_TRUE(groups.resourceExists(other, "o" + other + ".txt"));
}

// A scrambled zip of one file.
std::string scrambledZipOfOneFile(const std::string& name, const std::string& text) {
    qv::tools::ZipWriter zip;
    zip.add(name, text);
    return qv::tools::scrambleBytes(zip.bytes());
}

// A game of six zip locations keeps five of them open: the first, closed to
// make room, is opened again when it is next read from, as it was opened,
// where its name leads then, and must be the file whose directory was read.
// It was reopened by its path and read with that directory whatever lay
// there: a link out of the game swapped in made the game read the outside
// zip. Refused now, and said naming the zip and why; the file untouched
// reads as before, and so does one whose metadata alone changed (its change
// time moved, its bytes the same): a chmod, a backup's hard link to it, its
// access time set back were refused as a changed file.
TEST_F(FatArchiveTest, AZipClosedToMakeRoomIsReadAgainOnlyWhileItIsTheFileFirstOpened) {
    namespace fs = std::filesystem;
    // Past the kernel's clock tick, so that a change of the file's metadata
    // moves its change time.
    const auto aTickLater = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    const struct {
        const char* what;
        std::function<void(const std::string& zip, const std::string& outside)> replace;
        std::string said;  // after "it is not opened again: "; empty: read
    } cases[] = {
        {"left as it is", [](const std::string&, const std::string&) {}, ""},
        {"its mode changed",
         [&](const std::string& zip, const std::string&) {
             aTickLater();
             ASSERT_EQ(::chmod(zip.c_str(), 0600), 0);
         },
         ""},
        {"a hard link made to it",
         [&](const std::string& zip, const std::string&) {
             aTickLater();
             ASSERT_EQ(::link(zip.c_str(), (zip + ".backup").c_str()), 0);
         },
         ""},
        {"its access time set back",
         [&](const std::string& zip, const std::string&) {
             aTickLater();
             const struct timespec times[2] = {{1, 0}, {0, UTIME_OMIT}};
             ASSERT_EQ(::utimensat(AT_FDCWD, zip.c_str(), times, 0), 0);
         },
         ""},
        {"its bytes written anew in place, of the same size",
         [&](const std::string& zip, const std::string&) {
             struct stat before {};
             ASSERT_EQ(::stat(zip.c_str(), &before), 0);
             const std::string bytes = qvtest::readText(zip);
             const int descriptor = ::open(zip.c_str(), O_WRONLY);
             ASSERT_GE(descriptor, 0);
             ASSERT_EQ(::write(descriptor, bytes.data(), bytes.size()), ssize_t(bytes.size()));
             // A second later, as a tool that writes it stamps it.
             const struct timespec times[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
             ASSERT_EQ(::futimens(descriptor, times), 0);
             ::close(descriptor);
         },
         "it is not the file whose directory was read when it was opened: the file changed: its modification "
         "time is not what it was"},
        {"replaced by a link out of the game",
         [](const std::string& zip, const std::string& outside) {
             fs::remove(zip);
             fs::create_symlink(outside, zip);
         },
         "it lies outside the game's folder GAME: a symbolic link on its way leads out of it"},
        {"replaced by another zip file",
         [](const std::string& zip, const std::string& outside) {
             fs::copy_file(outside, zip + ".new");
             fs::rename(zip + ".new", zip);
         },
         "it is not the file whose directory was read when it was opened: another file (inode "},
        // Said as what the open found in the game's folder held, not what
        // a zip file at the folder's former path is.
        {"replaced by a FIFO, the game's folder moved and another put in its place",
         [](const std::string& zip, const std::string& outside) {
             const fs::path game = fs::path(zip).parent_path().parent_path();
             fs::remove(zip);
             ASSERT_EQ(::mkfifo(zip.c_str(), 0644), 0);
             fs::rename(game, game.string() + "-moved");
             fs::create_directories(game / "zips");
             fs::copy_file(outside, zip);
         },
         "it is a FIFO, not a file: zips are read from files only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string game = folder + "/" + unique("game"), first = unique("first");
        std::string locations;
        for (int i = 0; i < 6; ++i) {
            const std::string name = i == 0 ? first : unique("z");
            write(fs::path(game).filename().string() + "/zips/" + name + ".zip",
                  scrambledZipOfOneFile(name + ".txt", "zip " + name));
            locations += "<Zip type=\"flat\">zips/" + name + ".zip</Zip>";
        }
        write(fs::path(game).filename().string() + "/index.xml", "<resources><ogre>" + locations + "</ogre></resources>");
        const std::string outside = folder + "/" + unique("outside") + ".zip";
        qvtest::writeText(outside, scrambledZipOfOneFile(first + ".txt", "outside"));
        FileSystemWithXMLFATArchive archive(game + "/index.xml");
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        const auto* zip = dynamic_cast<const qv::resource::ZipArchive*>(
            groups.getResourceLocationList(first).front().archive);
        ASSERT_TRUE(zip);
        ASSERT_FALSE(zip->isFileOpen()) << "the first of six is closed to make room";

        const std::string zipPath = game + "/zips/" + first + ".zip";
        c.replace(zipPath, outside);
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        std::string read;
        try {
            read = qv::core::OgreStream(qv::ogre::openResource(first + ".txt", first, false)).readAll();
        } catch (const Ogre::Exception& error) {
            read = "(refused: " + error.getDescription() + ")";
        }
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.said.empty()) {
            EXPECT_EQ(read, "zip " + first);
            EXPECT_EQ(said, "");
            continue;
        }
        std::string reason = c.said;
        if (const std::size_t at = reason.find("GAME"); at != std::string::npos)
            reason.replace(at, 4, fs::canonical(game).string());
        EXPECT_EQ(read.rfind("(refused: " + zipPath + " - error whilst reopening archive: " + reason, 0), 0u) << read;
        EXPECT_EQ(said.rfind("Data error in " + zipPath + ": closed to make room for other zips, it is not opened "
                             "again: " + reason, 0), 0u)
            << said;
        EXPECT_NE(said.find("; nothing more is read from it\n"), std::string::npos) << said;
    }
}

// The same zip refused at its reopen while the game starts, as OGRE opens
// its script to parse: said, and the game's other scripts parsed, where the
// refusal ended the start.
TEST_F(FatArchiveTest, AZipRefusedAtItsReopenForAScriptsParseIsSaidAndTheStartGoesOn) {
    namespace fs = std::filesystem;
    const std::string game = folder + "/" + unique("game"), first = unique("first"), last = unique("last");
    std::string locations;
    for (int i = 0; i < 6; ++i) {
        const std::string name = i == 0 ? first : i == 5 ? last : unique("z");
        write(fs::path(game).filename().string() + "/zips/" + name + ".zip",
              scrambledZipOfOneFile(name + ".material", "material " + name + " {}\n"));
        locations += "<Zip type=\"flat\">zips/" + name + ".zip</Zip>";
    }
    write(fs::path(game).filename().string() + "/index.xml", "<resources><ogre>" + locations + "</ogre></resources>");
    const std::string outside = folder + "/" + unique("outside") + ".zip";
    qvtest::writeText(outside, scrambledZipOfOneFile(first + ".material", "material outside" + first + " {}\n"));
    const std::string zipPath = game + "/zips/" + first + ".zip";
    qvtest::ScriptParseReplacement replacing(first + ".material", [&] {
        fs::copy_file(outside, zipPath + ".new");
        fs::rename(zipPath + ".new", zipPath);
    });
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceGroupListener(&replacing);
    qv::ogre::installRefusedScripts(&qv::core::reportDataError);
    const auto [refused, said] = startGame(game + "/index.xml");
    groups.removeResourceGroupListener(&replacing);
    qv::ogre::installRefusedScripts(nullptr);
    EXPECT_EQ(refused, "");
    EXPECT_NE(said.find("Data error in " + zipPath + ": closed to make room for other zips, it is not opened again"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Data error in " + zipPath + "/" + first + ".material: its zip " + zipPath +
                        " is not opened again; the script is not read\n"),
              std::string::npos)
        << said;
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    EXPECT_TRUE(materials.resourceExists(last, last));
    EXPECT_FALSE(materials.resourceExists("outside" + first));
}

// A damaged script of a zip location is the script's fault alone: said
// naming it, its zip and the damage, left out, and the game starts with the
// zip's other scripts, where its read error left the resource group's
// set-up and ended the start as an index that cannot be opened. A stored
// script's flipped bit is a CRC mismatch; a deflated one's is found
// wherever its inflating ends. Only the index itself, or an index it
// includes, damaged in its zip ends the start, said as that index.
TEST_F(FatArchiveTest, ADamagedScriptOfAZipIsLeftOutSaidAndOnlyADamagedIndexEndsTheStart) {
    const std::string game = folder + "/" + unique("damaged"), bad = unique("Bad"), rot = unique("Rot"),
                      good = unique("Good");
    auto material = [](const std::string& name) {
        std::string text = "material " + name + "\n{\n";
        for (int i = 0; i < 40; ++i) text += "    // pass " + std::to_string(i) + " is the same as the one before\n";
        return text + "    technique { pass { diffuse 1 0 0 } }\n}\n";
    };
    qv::tools::ZipWriter zip;
    zip.add(bad + ".material", material(bad), false);
    zip.add(rot + ".material", material(rot), true);
    zip.add(good + ".material", material(good), true);
    std::string bytes = zip.bytes();
    qvtest::flipBitOfEntry(bytes, bad + ".material", 3);
    qvtest::flipBitOfEntry(bytes, rot + ".material", 40);
    const std::string zipPath = game + "/zips/z.zip";
    write(zipPath.substr(folder.size() + 1), qv::tools::scrambleBytes(bytes));
    write(game.substr(folder.size() + 1) + "/index.xml", "<resources><ogre><Zip>zips/z.zip</Zip></ogre></resources>");
    const auto [refused, said] = startGame(game + "/index.xml");
    EXPECT_EQ(refused, "");
    EXPECT_NE(said.find("Data error in " + bad + ".material: " + zipPath + ": entry '" + bad +
                        ".material' is damaged: CRC mismatch; the script is not read\n"),
              std::string::npos)
        << said;
    const std::string rotSaid = "Data error in " + rot + ".material: " + zipPath + ": entry '" + rot +
                                ".material' is damaged: ";
    const std::size_t rotAt = said.find(rotSaid);
    ASSERT_NE(rotAt, std::string::npos) << said;
    EXPECT_NE(said.find("; the script is not read\n", rotAt), std::string::npos) << said;
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    EXPECT_TRUE(materials.resourceExists(good));
    EXPECT_FALSE(materials.resourceExists(bad));
    EXPECT_FALSE(materials.resourceExists(rot));

    // The index in a zip, and an index included from a zip, damaged.
    auto damagedIndexZip = [&](const std::string& name) {
        qv::tools::ZipWriter indexZip;
        indexZip.add(name, twoVisualsIndex, false);
        std::string indexBytes = indexZip.bytes();
        qvtest::flipBitOfEntry(indexBytes, name, 10);
        return qv::tools::scrambleBytes(indexBytes);
    };
    const std::string own = unique("own"), included = unique("included");
    write(own + ".qvx", damagedIndexZip(own + ".xml"));
    write(included + ".qvx", damagedIndexZip(included + ".xml"));
    write(included + ".xml", "<resources><include>" + included + ".qvx</include></resources>");
    const struct {
        std::string index, refusal;
    } indexes[] = {
        {folder + "/" + own + ".qvx",
         folder + "/" + own + ".qvx: the game's index cannot be read (" + folder + "/" + own + ".qvx: entry '" + own +
             ".xml' is damaged: CRC mismatch); the game cannot start without it"},
        {folder + "/" + included + ".xml",
         folder + "/" + included + ".xml: line 1: the include \"" + included + ".qvx\" cannot be read (" + folder +
             "/" + included + ".qvx: entry '" + included +
             ".xml' is damaged: CRC mismatch); the game cannot start without it"},
    };
    for (const auto& index : indexes) {
        try {
            FileSystemWithXMLFATArchive archive(index.index);
            ADD_FAILURE() << index.index << " read";
        } catch (const qv::resource::IndexContentError& error) {
            EXPECT_EQ(std::string(error.what()), index.refusal);
        }
    }

    // A description of the index's own zip, damaged: said as the
    // description where it is read; the index and its other files read on.
    const std::string sound = unique("sound");
    qv::tools::ZipWriter soundIndex;
    soundIndex.add(sound + ".xml", twoVisualsIndex);
    soundIndex.add("descr/hero.xml", "zipped hero", false);
    soundIndex.add("descr/tree.xml", "zipped tree", false);
    std::string soundBytes = soundIndex.bytes();
    qvtest::flipBitOfEntry(soundBytes, "descr/hero.xml", 2);
    write(sound + ".qvx", qv::tools::scrambleBytes(soundBytes));
    FileSystemWithXMLFATArchive archive(folder + "/" + sound + ".qvx");
    EXPECT_EQ(read(archive, "tree"), "zipped tree");
    try {
        read(archive, "hero");
        ADD_FAILURE() << "read";
    } catch (const qv::platform::DataFileRefused& error) {
        EXPECT_EQ(std::string(error.what()), "descr/hero.xml: " + folder + "/" + sound +
                                                 ".qvx: entry 'descr/hero.xml' is damaged: CRC mismatch");
    }
}

TEST_F(FatArchiveTest, PackedModeOpensIdentifierDotTypeNameThroughTheGroups) {
    std::string pack = unique("Pack");
    qv::tools::ZipWriter zip;
    zip.add("visuals/HERO.VISUAL", "packed hero");
    write(pack + ".zip", qv::tools::scrambleBytes(zip.bytes()));
    write("index.xml", qv::tools::scrambleBytes("<resources><ogre><Zip type=\"flat\">" + pack +
                                                ".zip</Zip></ogre><quivrance>"
                                                "<visual identifier=\"hero\" path=\"nowhere.xml\"/>"
                                                "</quivrance></resources>"));
    qvtest::setConfig("packedQuivrenceResources", "true");
    FileSystemWithXMLFATArchive archive(folder + "/index.xml");
    EXPECT_EQ(read(archive, "hero"), "packed hero");
    // An error names the file read, not the entry's path beside the index.
    EXPECT_EQ(archive.descriptionFileOf("hero"), "hero.Visual in the packed zips");
}

// The mode the first fopen of the process found holds for every archive
// after it: a game switches between packed and unpacked data only by a new run.
TEST_F(FatArchiveTest, TheFirstFopensPackedModeHoldsForEveryLaterArchive) {
    write("descr/hero.xml", "unpacked hero");
    write("first.xml", "<resources><quivrance><visual identifier=\"hero\" path=\"descr/hero.xml\"/>"
                       "</quivrance></resources>");
    FileSystemWithXMLFATArchive unpacked(folder + "/first.xml");
    EXPECT_EQ(read(unpacked, "hero"), "unpacked hero");

    std::string pack = unique("Pack");
    qv::tools::ZipWriter zip;
    zip.add("visuals/HERO.VISUAL", "packed hero");
    write(pack + ".zip", qv::tools::scrambleBytes(zip.bytes()));
    write("second.xml", "<resources><ogre><Zip type=\"flat\">" + pack + ".zip</Zip></ogre><quivrance>"
                        "<visual identifier=\"hero\" path=\"descr/hero.xml\"/></quivrance></resources>");
    qvtest::setConfig("packedQuivrenceResources", "true");
    FileSystemWithXMLFATArchive later(folder + "/second.xml");
    EXPECT_EQ(read(later, "hero"), "unpacked hero");
}

TEST_F(FatArchiveTest, IndexStoredInsideAZipIsReadThroughTheZipReader) {
    qv::tools::ZipWriter zip;
    zip.add("data.xml", twoVisualsIndex);
    zip.add("descr/hero.xml", "zipped hero");
    write("data.qvx", qv::tools::scrambleBytes(zip.bytes()));
    FileSystemWithXMLFATArchive archive(folder + "/data.qvx");
    EXPECT_EQ(archive.nbIdentifiers(), 3u);
    EXPECT_EQ(read(archive, "hero"), "zipped hero");
}

TEST_F(FatArchiveTest, DescriptionsAreFoundWhateverTheirCaseAndSlashes) {
    write("Descr/Hero.XML", "hero");
    write("index.xml",
          "<resources><quivrance><visual identifier=\"hero\" path=\"descr\\hero.xml\"/></quivrance></resources>");
    FileSystemWithXMLFATArchive archive(folder + "/index.xml");
    EXPECT_EQ(read(archive, "hero"), "hero");
}

TEST_F(FatArchiveTest, ExitRequestedWhileReadingIsADiscEjection) {
    write("index.xml", twoVisualsIndex);
    qv::core::requestExit();
    try {
        FileSystemWithXMLFATArchive archive(folder + "/index.xml");
        FAIL() << "index read despite the exit request";
    } catch (const Ogre::IOException& e) {
        EXPECT_EQ(e.getDescription(), "Disc Ejection");
    }
}

}  // namespace

// A description the index names but that is not there is refused naming the
// identifier, its file and the index, not in OGRE's words, which name the
// engine's own source file and line.
TEST_F(FatArchiveTest, ADescriptionFileThatIsNotThereIsSaidByItsIdentifierAndFile) {
    write("index.xml", "<resources><quivrance><visual identifier=\"gone\" path=\"gone.xml\"/></quivrance></resources>");
    FileSystemWithXMLFATArchive archive(folder + "/index.xml");
    try {
        read(archive, "gone");
        FAIL() << "a missing description file opened";
    } catch (const std::runtime_error& error) {
        const std::string said = error.what();
        EXPECT_EQ(said.rfind("cannot fopen gone: its file gone.xml, named by the game's index " + folder +
                                 "/index.xml, cannot be opened (Cannot locate resource gone.xml",
                             0),
                  0u)
            << said;
        EXPECT_EQ(said.find(".cpp"), std::string::npos) << said;
    }
}
