// OGRE's mesh and skeleton serializers read through a stream that refuses a
// read past the file's end (a value OGRE would take unfilled) but lets the
// chunk headers OGRE reads at the end come short, as its loops expect: first
// the stream's rules on their own, then OGRE's own serializers reading cut
// files through it, the engine's walk of the file left out, and the engine's
// loading of meshes through it with the walk switched off.
#include "VisualsTestEnvironment.h"

#include <Ogre.h>
#include <OgreMeshSerializer.h>
#include <OgreSkeletonSerializer.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OgreChanges/SearchOrderListener.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/BoundedMediaStream.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "tests/support/IndexedTestFolder.h"
#include "tools/DemoMedia/DemoBoxMesh.h"

namespace {

qvtest::IndexedTestFolder& boundedFolder() {
    static qvtest::IndexedTestFolder folder("qv-bounded-stream-");
    return folder;
}

std::string boundedBoxBytes() {
    static const std::string bytes = [] {
        qv::tools::writeDemoBoxMesh(boundedFolder().path(), "boundedBoxWritten.mesh", "Demo/Stone");
        return boundedFolder().read("boundedBoxWritten.mesh");
    }();
    return bytes;
}

std::string boundedSkeletonBytes() {
    return Ogre::ResourceGroupManager::getSingleton().openResource("demoCharacter.skeleton", "General")->getAsString();
}

std::string dataError(const std::string& file, const std::string& text) {
    return text.empty() ? "" : "Data error in " + file + ": " + text + "\n";
}

std::string u16u32(std::uint16_t id, std::uint32_t length) {
    return std::string(reinterpret_cast<const char*>(&id), 2) + std::string(reinterpret_cast<const char*>(&length), 4);
}

// Where the box's bounds chunk starts: its header, then seven floats.
std::size_t boundsAt(const std::string& box) { return box.find(u16u32(0x9000, 6 + 7 * 4)); }

// The box cut inside its bounds, two floats read and the third not.
std::string boxCutInBounds() { return boundedBoxBytes().substr(0, boundsAt(boundedBoxBytes()) + 6 + 10); }
std::string boundsCutText(const std::string& kind) {
    const std::size_t at = boundsAt(boundedBoxBytes()) + 6;
    return "OGRE's reading of the " + kind + " runs past the end of its file at byte " + std::to_string(at + 10) +
           ": it asks for 4 bytes at byte " + std::to_string(at + 8) + "; the " + kind + " is not loaded";
}

// One step of a reader: read `count` bytes, a line, skip or seek.
struct StreamStep {
    enum Kind { Read, Line, Skip, Seek } kind;
    long count;
};

struct StreamCase {
    const char* name;
    std::vector<StreamStep> steps;
    std::string said;  // "" when the steps pass
};

// A file of ten bytes.
TEST(BoundedMediaStream, AReadPastTheEndIsRefusedButAChunkHeaderThere) {
    const std::string tail = "; the mesh is not loaded";
    const StreamCase cases[] = {
        // The loop of the file's chunks reads a header at its end, and a
        // loop inside a record one more before it.
        {"HeaderAtTheEnd", {{StreamStep::Read, 10}, {StreamStep::Read, 2}, {StreamStep::Read, 4}}, ""},
        {"HeadersAtTheEnd",
         {{StreamStep::Read, 10}, {StreamStep::Read, 2}, {StreamStep::Read, 4}, {StreamStep::Read, 2},
          {StreamStep::Read, 4}},
         ""},
        {"IdCut", {{StreamStep::Read, 9}, {StreamStep::Read, 2}, {StreamStep::Read, 4}, {StreamStep::Read, 2}}, ""},
        {"LengthCut", {{StreamStep::Read, 6}, {StreamStep::Read, 2}, {StreamStep::Read, 4}}, ""},
        // Names are read in pieces to their newline or the end.
        {"LineToTheEnd", {{StreamStep::Read, 4}, {StreamStep::Line, 0}, {StreamStep::Read, 2}}, ""},
        {"LineAtTheEnd", {{StreamStep::Read, 10}, {StreamStep::Line, 0}},
         "OGRE's reading of the mesh runs past the end of its file at byte 10: it asks for a name at byte 10" + tail},
        {"LineForALength", {{StreamStep::Read, 9}, {StreamStep::Read, 2}, {StreamStep::Line, 0}},
         "OGRE's reading of the mesh runs past the end of its file at byte 10: it asks for a name at byte 10" + tail},
        {"ValueCut", {{StreamStep::Read, 8}, {StreamStep::Read, 4}},
         "OGRE's reading of the mesh runs past the end of its file at byte 10: it asks for 4 bytes at byte 8" + tail},
        {"LengthWithoutItsId", {{StreamStep::Read, 8}, {StreamStep::Read, 1}, {StreamStep::Read, 4}},
         "OGRE's reading of the mesh runs past the end of its file at byte 10: it asks for 4 bytes at byte 9" + tail},
        {"RecordAfterAHeader", {{StreamStep::Read, 10}, {StreamStep::Read, 2}, {StreamStep::Read, 4}, {StreamStep::Read, 1}},
         "OGRE's reading of the mesh runs past the end of its file at byte 10: it asks for 1 bytes at byte 10" + tail},
        {"IdThenValue", {{StreamStep::Read, 9}, {StreamStep::Read, 2}, {StreamStep::Read, 8}},
         "OGRE's reading of the mesh runs past the end of its file at byte 10: it asks for 8 bytes at byte 10" + tail},
        {"SkipPastTheEnd", {{StreamStep::Read, 4}, {StreamStep::Skip, 7}},
         "OGRE's reading of the mesh skips 7 bytes from byte 4, out of its file of 10 bytes" + tail},
        {"SkipBeforeTheStart", {{StreamStep::Read, 4}, {StreamStep::Skip, -5}},
         "OGRE's reading of the mesh skips -5 bytes from byte 4, out of its file of 10 bytes" + tail},
        {"SeekPastTheEnd", {{StreamStep::Seek, 11}},
         "OGRE's reading of the mesh seeks byte 11, past the end of its file at byte 10" + tail},
    };
    for (const StreamCase& c : cases) {
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        qv::loader::BoundedMediaStream stream("ten", "0123456789", "ten.mesh", "mesh");
        bool refused = false;
        std::string filled;
        try {
            for (const StreamStep& step : c.steps) {
                if (step.kind == StreamStep::Skip) stream.skip(step.count);
                if (step.kind == StreamStep::Seek) stream.seek(std::size_t(step.count));
                if (step.kind == StreamStep::Line) filled += stream.getLine(false);
                if (step.kind != StreamStep::Read) continue;
                std::string value(std::size_t(step.count), '#');
                stream.read(&value[0], value.size());
                filled += value;
            }
        } catch (const Ogre::Exception&) {
            refused = true;
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), dataError("ten.mesh", c.said)) << c.name;
        EXPECT_EQ(refused, !c.said.empty()) << c.name;
        // What the file does not hold is read as zeros, never as what lay there.
        if (!refused) {
            EXPECT_EQ(filled.find('#'), std::string::npos) << c.name;
        }
    }
}

