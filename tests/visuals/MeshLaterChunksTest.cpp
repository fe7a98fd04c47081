// The chunks OGRE reads after a mesh's geometry, by their content: its
// levels of detail, edge lists, poses, vertex animations and extremes. Each
// case is a mesh OGRE's own serializer wrote with one value changed to one
// that reaches an assert of the installed OGRE, a write past a geometry or
// an allocation of what a count claims; the check refuses it with one line
// naming the file, nothing ends the process, and the meshes as written load
// unsaid.
#include "VisualsTestEnvironment.h"

#include <Ogre.h>
#include <OgreLodStrategy.h>
#include <OgreMeshSerializer.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "tests/support/IndexedTestFolder.h"

namespace {

qvtest::IndexedTestFolder& chunksFolder() {
    static qvtest::IndexedTestFolder folder("qv-mesh-chunks-");
    return folder;
}

enum class Probe { Pose, Morph, Levels, Skinned, PoseNormals, MorphNormals };

// A quad of one submesh with its own geometry of positions, with poses, a
// morph, two generated levels of detail and their edge lists, or bone
// assignments to the demo skeleton; the submesh has extremes. The probes
// "with normals" give the vertices, poses and morph normals too.
Ogre::MeshPtr probeMesh(const std::string& name, Probe probe) {
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(name, "General");
    Ogre::SubMesh* sub = mesh->createSubMesh();
    sub->useSharedVertices = false;
    sub->vertexData = new Ogre::VertexData();
    sub->vertexData->vertexCount = 4;
    Ogre::VertexDeclaration* declaration = sub->vertexData->vertexDeclaration;
    const bool withNormals = probe == Probe::PoseNormals || probe == Probe::MorphNormals;
    std::size_t offset = declaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION).getSize();
    if (withNormals) offset += declaration->addElement(0, offset, Ogre::VET_FLOAT3, Ogre::VES_NORMAL).getSize();
    std::vector<unsigned char> vertices(offset * 4, 0);
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int v = 0; v < 4; ++v) {
        std::memcpy(&vertices[v * offset], corners[v], sizeof corners[v]);
    }
    auto buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        offset, 4, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    buffer->writeData(0, vertices.size(), vertices.data());
    sub->vertexData->vertexBufferBinding->setBinding(0, buffer);
    const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    sub->indexData->indexCount = 6;
    sub->indexData->indexBuffer = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
        Ogre::HardwareIndexBuffer::IT_16BIT, 6, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    sub->indexData->indexBuffer->writeData(0, sizeof indices, indices);
    sub->extremityPoints = {{0, 0, 0}, {1, 1, 0}};
    if (probe == Probe::Pose || probe == Probe::PoseNormals) {
        Ogre::Pose* pose = mesh->createPose(1, "Smile");
        if (withNormals)
            pose->addVertex(2, {0, 0.5f, 0}, {0, 0, 1});
        else
            pose->addVertex(2, {0, 0.5f, 0});
        Ogre::Animation* smile = mesh->createAnimation("Smile", 1);
        Ogre::VertexAnimationTrack* track = smile->createVertexTrack(1, sub->vertexData, Ogre::VAT_POSE);
        track->createVertexPoseKeyFrame(0);
        track->createVertexPoseKeyFrame(1)->addPoseReference(0, 1);
    }
    if (probe == Probe::Morph || probe == Probe::MorphNormals) {
        Ogre::Animation* grow = mesh->createAnimation("Grow", 1);
        Ogre::VertexAnimationTrack* track = grow->createVertexTrack(1, sub->vertexData, Ogre::VAT_MORPH);
        for (float time : {0.0f, 1.0f}) {
            // A position, then a normal when there are normals, for each vertex.
            const std::size_t floats = withNormals ? 6 : 3;
            auto positions = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
                floats * 4, 4, Ogre::HardwareBuffer::HBU_STATIC, true);
            std::vector<float> grown(4 * floats, 0);
            for (int v = 0; v < 4; ++v) {
                for (int axis = 0; axis < 3; ++axis) grown[v * floats + axis] = corners[v][axis] * (1 + time);
                if (withNormals) grown[v * floats + 5] = 1;
            }
            positions->writeData(0, grown.size() * sizeof(float), grown.data());
            track->createVertexMorphKeyFrame(time)->setVertexBuffer(positions);
        }
    }
    if (probe == Probe::Levels) {
        // Two generated levels: the first with its own indices, the second
        // sharing them.
        mesh->_setLodInfo(3);
        sub->mLodFaceList.resize(2);
        for (unsigned short level = 1; level < 3; ++level) {
            Ogre::MeshLodUsage usage;
            usage.userValue = 10 * level;
            usage.value = mesh->getLodStrategy()->transformUserValue(usage.userValue);
            usage.edgeData = nullptr;
            mesh->_setLodUsage(level, usage);
            auto* lod = new Ogre::IndexData();
            lod->indexCount = 3;
            lod->indexStart = 0;
            lod->indexBuffer = level == 1 ? sub->indexData->indexBuffer : sub->mLodFaceList[0]->indexBuffer;
            sub->mLodFaceList[level - 1] = lod;
        }
    }
    if (probe == Probe::Skinned) {
        mesh->setSkeletonName("demoCharacter.skeleton");
        for (unsigned v = 0; v < 4; ++v) {
            Ogre::VertexBoneAssignment assignment;
            assignment.vertexIndex = v;
            assignment.boneIndex = 0;
            assignment.weight = 1;
            sub->addBoneAssignment(assignment);
        }
    }
    // OGRE writes the edge lists of every level.
    if (probe == Probe::Levels) mesh->buildEdgeList();
    mesh->_setBounds(Ogre::AxisAlignedBox(0, 0, 0, 1, 1, 0));
    mesh->_setBoundingSphereRadius(1.5f);
    return mesh;
}

