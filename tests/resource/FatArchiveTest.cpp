#include <OGRE/OgreException.h>
#include <OGRE/OgreResourceGroupManager.h>

#include <sys/stat.h>

#include "ResourceTestEnvironment.h"
#include "Quivrance/Core/RenderLock.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "tools/ArchiveBuilder/ArchivePacker.h"
#include "tools/ArchiveBuilder/ZipWriter.h"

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

TEST_F(FatArchiveTest, IndexWithXmlDeclarationCountsAsScrambledAndYieldsNothing) {
    write("index.xml", std::string("<?xml version=\"1.0\"?>") + twoVisualsIndex);
    FileSystemWithXMLFATArchive archive(folder + "/index.xml");
    EXPECT_EQ(archive.nbIdentifiers(), 0u);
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
        EXPECT_EQ(std::string(e.what()), "cannot fopen noise");
    }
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