struct SerializedCase {
    const char* name;
    std::string bytes;
    std::string said;  // "" when it loads unsaid
};

// OGRE's serializer reading the case's bytes as `file` through the stream
// (`import`): refused and said as the case says.
template <typename Import>
void expectReadAsSaid(const SerializedCase& c, const std::string& file, const char* kind, Import import) {
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    bool refused = false;
    try {
        import(std::make_shared<qv::loader::BoundedMediaStream>(file, c.bytes, file, kind));
    } catch (const Ogre::Exception&) {
        refused = true;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), dataError(file, c.said)) << c.name;
    EXPECT_EQ(refused, !c.said.empty()) << c.name;
}

// OGRE's serializers through the stream alone, the engine's walk left out.
TEST(BoundedMediaStream, OgresSerializersReadCutFilesThroughIt) {
    qvtest::ensureVisualsEnvironment();
    const std::string box = boundedBoxBytes();
    // The vertex buffer's data: its chunk's header, after the buffer's header, bind index and vertex size.
    std::size_t vertices = box.find(std::string("\x10\x52", 2));
    while (vertices != std::string::npos && box.compare(vertices - 10, 2, std::string("\x00\x52", 2)) != 0)
        vertices = box.find(std::string("\x10\x52", 2), vertices + 1);
    ASSERT_NE(vertices, std::string::npos);
    std::uint32_t dataLength = 0;
    std::memcpy(&dataLength, box.data() + vertices + 2, sizeof dataLength);
    const SerializedCase meshes[] = {
        {"Whole", box, ""},
        // OGRE reads the header there is and stops, keeping what came before.
        {"EndsInsideAHeader", box.substr(0, boundsAt(box) + 3), ""},
        {"EndsAfterAHeader", box.substr(0, boundsAt(box) + 6), ""},
        {"CutInBounds", boxCutInBounds(), boundsCutText("mesh")},
        {"CutInVertices", box.substr(0, vertices + 40),
         "OGRE's reading of the mesh runs past the end of its file at byte " + std::to_string(vertices + 40) +
             ": it asks for " + std::to_string(dataLength - 6) + " bytes at byte " + std::to_string(vertices + 6) +
             "; the mesh is not loaded"},
    };
    for (const SerializedCase& c : meshes) {
        const std::string file = std::string("bounded") + c.name + ".mesh";
        Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(file, "General");
        expectReadAsSaid(c, file, "mesh",
                         [&](const Ogre::DataStreamPtr& stream) { Ogre::MeshSerializer().importMesh(stream, mesh.get()); });
        if (c.said.empty()) {
            EXPECT_EQ(mesh->getNumSubMeshes(), 1u) << c.name;
        }
        Ogre::MeshManager::getSingleton().remove(mesh);
    }

    const std::string skeleton = boundedSkeletonBytes();
    // The first bone's record: its name, handle, then position and orientation.
    const std::size_t boneAt = skeleton.find(std::string("\x00\x20", 2));
    const std::size_t nameEnd = skeleton.find('\n', boneAt);
    const std::string skeletonRefused = "; the skeleton is not loaded";
    const SerializedCase skeletons[] = {
        {"Whole", skeleton, ""},
        // The loops of an animation's tracks and of the file's chunks read a
        // header each at the end, one cut: OGRE stops there.
        {"OneByteOn", skeleton + std::string(1, '\x10'), ""},
        {"CutInBone", skeleton.substr(0, nameEnd + 1 + 2 + 5),
         "OGRE's reading of the skeleton runs past the end of its file at byte " + std::to_string(nameEnd + 8) +
             ": it asks for 12 bytes at byte " + std::to_string(nameEnd + 3) + skeletonRefused},
    };
    for (const SerializedCase& c : skeletons) {
        const std::string file = std::string("bounded") + c.name + ".skeleton";
        Ogre::SkeletonPtr made = Ogre::SkeletonManager::getSingleton().create(file, "General", true);
        expectReadAsSaid(c, file, "skeleton", [&](Ogre::DataStreamPtr stream) {
            Ogre::SkeletonSerializer().importSkeleton(stream, made.get());
        });
        if (c.said.empty()) {
            EXPECT_EQ(made->getNumBones(), 2u) << c.name;
        }
        Ogre::SkeletonManager::getSingleton().remove(made);
    }
}

// The engine's loading of a mesh, the walk switched off: OGRE's own reading
// finds the cut, said, and the mesh is not loaded; a mesh whole loads.
TEST(BoundedMediaStream, MeshesLoadThroughItWhateverTheChecksPass) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    qv::ogre::setOpenedStreamCheck(nullptr);
    boundedFolder().write("boundedLoadedCut.mesh", boxCutInBounds());
    boundedFolder().write("boundedLoadedWhole.mesh", boundedBoxBytes());
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    EXPECT_THROW(Ogre::MeshManager::getSingleton().load("boundedLoadedCut.mesh", "General"), Ogre::Exception);
    EXPECT_NO_THROW(Ogre::MeshManager::getSingleton().load("boundedLoadedWhole.mesh", "General"));
    qv::loader::installMediaStreamCheck();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), dataError("boundedLoadedCut.mesh", boundsCutText("mesh")));
}

}  // namespace
