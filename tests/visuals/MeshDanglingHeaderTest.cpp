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
#include <OgreMeshSerializer.h>
#include <gtest/gtest.h>

#include <cstring>


namespace {

qvtest::IndexedTestFolder& danglingFolder() {
    static qvtest::IndexedTestFolder folder("qv-dangling-header-");
    return folder;
}

std::string danglingBoxBytes() {
    qv::tools::writeDemoBoxMesh(danglingFolder().path(), "danglingBoxWritten.mesh", "Demo/Stone");
    return danglingFolder().read("danglingBoxWritten.mesh");
}

std::string danglingCharacterBytes() {
    return Ogre::ResourceGroupManager::getSingleton().openResource("demoCharacter.mesh", "General")->getAsString();
}

// Where the header of the first chunk `id` of `length` bytes starts.
std::size_t headerAt(const std::string& bytes, std::uint16_t id, std::uint32_t length) {
    std::string header(reinterpret_cast<const char*>(&id), 2);
    header.append(reinterpret_cast<const char*>(&length), 4);
    const std::size_t at = bytes.find(header);
    EXPECT_NE(at, std::string::npos);
    return at;
}

// The bytes up to the end of the first header of a chunk `id` of `length` bytes.
std::string endingAfterHeader(const std::string& bytes, std::uint16_t id, std::uint32_t length) {
    return bytes.substr(0, headerAt(bytes, id, length) + 6);
}

struct DanglingCase {
    const char* file;
    std::string bytes;
    std::string said;  // "" when nothing is said
};

// The mesh loads and plays, and only what the case says is said.
void expectLoadedAndSaid(const DanglingCase& c) {
    danglingFolder().write(c.file, c.bytes);
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(Ogre::MeshManager::getSingleton().load(c.file, "General")) << c.file;
    EXPECT_NO_THROW(qvtest::showAndPlay(c.file)) << c.file;
    const std::string said = c.said.empty() ? "" : "Data error in " + std::string(c.file) + ": " + c.said + "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said) << c.file;
}

TEST(MeshDanglingHeader, AFileEndingAfterAChunkHeaderIsSaidAndLoads) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    const std::string box = endingAfterHeader(danglingBoxBytes(), 0x9000, 6 + 7 * 4);  // the bounds
    const std::string character = endingAfterHeader(danglingCharacterBytes(), 0x4100, 16);  // a bone assignment
    const DanglingCase cases[] = {
        {"danglingBox.mesh", box,
         "the file ends at byte " + std::to_string(box.size()) +
             ", right after the header of a chunk 0x9000, without its record; the chunk is left out"},
        {"danglingCharacter.mesh", character,
         "the file ends at byte " + std::to_string(character.size()) +
             ", right after the header of a chunk 0x4100, without its record; the chunk is left out"},
    };
    for (const DanglingCase& c : cases) expectLoadedAndSaid(c);
}

// A file of no mesh chunk: the box cut right after the file's header, or
// given after it a chunk of an id OGRE does not know (OGRE reads chunk
// headers on, meeting no mesh). OGRE makes an empty mesh of it, said.
TEST(MeshDanglingHeader, AFileOfNoMeshChunkIsSaidAndLoadsEmpty) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    const std::string box = danglingBoxBytes();
    const std::size_t headerEnd = box.find('\n') + 1;
    const DanglingCase cases[] = {
        {"headerAlone.mesh", box.substr(0, headerEnd),
         "the file ends at byte " + std::to_string(headerEnd) +
             ", right after its header, without a mesh chunk; the mesh is empty"},
        {"noMeshChunk.mesh", box.substr(0, headerEnd) + std::string("\x00\xFF\x06\x00\x00\x00", 6),
         "the file holds no mesh chunk; the 6 bytes after its header are left out, and the mesh is empty"},
    };
    for (const DanglingCase& c : cases) {
        expectLoadedAndSaid(c);
        EXPECT_EQ(Ogre::MeshManager::getSingleton().getByName(c.file, "General")->getNumSubMeshes(), 0u) << c.file;
    }
}

// The box as OGRE writes it in the 1.40 form, its mesh chunk claiming 12
// bytes more than the file, as that form's writers did.
std::string olderBoxClaimingMore() {
    danglingFolder().write("danglingOlderSource.mesh", danglingBoxBytes());
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().load("danglingOlderSource.mesh", "General");
    Ogre::MeshSerializer().exportMesh(mesh.get(), danglingFolder().path() + "/danglingOlderWritten.mesh",
                                      Ogre::MESH_VERSION_1_4);
    Ogre::MeshManager::getSingleton().remove(mesh);
    std::string bytes = danglingFolder().read("danglingOlderWritten.mesh");
    const std::size_t lengthAt = bytes.find('\n') + 1 + 2;
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + lengthAt, sizeof length);
    EXPECT_EQ(lengthAt - 2 + length, bytes.size());
    length += 12;
    std::memcpy(&bytes[lengthAt], &length, sizeof length);
    return bytes;
}