std::string writtenBytes(const std::string& name, Probe probe) {
    Ogre::MeshPtr mesh = probeMesh(name, probe);
    Ogre::MeshSerializer().exportMesh(mesh.get(), chunksFolder().path() + "/" + name);
    Ogre::MeshManager::getSingleton().remove(mesh);
    return chunksFolder().read(name);
}

// The pose probe with a second submesh, a copy of the first, and its edge
// list: two edge groups, the first submesh's triangles, then the
// second's.
std::string twoPartsBytes(const std::string& name, Ogre::MeshVersion version) {
    Ogre::MeshPtr mesh = probeMesh(name, Probe::Pose);
    mesh->getSubMesh(0)->clone("copy");
    mesh->buildEdgeList();
    Ogre::MeshSerializer().exportMesh(mesh.get(), chunksFolder().path() + "/" + name, version);
    Ogre::MeshManager::getSingleton().remove(mesh);
    return chunksFolder().read(name);
}

// The bytes with the one run of `from` replaced by `to`.
std::string replaced(std::string bytes, const std::string& from, const std::string& to) {
    const std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.find(from, at + 1), std::string::npos) << "the run is not unique";
    return at == std::string::npos ? bytes : bytes.replace(at, from.size(), to);
}

// Values as OGRE writes them here, little-endian.
template <typename Value>
std::string le(std::initializer_list<Value> values) {
    std::string bytes;
    for (Value value : values) bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    return bytes;
}
std::string u16s(std::initializer_list<std::uint16_t> values) { return le(values); }
std::string u32s(std::initializer_list<std::uint32_t> values) { return le(values); }
std::string chunkHeader(std::uint16_t id, std::uint32_t length) { return u16s({id}) + u32s({length}); }

// An edge list's triangle: index and vertex sets, three vertices, three shared vertices, a normal.
constexpr std::size_t kTriangleBytes = 2 * 4 + 3 * 4 + 3 * 4 + 4 * 4;

// The position element as OGRE writes it: source 0, VET_FLOAT3, VES_POSITION, offset 0, index 0.
const std::string kPositionElement = u16s({0, 2, 1, 0, 0});

struct HostileMesh {
    const char* name;
    std::string bytes;
    std::string report;
};

// Where the edge list of `level` starts: its chunk header, then the level
// and a flag.
std::size_t edgeListAt(const std::string& bytes, std::uint16_t level) {
    const std::string id = u16s({0xB100}), levelBytes = u16s({level});
    for (std::size_t at = bytes.find(id); at != std::string::npos; at = bytes.find(id, at + 1))
        if (bytes.compare(at + 6, 2, levelBytes) == 0 && std::uint8_t(bytes[at + 8]) <= 1) return at;
    ADD_FAILURE() << "no edge list of level " << level;
    return 0;
}

// The bytes with the 32 bits at `at` replaced by `value`.
std::string withU32At(std::string bytes, std::size_t at, std::uint32_t value) {
    return bytes.replace(at, 4, u32s({value}));
}

