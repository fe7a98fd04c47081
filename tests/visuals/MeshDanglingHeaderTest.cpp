// A mesh file that ends right after a chunk's header, its record missing (a
// copy broken there): OGRE reads the header, finds the file's end and stops,
// loading the mesh without that record and what would follow it. Nothing is
// read past the end, but the loss is said, naming the file, as a mesh OGRE
// stops reading before its end is; the mesh loads and plays.
#include "VisualsTestEnvironment.h"

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "tests/support/IndexedTestFolder.h"
#include "tools/DemoMedia/DemoBoxMesh.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

qvtest::IndexedTestFolder& danglingFolder() {
    static qvtest::IndexedTestFolder folder("qv-dangling-header-");
    return folder;
}

std::string danglingBoxBytes() {
    qv::tools::writeDemoBoxMesh(danglingFolder().path(), "danglingBoxWritten.mesh", "Demo/Stone");
    std::ifstream in(danglingFolder().path() + "/danglingBoxWritten.mesh", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string danglingCharacterBytes() {
    return Ogre::ResourceGroupManager::getSingleton().openResource("demoCharacter.mesh", "General")->getAsString();
}

// The bytes up to the end of the first header of a chunk `id` of `length` bytes.
std::string endingAfterHeader(const std::string& bytes, std::uint16_t id, std::uint32_t length) {
    std::string header(reinterpret_cast<const char*>(&id), 2);
    header.append(reinterpret_cast<const char*>(&length), 4);
    const std::size_t at = bytes.find(header);
    EXPECT_NE(at, std::string::npos);
    return bytes.substr(0, at + header.size());
}

TEST(MeshDanglingHeader, AFileEndingAfterAChunkHeaderIsSaidAndLoads) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    struct Case {
        const char* file;
        std::string bytes;
        std::string said;
    };
    const std::string box = endingAfterHeader(danglingBoxBytes(), 0x9000, 6 + 7 * 4);  // the bounds
    const std::string character = endingAfterHeader(danglingCharacterBytes(), 0x4100, 16);  // a bone assignment
    const Case cases[] = {
        {"danglingBox.mesh", box,
         "the file ends at byte " + std::to_string(box.size()) +
             ", right after the header of a chunk 0x9000, without its record; the chunk is left out"},
        {"danglingCharacter.mesh", character,
         "the file ends at byte " + std::to_string(character.size()) +
             ", right after the header of a chunk 0x4100, without its record; the chunk is left out"},
    };
    for (const Case& c : cases) {
        danglingFolder().write(c.file, c.bytes);
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(Ogre::MeshManager::getSingleton().load(c.file, "General")) << c.file;
        EXPECT_NO_THROW(qvtest::showAndPlay(c.file)) << c.file;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Data error in " + std::string(c.file) + ": " + c.said + "\n");
    }
}

}  // namespace