// A mesh OGRE stops reading early, between two records: in the current form
// the mesh chunk's length is the rest of the file, so a file ending short of
// it lost its end (the character its skeleton link and bounds: it would
// stand still and be culled), and a chunk OGRE does not know is where the
// mesh stops, whatever follows it (OGRE reads the rest as chunk headers, to
// a last one the file's end cuts or not). Each is said and the mesh kept;
// the older forms' lengths say nothing of the file.
TEST(MeshDanglingHeader, AMeshReadShortOfItsEndIsSaidAndLoads) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    const std::string box = danglingBoxBytes();
    const std::string character = danglingCharacterBytes();
    auto shortOf = [](const std::string& whole, std::size_t size) {
        return "the file ends at byte " + std::to_string(size) + ", " + std::to_string(whole.size() - size) +
               " bytes short of the end of its mesh chunk: the mesh is cut there, what it held from there on is "
               "left out";
    };
    // A chunk given an id OGRE does not know, at the first two bytes of its id.
    auto idAt = [](const std::string& whole, std::uint16_t id) {
        return whole.find(std::string(reinterpret_cast<const char*>(&id), 2));
    };
    auto unknownAt = [](const std::string& whole, std::size_t at) {
        return std::string(whole).replace(at, 2, "\x00\xFF", 2);
    };
    auto stoppedAt = [](const std::string& whole, std::size_t at) {
        return "the mesh is read up to byte " + std::to_string(at) +
               ", where a chunk 0xFF00 stands that has no place there; the " + std::to_string(whole.size() - at) +
               " bytes from there on are left out";
    };
    // The box's bounds (and the box given two bytes more after its mesh),
    // the character's skeleton link: the bytes after them are of whole chunk
    // headers or not.
    const std::size_t bounds = idAt(box, 0x9000), link = idAt(character, 0x6000);
    const std::string longerBox = box + std::string(2, '\0');
    EXPECT_NE((box.size() - bounds) % 6, 0u);
    EXPECT_EQ((longerBox.size() - bounds) % 6, 0u);
    EXPECT_NE((character.size() - link) % 6, 0u);
    const DanglingCase cases[] = {
        {"shortCharacter.mesh", character.substr(0, 1532), shortOf(character, 1532)},
        {"shortBox.mesh", box.substr(0, 984), shortOf(box, 984)},
        {"unknownBounds.mesh", unknownAt(box, bounds), stoppedAt(box, bounds)},
        {"unknownBoundsLonger.mesh", unknownAt(longerBox, bounds), stoppedAt(longerBox, bounds)},
        {"unknownLink.mesh", unknownAt(character, link), stoppedAt(character, link)},
        {"olderBox.mesh", olderBoxClaimingMore(), ""},
    };
    for (const DanglingCase& c : cases) expectLoadedAndSaid(c);
}

// A file ending inside the header of a chunk that a record's loop of chunks
// would read next (a cut copy): OGRE reads the header's bytes there are,
// finds the file's end and stops, keeping what came before, as for the same
// file cut at the header's start. The box's bounds among the mesh's chunks,
// the character's bone assignment among its submesh's, one to five bytes in.
TEST(MeshDanglingHeader, AFileEndingInsideTheNextChunksHeaderIsSaidAndLoads) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    const std::string box = danglingBoxBytes();
    const std::string character = danglingCharacterBytes();
    const std::size_t bounds = headerAt(box, 0x9000, 6 + 7 * 4), assignment = headerAt(character, 0x4100, 16);
    auto insideHeader = [](std::size_t size) {
        return "the file ends at byte " + std::to_string(size) + ", inside a chunk header; what comes before it is kept";
    };
    for (std::size_t into : {1, 3, 5}) {
        // A name for each cut: OGRE keeps a mesh it loaded by its name.
        const std::string boxFile = "cutInBoundsHeader" + std::to_string(into) + ".mesh";
        const std::string characterFile = "cutInAssignmentHeader" + std::to_string(into) + ".mesh";
        const DanglingCase cases[] = {
            {boxFile.c_str(), box.substr(0, bounds + into), insideHeader(bounds + into)},
            {characterFile.c_str(), character.substr(0, assignment + into), insideHeader(assignment + into)},
        };
        for (const DanglingCase& c : cases) expectLoadedAndSaid(c);
    }
}

}  // namespace