std::vector<HostileMesh> hostileMeshes() {
    const std::string pose = writtenBytes("chunksPose.mesh", Probe::Pose);
    const std::string morph = writtenBytes("chunksMorph.mesh", Probe::Morph);
    const std::string levels = writtenBytes("chunksLevels.mesh", Probe::Levels);
    const std::string poseNormals = writtenBytes("chunksPoseNormals.mesh", Probe::PoseNormals);
    const std::string morphNormals = writtenBytes("chunksMorphNormals.mesh", Probe::MorphNormals);
    // The second generated level: its value, index count and start, then the level whose indices it shares.
    const std::string secondLevel = chunkHeader(0x8120, 22) + le<float>({20}) + u32s({3, 0});
    const std::string poseReference = chunkHeader(0xD113, 12);
    // The level's first edge list given once more after it.
    const std::size_t firstList = edgeListAt(levels, 0), secondList = edgeListAt(levels, 1);
    const std::string listTwice =
        std::string(levels).insert(secondList, levels.substr(firstList, secondList - firstList));
    // The 1.30 form's edge list: its level, manual flag and counts, then
    // its triangles (index set, vertex set, ...), then its groups (chunk
    // header, vertex set, edge count, then edges naming their triangles).
    const std::string parts = twoPartsBytes("chunksParts.mesh", Ogre::MESH_VERSION_1_0);
    const std::size_t triangles = edgeListAt(parts, 0) + 6 + 2 + 1 + 4 + 4;
    const std::size_t firstEdge = triangles + 4 * kTriangleBytes + 6 + 4 + 4;
    return {
        {"xLen", replaced(pose, chunkHeader(0xE000, 32), chunkHeader(0xE000, 36)),
         "the extremes of submesh 0 are a chunk of 36 bytes, which holds no whole points of three numbers"},
        {"lSlf", replaced(levels, secondLevel + u32s({1}), secondLevel + u32s({2})),
         "level of detail 2 of submesh 0 shares the indices of level 2, which is not a generated level before it"},
        {"lZro", replaced(levels, secondLevel + u32s({1}), secondLevel + u32s({0})),
         "level of detail 2 of submesh 0 shares the indices of level 0, which is not a generated level before it"},
        {"lLat", replaced(levels, secondLevel + u32s({1}), secondLevel + u32s({3})),
         "level of detail 2 of submesh 0 shares the indices of level 3, which is not a generated level before it"},
        // OGRE makes room for the triangles an edge list claims before it reads them.
        {"eTri", replaced(levels, chunkHeader(0xB100, 163) + u16s({1}) + std::string(2, '\0') + u32s({1}),
                          chunkHeader(0xB100, 163) + u16s({1}) + std::string(2, '\0') + u32s({0x7FFFFFFF})),
         "an edge list claims 2147483647 triangles and 1 edge groups, 103079215078 bytes, more than the 308 "
         "bytes left of its chunk"},
        {"lCnt", replaced(levels, u32s({0xFFFFFFFF}) + std::string(1, '\0') + u32s({6}),
                          u32s({0xFFFFFFFF}) + std::string(1, '\0') + u32s({0x7FFFFFFF})),
         "level of detail 1 of submesh 0 claims 2147483647 indices, 4294967294 bytes, more than the 34 "
         "bytes left of its chunk"},
        // A track's target is submesh 7 of 1; 0, the shared geometry, of none.
        {"tTgt", replaced(pose, chunkHeader(0xD110, 42) + u16s({2, 1}), chunkHeader(0xD110, 42) + u16s({2, 7})),
         "animation 'Smile' moves the vertices of submesh 6, but the mesh has 1 submeshes"},
        {"tShr", replaced(pose, chunkHeader(0xD110, 42) + u16s({2, 1}), chunkHeader(0xD110, 42) + u16s({2, 0})),
         "animation 'Smile' moves the vertices of the shared geometry, which the mesh does not have"},
        // Past poses and morphs with normals, the walk still reads what follows.
        {"xNrm", replaced(morphNormals, chunkHeader(0xE000, 32), chunkHeader(0xE000, 36)),
         "the extremes of submesh 0 are a chunk of 36 bytes, which holds no whole points of three numbers"},
        {"pNrm", replaced(poseNormals, poseReference + u16s({0}), poseReference + u16s({5})),
         "animation 'Smile' refers to pose 5, but the mesh has 1 poses"},
        {"pRef", replaced(pose, poseReference + u16s({0}), poseReference + u16s({5})),
         "animation 'Smile' refers to pose 5, but the mesh has 1 poses"},
        {"pPos", replaced(pose, kPositionElement, u16s({0, 2, 7, 0, 0})),
         "animation 'Smile' moves the vertices of submesh 0, which have no position"},
        {"mPos", replaced(morph, kPositionElement, u16s({0, 2, 7, 0, 0})),
         "animation 'Grow' moves the vertices of submesh 0, which have no position"},
        {"pVtx", replaced(pose, chunkHeader(0xC111, 22) + u32s({2}), chunkHeader(0xC111, 22) + u32s({100000})),
         "animation 'Smile' moves vertex 100000 of submesh 0 by pose 'Smile', but it has 4 vertices"},
        // OGRE gives the level the second list and loses the first.
        {"eTwc", listTwice, "the edge list of level of detail 0 is given twice"},
        // OGRE writes the list of a level past its levels beyond them, and loses it.
        {"eLvl", std::string(levels).replace(edgeListAt(levels, 2) + 6, 2, u16s({256})),
         "an edge list is of level of detail 256, of the 3 levels of detail of the mesh"},
        // OGRE checks a vertex size against the sizes of the elements, not
        // their offsets: it poses the vertices past the end of the buffer.
        {"vOff", replaced(pose, kPositionElement, u16s({0, 2, 1, 3072, 0})),
         "a vertex element of submesh 0 ends at byte 3084 of a vertex, past the end of the 12-byte vertices of its "
         "buffer"},
        // OGRE counts the triangles of each vertex set in the edge group of
        // that number, unchecked; triangles that do not come set by set it
        // moves, renumbering those the edges name, unchecked.
        {"eSet", withU32At(parts, triangles + 4, 5),
         "triangle 0 of an edge list is of vertex set 5, of the 2 edge groups of the list"},
        {"eSrt", withU32At(withU32At(parts, triangles + 4, 1), firstEdge, 1000),
         "edge 0 of edge group 0 of an edge list names triangle 1000, of the 4 triangles of the list"},
    };
}

