// The binarized archive over a real index on disk, read through OGRE.
#include <cstdlib>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "OgreTestEngine.h"
#include "Quivrance/Core/InputStream.h"
#include "Quivrance/Entity/BinarizedArchive.h"

namespace {

// Exposes the table entries the archive computed.
class InspectedArchive : public qv::entity::BinarizedArchive {
public:
    using BinarizedArchive::BinarizedArchive;
    // entryOf's result is dereferenced, so only identifiers listed in the index may be passed.
    std::string pathOf(const std::string& identifier) { return entryOf(identifier)->path; }
};

class BinarizedArchiveTest : public ::testing::Test {
protected:
    // Starts the OGRE engine once for the whole suite.
    static void SetUpTestSuite() { ensureOgreTestEngine(); }

    void SetUp() override
    {
        char pattern[] = "/tmp/qv-binarized-XXXXXX";
        // mkdtemp fills in the XXXXXX of pattern, and folder copies the result.
        folder = ::mkdtemp(pattern);
        ::mkdir((folder + "/structs").c_str(), 0755);
        // One entry of each kind: structure, declaration and scriptFunction.
        write("index.xml", "<resources><quivrance>"
                           "<structure identifier=\"main\" path=\"structs/main.xml\"/>"
                           "<declaration identifier=\"game\" path=\"game.xsd\"/>"
                           "<scriptFunction identifier=\"boot\" path=\"boot.lua\"/>"
                           "</quivrance></resources>");
        write("structs/main.xml", "<game>xml</game>");
        // The .lua companion has different content, so a read shows which file the archive opened.
        write("structs/main.xml.lua", "binarized");
        write("game.xsd", "<xs:schema/>");
        write("boot.lua", "return function() end");
    }

    // Deletes the temporary folder and expects rm to exit with status 0.
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0); }

    void write(const std::string& relative, const std::string& text)
    {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the archive reads it.
        std::ofstream(folder + "/" + relative, std::ios::binary) << text;
    }

    std::string folder;
};

TEST_F(BinarizedArchiveTest, StructsCarryTheLuaSuffixUnlessPacked)
{
    // With false, the struct's path gains the .lua suffix, and fopen reads the companion file. The
    // other entries keep their paths.
    InspectedArchive unpacked(folder + "/index.xml", false);
    EXPECT_EQ(unpacked.pathOf("main"), "structs/main.xml.lua");
    EXPECT_EQ(unpacked.pathOf("game"), "game.xsd");
    EXPECT_EQ(unpacked.pathOf("boot"), "boot.lua");
    EXPECT_EQ(unpacked.fopen("main")->readAll(), "binarized");
    EXPECT_EQ(unpacked.fopen("game")->readAll(), "<xs:schema/>");

    InspectedArchive packed(folder + "/index.xml", true);
    EXPECT_EQ(packed.pathOf("main"), "structs/main.xml");
}

TEST_F(BinarizedArchiveTest, OnlyStructsAreBinarized)
{
    qv::entity::BinarizedArchive archive(folder + "/index.xml", false);
    // Only format 2 maps to itself; the others give 1.
    EXPECT_EQ(archive.formatOf(1), 1u);
    EXPECT_EQ(archive.formatOf(2), 2u);
    EXPECT_EQ(archive.formatOf(4), 1u);
    EXPECT_EQ(archive.formatOf(3), 1u);
    // Counts the three entries declared in index.xml.
    EXPECT_EQ(archive.nbIdentifiers(), 3u);
}

} // namespace