// Each case in a process of its own: OGRE's assert ends the process.
TEST(MeshLaterChunks, HostileChunksEndNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qvtest::ensureVisualsEnvironment();
    const std::size_t count = hostileMeshes().size();
    for (std::size_t at = 0; at < count; ++at) {
        EXPECT_EXIT(
            {
                qv::loader::installMediaStreamCheck();
                const HostileMesh c = hostileMeshes()[at];
                const std::string file = "chunks" + std::string(c.name) + ".mesh";
                chunksFolder().write(file, c.bytes);
                try {
                    Ogre::MeshManager::getSingleton().load(file, "General");
                    qvtest::showAndPlay(file);
                } catch (const Ogre::Exception&) {
                    // refused
                }
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << hostileMeshes()[at].name;
    }
}

}  // namespace

TEST(MeshLaterChunks, EachIsSaidInOneLineNamingTheFile) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    for (const HostileMesh& c : hostileMeshes()) {
        const std::string file = "chunks" + std::string(c.name) + ".mesh";
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        Ogre::DataStreamPtr stream(
            new Ogre::MemoryDataStream(file, const_cast<char*>(c.bytes.data()), c.bytes.size()));
        EXPECT_THROW(qv::loader::checkOpenedMedia(file, stream), Ogre::Exception) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Data error in " + file + ": " + c.report + "; the mesh is not loaded\n")
            << c.name;
    }
}

// The meshes as OGRE's serializer writes them, with generated levels, edge
// lists, poses, morphs, extremes and bone assignments, load unsaid, unchanged
// and play.
TEST(MeshLaterChunks, WrittenMeshesLoadUnsaidAndPlay) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    std::vector<std::pair<std::string, std::string>> meshes;
    for (Probe probe :
         {Probe::Pose, Probe::Morph, Probe::Levels, Probe::Skinned, Probe::PoseNormals, Probe::MorphNormals})
        meshes.emplace_back("chunksHonest" + std::to_string(int(probe)) + ".mesh",
                            writtenBytes("chunksHonestSource.mesh", probe));
    meshes.emplace_back("chunksHonestParts.mesh", twoPartsBytes("chunksHonestSource.mesh", Ogre::MESH_VERSION_LATEST));
    meshes.emplace_back("chunksHonestParts130.mesh", twoPartsBytes("chunksHonestSource.mesh", Ogre::MESH_VERSION_1_0));
    for (const auto& [file, bytes] : meshes) {
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(file, const_cast<char*>(bytes.data()), bytes.size()));
        EXPECT_NO_THROW(qv::loader::checkOpenedMedia(file, stream)) << file;
        EXPECT_EQ(stream->getAsString(), bytes) << file;
        chunksFolder().write(file, bytes);
        EXPECT_NO_THROW(qvtest::showAndPlay(file)) << file;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << file;
    }
}
