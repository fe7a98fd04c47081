// Meshes one byte or one record away from honest ones that OGRE would take
// and then crash or abort on, or lose without a word: a manual level of
// detail naming a mesh the game lacks, the mesh itself or a mesh with levels
// of its own; a bone assignment past the skeleton's bones; skinned vertices
// without positions; a skeleton the game lacks; a file cut inside a record,
// which the check must read as OGRE does to count what OGRE counts, in each
// version's form; a record OGRE would make twice, losing the first;
// skinned, posed or morphed positions of two floats, which OGRE moves as
// three; blend elements no bone assignment (or none to a vertex the
// geometry has) fills; a base key frame OGRE cannot take. Each is said in
// one line naming the file; the mesh is refused or keeps what can be drawn;
// nothing ends the process. The files are written by OGRE's own
// serializer (by hand for the oldest versions, which it no longer writes),
// then changed.
#include "VisualsTestEnvironment.h"

#include <Ogre.h>
#include <OgreDistanceLodStrategy.h>
#include <OgreLodStrategy.h>
#include <OgreMeshSerializer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "Quivrance/Resource/Camera/CameraManager.h"
#include "tests/support/IndexedTestFolder.h"
#include "tools/DemoMedia/DemoBoxMesh.h"
#include "tools/MeshWriters/FeatureMedia.h"

namespace meshreading {

qvtest::IndexedTestFolder& folder() {
    static qvtest::IndexedTestFolder scratch("qv-mesh-reading-");
    return scratch;
}

std::string exported(const Ogre::MeshPtr& mesh, const std::string& name,
                     Ogre::MeshVersion version = Ogre::MESH_VERSION_LATEST) {
    Ogre::MeshSerializer().exportMesh(mesh.get(), folder().path() + "/" + name, version);
    Ogre::MeshManager::getSingleton().remove(mesh);
    return folder().read(name);
}

std::string demoBytes() {
    return Ogre::ResourceGroupManager::getSingleton().openResource("demoCharacter.mesh", "General")->getAsString();
}

// The demo character with one manual level of detail more, naming `level`.
std::string demoWithManualLevel(const std::string& level) {
    folder().write("readingLevelSource.mesh", demoBytes());
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().load("readingLevelSource.mesh", "General");
    mesh->_setLodInfo(2);
    Ogre::MeshLodUsage usage;
    usage.userValue = 50;
    usage.value = mesh->getLodStrategy()->transformUserValue(usage.userValue);
    usage.manualName = level;
    usage.edgeData = nullptr;
    mesh->_setLodUsage(1, usage);
    return exported(mesh, "readingLevelWritten.mesh");
}

// A generated level of detail drawing the submesh's first triangle, by
// distance (the older writers' only way).
void addGeneratedLevel(Ogre::Mesh& mesh, Ogre::SubMesh& sub) {
    mesh.setLodStrategy(Ogre::DistanceLodBoxStrategy::getSingletonPtr());
    mesh._setLodInfo(2);
    Ogre::MeshLodUsage usage;
    usage.userValue = 50;
    usage.value = mesh.getLodStrategy()->transformUserValue(usage.userValue);
    usage.edgeData = nullptr;
    mesh._setLodUsage(1, usage);
    auto* level = new Ogre::IndexData();
    level->indexCount = 3;
    level->indexBuffer = sub.indexData->indexBuffer;
    sub.mLodFaceList.assign(1, level);
}

// A face of one submesh of eight vertices with six poses, each moving
// three vertices, and the animation "Speak" whose one track refers to each
// pose in turn, the last at 1 s. The poses are named "pose0" to "pose5" and
// the vertices are the submesh's own, or, as exporters write faces, the
// poses have no names and the vertices are shared. It may have a generated
// level of detail.
enum class FaceForm { Named, Shared };

std::string writeFace(FaceForm form, Ogre::MeshVersion version = Ogre::MESH_VERSION_LATEST, bool withLevel = false) {
    const bool shared = form == FaceForm::Shared;
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual("readingFaceSource.mesh", "General");
    Ogre::SubMesh* sub = mesh->createSubMesh();
    Ogre::VertexData* data = new Ogre::VertexData();
    if (shared)
        mesh->sharedVertexData = data;
    else
        sub->vertexData = data;
    sub->useSharedVertices = shared;
    data->vertexCount = 8;
    data->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    std::vector<float> positions;
    for (int v = 0; v < 8; ++v) positions.insert(positions.end(), {float(v % 4), float(v / 4), 0});
    auto& buffers = Ogre::HardwareBufferManager::getSingleton();
    auto vertices = buffers.createVertexBuffer(12, 8, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    vertices->writeData(0, positions.size() * sizeof(float), positions.data());
    data->vertexBufferBinding->setBinding(0, vertices);
    const std::uint16_t indices[12] = {0, 1, 5, 0, 5, 4, 2, 3, 7, 2, 7, 6};
    sub->indexData->indexCount = 12;
    sub->indexData->indexBuffer = buffers.createIndexBuffer(Ogre::HardwareIndexBuffer::IT_16BIT, 12,
                                                            Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    sub->indexData->indexBuffer->writeData(0, sizeof indices, indices);
    const unsigned short target = shared ? 0 : 1;
    Ogre::Animation* speak = mesh->createAnimation("Speak", 1.2f);
    Ogre::VertexAnimationTrack* track = speak->createVertexTrack(target, data, Ogre::VAT_POSE);
    for (unsigned short p = 0; p < 6; ++p) {
        Ogre::Pose* pose = mesh->createPose(target, shared ? "" : "pose" + std::to_string(p));
        for (unsigned v = 0; v < 3; ++v) pose->addVertex((p + v) % 8, {0, 0.1f * float(v + 1), 0});
        track->createVertexPoseKeyFrame(0.2f * p)->addPoseReference(p, 1);
    }
    if (withLevel) addGeneratedLevel(*mesh, *sub);
    mesh->_setBounds(Ogre::AxisAlignedBox(0, 0, 0, 3, 1, 0));
    mesh->_setBoundingSphereRadius(3.2f);
    return exported(mesh, "readingFaceWritten.mesh", version);
}

const std::string& faceBytes(FaceForm form) {
    static const std::string named = writeFace(FaceForm::Named);
    static const std::string shared = writeFace(FaceForm::Shared);
    return form == FaceForm::Named ? named : shared;
}

// Shared geometry beside the morphed quad, which no submesh draws and no
// animation moves: its positions in a buffer, or without one.
enum class SharedBeside { None, Bound, Unbound };

// A quad whose positions and normals share one buffer, morphed by the
// animation "Grow" between two key frames, given normals or not (as a
// writer of positions alone gives them); with a generated level of detail
// drawing its first triangle; with shared geometry beside it.
std::string writeMorph(bool framesWithNormals, Ogre::MeshVersion version = Ogre::MESH_VERSION_LATEST,
                       bool withLevel = false, SharedBeside shared = SharedBeside::None) {
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual("readingMorphSource.mesh", "General");
    Ogre::SubMesh* sub = mesh->createSubMesh();
    sub->useSharedVertices = false;
    sub->vertexData = new Ogre::VertexData();
    Ogre::VertexData* data = sub->vertexData;
    data->vertexCount = 4;
    data->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    data->vertexDeclaration->addElement(0, 12, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
    auto& buffers = Ogre::HardwareBufferManager::getSingleton();
    auto vertexBuffer = [&](bool normals, float scale) {
        std::vector<float> values;
        for (int v = 0; v < 4; ++v) {
            values.insert(values.end(), {scale * float(v % 2), scale * float(v / 2), 0});
            if (normals) values.insert(values.end(), {0, 0, 1});
        }
        auto buffer = buffers.createVertexBuffer(normals ? 24 : 12, 4, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
        buffer->writeData(0, values.size() * sizeof(float), values.data());
        return buffer;
    };
    data->vertexBufferBinding->setBinding(0, vertexBuffer(true, 1));
    const std::uint16_t indices[6] = {0, 1, 3, 0, 3, 2};
    sub->indexData->indexCount = 6;
    sub->indexData->indexBuffer = buffers.createIndexBuffer(Ogre::HardwareIndexBuffer::IT_16BIT, 6,
                                                            Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    sub->indexData->indexBuffer->writeData(0, sizeof indices, indices);
    Ogre::VertexAnimationTrack* track =
        mesh->createAnimation("Grow", 1)->createVertexTrack(1, data, Ogre::VAT_MORPH);
    track->createVertexMorphKeyFrame(0)->setVertexBuffer(vertexBuffer(framesWithNormals, 1));
    track->createVertexMorphKeyFrame(1)->setVertexBuffer(vertexBuffer(framesWithNormals, 2));
    if (withLevel) addGeneratedLevel(*mesh, *sub);
    if (shared != SharedBeside::None) {
        mesh->sharedVertexData = new Ogre::VertexData();
        mesh->sharedVertexData->vertexCount = 4;
        mesh->sharedVertexData->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
        mesh->sharedVertexData->vertexDeclaration->addElement(0, 12, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
        if (shared == SharedBeside::Bound)
            mesh->sharedVertexData->vertexBufferBinding->setBinding(0, vertexBuffer(true, 1));
    }
    mesh->_setBounds(Ogre::AxisAlignedBox(0, 0, 0, 2, 2, 0));
    mesh->_setBoundingSphereRadius(2.9f);
    return exported(mesh, "readingMorphWritten.mesh", version);
}

// The demo level's box, as the demo's media tool writes it.
const std::string& demoBoxBytes() {
    static const std::string bytes = [] {
        qv::tools::writeDemoBoxMesh(folder().path(), "readingBoxWritten.mesh", "Demo/Stone");
        return folder().read("readingBoxWritten.mesh");
    }();
    return bytes;
}

// Values as OGRE writes them here, little-endian.
std::string u16Bytes(std::initializer_list<std::uint16_t> values) {
    std::string bytes;
    for (std::uint16_t value : values) bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    return bytes;
}
std::string u32Bytes(std::uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

// The bytes with the one run of `from` replaced by `to`.
std::string withReplaced(std::string bytes, const std::string& from, const std::string& to) {
    const std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.find(from, at + 1), std::string::npos) << "the run is not unique";
    return at == std::string::npos ? bytes : bytes.replace(at, from.size(), to);
}

// Where the chunk of pose `pose` of the face starts.
std::size_t poseChunkAt(FaceForm form, int pose) {
    const std::string& bytes = faceBytes(form);
    std::size_t at = bytes.find(u16Bytes({0xC000}));  // the poses, then the first pose
    while (at != std::string::npos && bytes.compare(at + 6, 2, u16Bytes({0xC100})) != 0)
        at = bytes.find(u16Bytes({0xC000}), at + 1);
    for (int found = -1; found < pose && at != std::string::npos;) {
        at = bytes.find(u16Bytes({0xC100}), at + 1);
        ++found;
    }
    EXPECT_NE(at, std::string::npos);
    return at;
}

// The face with `count` bytes cut out from `offset` bytes into the header of the chunk of pose `pose`.
std::string faceCutInPose(FaceForm form, int pose, std::size_t offset, std::size_t count) {
    return std::string(faceBytes(form)).erase(poseChunkAt(form, pose) + offset, count);
}

// The demo character's first bone assignment (vertex 0) given another bone.
std::string demoWithBone(std::uint16_t bone) {
    const std::string assignment = u16Bytes({0x4100}) + u32Bytes(16) + u32Bytes(0);
    return withReplaced(demoBytes(), assignment + u16Bytes({0}), assignment + u16Bytes({bone}));
}

// The demo character without its bone assignments (the chunks of submesh
// 0's), its mesh chunk's length the rest of the file, as written.
std::string demoWithoutBoneAssignments() {
    std::string bytes = demoBytes();
    const std::string chunk = u16Bytes({0x4100}) + u32Bytes(16);
    std::size_t removed = 0;
    for (std::size_t at = bytes.find(chunk); at != std::string::npos; at = bytes.find(chunk, at), ++removed)
        bytes.erase(at, 16);
    EXPECT_GT(removed, 0u);
    const std::size_t meshAt = bytes.find('\n') + 1;
    return bytes.replace(meshAt + 2, 4, u32Bytes(std::uint32_t(bytes.size() - meshAt)));
}

// The mesh of `bytes` loaded by OGRE as "reading<name>Source.mesh",
// changed and written again by OGRE's serializer.
template <typename Change>
std::string changedByOgre(const std::string& bytes, const std::string& name, Change change) {
    const std::string source = "reading" + name + "Source.mesh";
    folder().write(source, bytes);
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().load(source, "General");
    change(*mesh);
    return exported(mesh, "reading" + name + "Written.mesh");
}

// A skeleton file of a header and nothing else: no bones.
std::string bonelessSkeletonBytes() { return u16Bytes({0x1000}) + "[Serializer_v1.80]\n"; }

// The demo box without its submesh, naming the skeleton
// "readingBoneless.skeleton": no vertex is assigned to a bone, so only the
// skeleton itself can be wrong.
const std::string& bareMeshOnBonelessSkeleton() {
    static const std::string bytes = [] {
        const std::string skeleton = "readingBoneless.skeleton";
        // Made here so that OGRE does not look for its file as the mesh names it.
        Ogre::SkeletonPtr made = Ogre::SkeletonManager::getSingleton().create(skeleton, "General", true);
        std::string written = changedByOgre(demoBoxBytes(), "Bare", [&skeleton](Ogre::Mesh& mesh) {
            while (mesh.getNumSubMeshes() > 0) mesh.destroySubMesh(0);
            mesh.setSkeletonName(skeleton);
        });
        Ogre::SkeletonManager::getSingleton().remove(made);
        return written;
    }();
    return bytes;
}

// Each geometry of the mesh laid out anew in one buffer: of its position
// and normal, the one that is not `flat` (when it has one) as three floats
// at byte 0, then `flat` as two floats (x and y); nothing else.
std::string reLaid(const std::string& bytes, const std::string& name,
                   Ogre::VertexElementSemantic flat = Ogre::VES_POSITION) {
    return changedByOgre(bytes, name, [flat](Ogre::Mesh& mesh) {
        const Ogre::VertexElementSemantic whole = flat == Ogre::VES_POSITION ? Ogre::VES_NORMAL : Ogre::VES_POSITION;
        std::vector<Ogre::VertexData*> geometries = {mesh.sharedVertexData};
        for (Ogre::SubMesh* sub : mesh.getSubMeshes())
            if (!sub->useSharedVertices) geometries.push_back(sub->vertexData);
        for (Ogre::VertexData* data : geometries) {
            if (!data) continue;
            auto valuesOf = [data](Ogre::VertexElementSemantic semantic, std::size_t count) {
                std::vector<float> values;
                const Ogre::VertexElement* element = data->vertexDeclaration->findElementBySemantic(semantic);
                if (!element) return values;
                const auto& buffer = data->vertexBufferBinding->getBuffer(element->getSource());
                for (std::size_t v = 0; v < data->vertexCount; ++v) {
                    float value[3];
                    buffer->readData(v * buffer->getVertexSize() + element->getOffset(), count * sizeof(float), value);
                    values.insert(values.end(), value, value + count);
                }
                return values;
            };
            const std::vector<float> wholes = valuesOf(whole, 3);
            const std::vector<float> flats = valuesOf(flat, 2);
            const std::size_t wholeFloats = wholes.empty() ? 0 : 3;
            std::vector<float> vertices;
            for (std::size_t v = 0; v < data->vertexCount; ++v) {
                vertices.insert(vertices.end(), wholes.begin() + long(v * wholeFloats),
                                wholes.begin() + long((v + 1) * wholeFloats));
                vertices.insert(vertices.end(), flats.begin() + long(2 * v), flats.begin() + long(2 * v + 2));
            }
            data->vertexDeclaration->removeAllElements();
            data->vertexBufferBinding->unsetAllBindings();
            if (wholeFloats) data->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, whole);
            data->vertexDeclaration->addElement(0, wholeFloats * 4, Ogre::VET_FLOAT2, flat);
            auto buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
                (wholeFloats + 2) * 4, data->vertexCount, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
            buffer->writeData(0, vertices.size() * sizeof(float), vertices.data());
            data->vertexBufferBinding->setBinding(0, buffer);
        }
    });
}

// The demo character's geometry given blend indices and weights of its
// own (vertex i by bone i % 2), its bone assignments taken away; with
// `pastVertices`, one assignment left to a vertex far past its own.
std::string demoBlendedWithoutAssignments(bool pastVertices = false) {
    return changedByOgre(demoBytes(), pastVertices ? "BlendedPast" : "BlendedSkin", [pastVertices](Ogre::Mesh& mesh) {
        Ogre::SubMesh* sub = mesh.getSubMesh(0);
        sub->clearBoneAssignments();
        Ogre::VertexData* data = sub->vertexData;
        if (pastVertices) sub->addBoneAssignment({1u << 24, 0, 1});
        if (data->vertexDeclaration->findElementBySemantic(Ogre::VES_BLEND_INDICES)) return;
        const unsigned short source = data->vertexBufferBinding->getNextIndex();
        data->vertexDeclaration->addElement(source, 0, Ogre::VET_UBYTE4, Ogre::VES_BLEND_INDICES);
        data->vertexDeclaration->addElement(source, 4, Ogre::VET_FLOAT1, Ogre::VES_BLEND_WEIGHTS);
        std::vector<std::uint32_t> blends;
        for (std::size_t v = 0; v < data->vertexCount; ++v) {
            const float one = 1;
            std::uint32_t weight = 0;
            std::memcpy(&weight, &one, sizeof weight);
            blends.insert(blends.end(), {std::uint32_t(v % 2), weight});
        }
        auto buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
            8, data->vertexCount, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
        buffer->writeData(0, blends.size() * sizeof(std::uint32_t), blends.data());
        data->vertexBufferBinding->setBinding(source, buffer);
    });
}

// The demo character's declaration given blend indices and weights in a
// buffer it does not bind, its bone assignments kept.
std::string demoBlendedInNoBuffer() {
    return changedByOgre(demoBytes(), "BlendedNowhere", [](Ogre::Mesh& mesh) {
        Ogre::VertexData* data = mesh.getSubMesh(0)->vertexData;
        const unsigned short source = data->vertexBufferBinding->getNextIndex();
        data->vertexDeclaration->addElement(source, 0, Ogre::VET_UBYTE4, Ogre::VES_BLEND_INDICES);
        data->vertexDeclaration->addElement(source, 4, Ogre::VET_FLOAT1, Ogre::VES_BLEND_WEIGHTS);
    });
}

// The demo character's vertices given blend indices and weights beside
// their positions and normals, in their buffer (vertex i by bone 0), its
// bone assignments kept.
std::string demoBlendedBesidePositions() {
    return changedByOgre(demoBytes(), "BlendedBeside", [](Ogre::Mesh& mesh) {
        Ogre::VertexData* data = mesh.getSubMesh(0)->vertexData;
        const auto narrow = data->vertexBufferBinding->getBuffer(0);
        std::vector<char> bytes(narrow->getSizeInBytes());
        narrow->readData(0, bytes.size(), bytes.data());
        std::vector<char> wide(data->vertexCount * 32, 0);
        for (std::size_t v = 0; v < data->vertexCount; ++v) {
            std::memcpy(&wide[v * 32], &bytes[v * narrow->getVertexSize()], 24);
            const float one = 1;
            std::memcpy(&wide[v * 32 + 28], &one, sizeof one);
        }
        data->vertexDeclaration->addElement(0, 24, Ogre::VET_UBYTE4, Ogre::VES_BLEND_INDICES);
        data->vertexDeclaration->addElement(0, 28, Ogre::VET_FLOAT1, Ogre::VES_BLEND_WEIGHTS);
        auto buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
            32, data->vertexCount, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
        buffer->writeData(0, wide.size(), wide.data());
        data->vertexBufferBinding->setBinding(0, buffer);
    });
}

// The demo character given blend indices and weights in a buffer of their
// own, its bone assignments kept, the weights' element (a float at byte 4)
// given the semantic 2052, which OGRE's type of semantics cannot hold.
std::string demoBlendedBesideOddSemantic() {
    std::string bytes = changedByOgre(demoBytes(), "BlendedOdd", [](Ogre::Mesh& mesh) {
        Ogre::VertexData* data = mesh.getSubMesh(0)->vertexData;
        const unsigned short source = data->vertexBufferBinding->getNextIndex();
        data->vertexDeclaration->addElement(source, 0, Ogre::VET_UBYTE4, Ogre::VES_BLEND_INDICES);
        data->vertexDeclaration->addElement(source, 4, Ogre::VET_FLOAT1, Ogre::VES_BLEND_WEIGHTS);
        auto buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
            8, data->vertexCount, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
        std::vector<char> zeros(buffer->getSizeInBytes(), 0);
        buffer->writeData(0, zeros.size(), zeros.data());
        data->vertexBufferBinding->setBinding(source, buffer);
    });
    // The weights' type, semantic, offset and index after their source.
    return withReplaced(bytes, u16Bytes({Ogre::VET_FLOAT1, Ogre::VES_BLEND_WEIGHTS, 4, 0}),
                        u16Bytes({Ogre::VET_FLOAT1, 2052, 4, 0}));
}

// Where the demo character's blend weights (the weight 1, without blend
// indices) are laid: beside its positions in their buffer (positions at
// byte 0, the weight at byte 12), or first in a buffer of their own.
enum class Weights { BesidePositions, OwnBuffer };

// The demo character's vertices given blend weights without blend indices,
// laid as `weights` says, their normals in a buffer of their own; its bone
// assignments (one a vertex) kept.
std::string demoWeighted(Weights weights) {
    const bool beside = weights == Weights::BesidePositions;
    return changedByOgre(demoBytes(), beside ? "WeightedBeside" : "WeightedAlone", [beside](Ogre::Mesh& mesh) {
        Ogre::VertexData* data = mesh.getSubMesh(0)->vertexData;
        std::vector<float> both(data->vertexCount * 6);
        data->vertexBufferBinding->getBuffer(0)->readData(0, both.size() * sizeof(float), both.data());
        std::vector<float> positions, normals, ones(data->vertexCount, 1.0f);
        for (std::size_t v = 0; v < data->vertexCount; ++v) {
            positions.insert(positions.end(), &both[v * 6], &both[v * 6 + 3]);
            if (beside) positions.push_back(1.0f);
            normals.insert(normals.end(), &both[v * 6 + 3], &both[v * 6 + 6]);
        }
        Ogre::VertexDeclaration* declaration = data->vertexDeclaration;
        declaration->removeAllElements();
        data->vertexBufferBinding->unsetAllBindings();
        auto bind = [data](unsigned short source, const std::vector<float>& values) {
            const std::size_t size = values.size() / data->vertexCount * sizeof(float);
            auto buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
                size, data->vertexCount, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
            buffer->writeData(0, values.size() * sizeof(float), values.data());
            data->vertexBufferBinding->setBinding(source, buffer);
        };
        if (beside) {
            declaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
            declaration->addElement(0, 12, Ogre::VET_FLOAT1, Ogre::VES_BLEND_WEIGHTS);
            declaration->addElement(1, 0, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
            bind(0, positions);
            bind(1, normals);
            return;
        }
        declaration->addElement(0, 0, Ogre::VET_FLOAT1, Ogre::VES_BLEND_WEIGHTS);
        declaration->addElement(1, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
        declaration->addElement(2, 0, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
        bind(0, ones);
        bind(1, positions);
        bind(2, normals);
    });
}

// The named face whose animation "Speak" takes its base key frame from
// the animation `base` at 0.4 s. The animation "Rest" may be there: a pose
// track of the face without key frames, or a key frame of a second
// submesh alone (a copy of the first).
enum class Rest { None, Empty, Elsewhere };

std::string faceWithBase(const std::string& name, const std::string& base, Rest rest, float time = 0.4f) {
    return changedByOgre(faceBytes(FaceForm::Named), name, [&](Ogre::Mesh& mesh) {
        mesh.getAnimation("Speak")->setUseBaseKeyFrame(true, time, base);
        Ogre::SubMesh* face = mesh.getSubMesh(0);
        if (rest == Rest::Empty)
            mesh.createAnimation("Rest", 1)->createVertexTrack(1, face->vertexData, Ogre::VAT_POSE);
        if (rest != Rest::Elsewhere) return;
        Ogre::SubMesh* copy = mesh.createSubMesh();
        copy->useSharedVertices = false;
        copy->vertexData = face->vertexData->clone();
        copy->indexData = face->indexData->clone();
        copy->setMaterialName(face->getMaterialName());
        mesh.createAnimation("Rest", 1)->createVertexTrack(2, copy->vertexData, Ogre::VAT_POSE)->createVertexPoseKeyFrame(0);
    });
}

// The named face whose animation "Speak" has its one track typed `type`.
std::string faceTrackTyped(std::uint16_t type) {
    const std::string& bytes = faceBytes(FaceForm::Named);
    const std::size_t at = bytes.find(u16Bytes({0xD110}));
    EXPECT_EQ(bytes.compare(at + 6, 4, u16Bytes({2, 1})), 0) << "a pose track of submesh 0";
    return std::string(bytes).replace(at + 6, 2, u16Bytes({type}));
}

// The named face given the animation "Rest" of one track of the face, typed
// `type`, without key frames.
std::string faceWithEmptyTrackTyped(std::uint16_t type) {
    std::string bytes = changedByOgre(faceBytes(FaceForm::Named), "Typed", [](Ogre::Mesh& mesh) {
        mesh.createAnimation("Rest", 1)->createVertexTrack(1, mesh.getSubMesh(0)->vertexData, Ogre::VAT_POSE);
    });
    const std::size_t at = bytes.find("Rest\n") + 5 + 4;
    EXPECT_EQ(bytes.compare(at, 10, u16Bytes({0xD110}) + u32Bytes(10) + u16Bytes({2, 1})), 0);
    return bytes.replace(at + 6, 2, u16Bytes({type}));
}

// The face whose one animation, "Rest", holds an empty track of type 0 on
// the face's geometry: the shared geometry, or submesh 0's own.
std::string faceWithOnlyEmptyTrackUntyped(FaceForm form) {
    const std::uint16_t target = form == FaceForm::Shared ? 0 : 1;
    std::string bytes = changedByOgre(faceBytes(form), "Untyped", [target](Ogre::Mesh& mesh) {
        mesh.removeAllAnimations();
        mesh.createAnimation("Rest", 1)->createVertexTrack(target, mesh.getVertexDataByTrackHandle(target),
                                                           Ogre::VAT_POSE);
    });
    const std::size_t at = bytes.find("Rest\n") + 5 + 4;
    EXPECT_EQ(bytes.compare(at, 10, u16Bytes({0xD110}) + u32Bytes(10) + u16Bytes({2, target})), 0);
    return bytes.replace(at + 6, 2, u16Bytes({0}));
}

// The named face given its edge list, the edge count of the list's last
// group raised by `more`: the edges claimed run past the edge lists' chunk
// into the poses after it, its length kept.
std::string faceEdgesRunningOn(std::uint32_t more) {
    std::string bytes = changedByOgre(faceBytes(FaceForm::Named), "Edged", [](Ogre::Mesh& mesh) { mesh.buildEdgeList(); });
    const std::size_t group = bytes.rfind(u16Bytes({0xB110}));
    std::uint32_t edges = 0;
    std::memcpy(&edges, bytes.data() + group + 6 + 12, sizeof edges);
    EXPECT_EQ(bytes.compare(group + 6, 8, u32Bytes(0) + u32Bytes(0)), 0) << "vertex set 0 from triangle 0";
    return bytes.replace(group + 6 + 12, 4, u32Bytes(edges + more));
}

// The same face whose first edge names triangle 99 as its first.
std::string faceEdgeNamingTriangle99() {
    std::string bytes = faceEdgesRunningOn(0);
    // After the group's header, vertex set, triangle range and edge count.
    return bytes.replace(bytes.rfind(u16Bytes({0xB110})) + 6 + 16, 4, u32Bytes(99));
}

// The named face with its generated level of detail, the index count of
// the level's own buffer raised by `more`: the indices claimed run past the
// levels' chunk into the bounds after it, its length kept.
std::string faceLevelRunningOn(std::uint32_t more) {
    std::string bytes = writeFace(FaceForm::Named, Ogre::MESH_VERSION_LATEST, true);
    // The level's header, its value, then the index count, start and buffer of submesh 0.
    const std::size_t level = bytes.find(u16Bytes({0x8120}));
    const std::size_t count = level + 6 + 4 + 12 + 1;
    EXPECT_EQ(bytes.compare(level + 6 + 4 + 8, 4, u32Bytes(0xFFFFFFFF)), 0) << "a buffer of its own";
    std::uint32_t indices = 0;
    std::memcpy(&indices, bytes.data() + count, sizeof indices);
    return bytes.replace(count, 4, u32Bytes(indices + more));
}

// The face's shared geometry, its chunk given once more after it: it
// follows the mesh chunk's header and flag.
std::string faceWithGeometryTwice() {
    const std::string& bytes = faceBytes(FaceForm::Shared);
    const std::size_t at = bytes.find('\n') + 1 + 6 + 1;
    EXPECT_EQ(bytes.compare(at, 2, u16Bytes({0x5000})), 0);
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + at + 2, sizeof length);
    return std::string(bytes).insert(at + length, bytes.substr(at, length));
}

// A quad of the oldest form (1.20 and 1.10 as `version` says), which
// OGRE 1.12 reads but no longer writes: a submesh's own geometry of bare
// positions, then normals and texture coordinates of `dimensions` in
// chunks of their own, and the morph animation "Grow" of submesh
// `target` - 1, whose key frames give positions alone.
std::string oldestQuad(const std::string& version, std::uint16_t dimensions = 2, std::uint16_t target = 1) {
    auto floats = [](std::initializer_list<float> values) {
        std::string bytes;
        for (float value : values) bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
        return bytes;
    };
    auto chunk = [](std::uint16_t id, const std::string& body) {
        return u16Bytes({id}) + u32Bytes(std::uint32_t(6 + body.size())) + body;
    };
    const std::string corners = floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    std::string coordinates;
    for (int v = 0; v < 4; ++v)
        for (std::uint16_t d = 0; d < dimensions; ++d) coordinates += floats({float((v >> d) & 1)});
    const std::string geometry =
        chunk(0x5000, u32Bytes(4) + corners + chunk(0x5100, floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1})) +
                          chunk(0x5300, u16Bytes({dimensions}) + coordinates));
    const std::string subMesh =
        chunk(0x4000, "BaseWhite\n" + std::string(1, '\0') + u32Bytes(6) + std::string(1, '\0') +
                          u16Bytes({0, 1, 2, 0, 2, 3}) + geometry);
    const std::string bounds = chunk(0x9000, floats({0, 0, 0, 2, 2, 0, 2.9f}));
    std::string track = u16Bytes({1, target});
    for (float time : {0.0f, 1.0f})
        track += chunk(0xD111, floats({time}) + floats({0, 0, 0, 1 + time, 0, 0, 1 + time, 1 + time, 0, 0, 1 + time, 0}));
    const std::string animations = chunk(0xD000, chunk(0xD100, "Grow\n" + floats({1}) + chunk(0xD110, track)));
    return u16Bytes({0x1000}) + version + "\n" + chunk(0x3000, std::string(1, '\0') + subMesh + bounds + animations);
}

// The named face of an older writer whose first pose reference names pose 6, past its six.
std::string facePose6(Ogre::MeshVersion version) {
    const std::string reference = u16Bytes({0xD113}) + u32Bytes(12);
    return withReplaced(writeFace(FaceForm::Named, version), reference + u16Bytes({0}), reference + u16Bytes({6}));
}

enum class Outcome { Refused, Kept };

struct ReadingCase {
    const char* name;  // the file is "reading<name>.mesh"
    std::string bytes;
    Outcome outcome;
    std::string report;  // the line said, without "Data error in <file>: "
    // Another mesh (or skeleton) the case's mesh names, written beside it.
    const char* otherName = nullptr;
    std::string otherBytes;
    std::string before;  // lines said before it, of the other mesh
};

std::string fileOf(const ReadingCase& c) { return "reading" + std::string(c.name) + ".mesh"; }

std::string said(const std::string& file, const std::string& text) { return "Data error in " + file + ": " + text + "\n"; }

std::vector<ReadingCase> readingCases() {
    const std::string box = demoBoxBytes();
    const std::string full = "; the level is drawn in full detail";
    const std::string unanimated = "; the mesh is not animated";
    const std::string refused = "; the mesh is not loaded";
    const std::string missing = "; the file is 28 bytes short of the end of its mesh chunk, bytes are missing";
    std::vector<ReadingCase> cases = {
        {"LodMissing", demoWithManualLevel("readingLost_lod1.mesh"), Outcome::Kept,
         "level of detail 1 names the mesh 'readingLost_lod1.mesh', which is not in the game's data" + full},
        {"LodSelf", demoWithManualLevel("readingLodSelf.mesh"), Outcome::Kept,
         "level of detail 1 names the mesh itself" + full},
        {"LodChain", demoWithManualLevel("readingChainB.mesh"), Outcome::Kept,
         "level of detail 1 names the mesh 'readingChainB.mesh', which has levels of detail of its own" + full,
         "readingChainB.mesh", demoWithManualLevel("demoCharacter.mesh")},
        // Each of the two names the other: the second is judged first, as
        // the first loads it.
        {"LodCycle", demoWithManualLevel("readingCycleB.mesh"), Outcome::Kept,
         "level of detail 1 names the mesh 'readingCycleB.mesh', which has levels of detail of its own" + full,
         "readingCycleB.mesh", demoWithManualLevel("readingLodCycle.mesh"),
         said("readingCycleB.mesh", "level of detail 1 names the mesh 'readingLodCycle.mesh', which has levels of "
                                    "detail of its own" + full)},
        {"Bone65535", demoWithBone(65535), Outcome::Kept,
         "a bone assignment of submesh 0 names bone 65535, but the skeleton 'demoCharacter.skeleton' has 2 bones" +
             unanimated},
        {"Bone32768", demoWithBone(32768), Outcome::Kept,
         "a bone assignment of submesh 0 names bone 32768, but the skeleton 'demoCharacter.skeleton' has 2 bones" +
             unanimated},
        {"Bone2", demoWithBone(2), Outcome::Kept,
         "a bone assignment of submesh 0 names bone 2, but the skeleton 'demoCharacter.skeleton' has 2 bones" +
             unanimated},
        // OGRE blends the submesh's vertices by nothing and throws at the first frame.
        {"Unassigned", demoWithoutBoneAssignments(), Outcome::Kept,
         "submesh 0 has no bone assignment, though the mesh names the skeleton 'demoCharacter.skeleton'" +
             unanimated},
        {"NoSkeleton", withReplaced(demoBytes(), "demoCharacter.skeleton", "readingNowhere.skeleton"), Outcome::Kept,
         "the mesh names the skeleton 'readingNowhere.skeleton', which is not in the game's data" + unanimated},
        // OGRE throws for a skeleton without bones as it makes an entity.
        {"BonelessSkeleton", bareMeshOnBonelessSkeleton(), Outcome::Kept,
         "the mesh names the skeleton 'readingBoneless.skeleton', which cannot be loaded" + unanimated,
         "readingBoneless.skeleton", bonelessSkeletonBytes(),
         said("readingBoneless.skeleton", "the skeleton has no bones; the skeleton is not loaded")},
        // The position element (source 0, VET_FLOAT3, VES_POSITION) given the semantic of texture coordinates.
        {"SkinNoPos", withReplaced(demoBytes(), u16Bytes({0, 2, 1, 0, 0}), u16Bytes({0, 2, 7, 0, 0})),
         Outcome::Refused,
         "the mesh is skinned by the skeleton 'demoCharacter.skeleton', but the vertices of submesh 0 have no "
         "position" + refused},
        // The position element of index 8: OGRE skins by the position of index 0, which there is not.
        {"SkinPos8", withReplaced(demoBytes(), u16Bytes({0, 2, 1, 0, 0}), u16Bytes({0, 2, 1, 0, 8})),
         Outcome::Refused,
         "the mesh is skinned by the skeleton 'demoCharacter.skeleton', but the vertices of submesh 0 have no "
         "position" + refused},
        // The position element given index 1: OGRE looks positions up by index 0.
        {"SkinPosIndex", withReplaced(demoBytes(), u16Bytes({0, 2, 1, 0, 0}), u16Bytes({0, 2, 1, 0, 1})),
         Outcome::Refused,
         "the mesh is skinned by the skeleton 'demoCharacter.skeleton', but the vertices of submesh 0 have no "
         "position" + refused},
        {"Box995", box.substr(0, 995), Outcome::Refused,
         "the file ends at byte 995, inside the mesh's bounds" + refused},
        {"Box1000", box.substr(0, 1000), Outcome::Refused,
         "the file ends at byte 1000, inside the mesh's bounds" + refused},
        {"Box1003", box.substr(0, 1003), Outcome::Refused,
         "the file ends at byte 1003, inside the mesh's bounds" + refused},
        // OGRE stops at the cut and reads the rest as chunk headers, the
        // last of them cut by the file's end.
        {"FaceCut0", faceCutInPose(FaceForm::Named, 4, 0, 28), Outcome::Kept,
         "the mesh is read up to byte 592, where a chunk 0xCD00 stands that has no place there; the 298 bytes "
         "from there on are left out" + missing},
        {"FaceCut2", faceCutInPose(FaceForm::Named, 4, 2, 28), Outcome::Refused,
         "the file ends at byte 890, inside pose 4" + refused},
        // OGRE stops at the cut, before the fifth pose and the animation:
        // what it leaves out is said.
        {"ShareCut0", faceCutInPose(FaceForm::Shared, 4, 0, 28), Outcome::Kept,
         "the mesh is read up to byte 572, where a chunk 0x0000 stands that has no place there; the 288 bytes "
         "from there on are left out" + missing},
        // The fifth pose's name runs to the file's end as OGRE reads it: a
        // NUL hides each newline from OGRE.
        {"ShareCut2", faceCutInPose(FaceForm::Shared, 4, 2, 28), Outcome::Refused,
         "the file ends at byte 860, inside pose 4" + refused},
        // The animation's length and tracks cut out: OGRE crashes playing an animation of no track.
        // OGRE asserts as it morphs positions that share their buffer with more than normals given by every key frame.
        {"MorphNoNormals", writeMorph(false), Outcome::Refused,
         "animation 'Grow' moves the vertices of submesh 0, whose positions share their buffer with other values "
         "and whose key frames are not all given normals: OGRE morphs positions only in a buffer of their own, or "
         "with their normals alone" + refused},
        // The forms of older writers, whose poses and animations OGRE reads as well.
        {"FaceOlderPose6", facePose6(Ogre::MESH_VERSION_1_8), Outcome::Refused,
         "animation 'Speak' refers to pose 6, but the mesh has 6 poses" + refused},
        {"FaceOldestPose6", facePose6(Ogre::MESH_VERSION_1_7), Outcome::Refused,
         "animation 'Speak' refers to pose 6, but the mesh has 6 poses" + refused},
        {"Face140Pose6", facePose6(Ogre::MESH_VERSION_1_4), Outcome::Refused,
         "animation 'Speak' refers to pose 6, but the mesh has 6 poses" + refused},
        // The oldest writers give morph key frames no normals.
        {"MorphOldest", writeMorph(true, Ogre::MESH_VERSION_1_7), Outcome::Refused,
         "animation 'Grow' moves the vertices of submesh 0, whose positions share their buffer with other values "
         "and whose key frames are not all given normals: OGRE morphs positions only in a buffer of their own, or "
         "with their normals alone" + refused},
        {"NoTrack", std::string(faceBytes(FaceForm::Shared)).erase(faceBytes(FaceForm::Shared).find("Speak\n") + 6, 28),
         Outcome::Refused, "animation 'Speak' has no track" + refused},
        // In a frame no animation moved the shared geometry, OGRE puts its
        // positions back from their buffer into a copy it never made: it
        // crashes, or throws from the frame when there is no buffer.
        {"MorphBesideShared", writeMorph(true, Ogre::MESH_VERSION_LATEST, false, SharedBeside::Bound),
         Outcome::Refused,
         "animation 'Grow' moves the vertices of submesh 0, but no animation moves the shared geometry: OGRE plays "
         "the vertex animations of a mesh with shared geometry only if one of them moves it" + refused},
        {"MorphBesideUnbound", writeMorph(true, Ogre::MESH_VERSION_LATEST, false, SharedBeside::Unbound),
         Outcome::Refused,
         "animation 'Grow' moves the vertices of submesh 0, but no animation moves the shared geometry: OGRE plays "
         "the vertex animations of a mesh with shared geometry only if one of them moves it" + refused},
        // OGRE takes an element's type and semantic and a submesh's
        // operation into its types of them unchecked, and reads them so:
        // type 99 as of no size, and the semantic 2052 where the engine
        // looks beside the blend indices.
        {"ElementType99", withReplaced(demoBytes(), u16Bytes({0, 2, 4, 12, 0}), u16Bytes({0, 99, 4, 12, 0})),
         Outcome::Refused,
         "a vertex element of submesh 0 is of type 99, none of OGRE's vertex element types (0 to 34)" + refused},
        {"Semantic2052", demoBlendedBesideOddSemantic(), Outcome::Refused,
         "a vertex element of submesh 0 has the semantic 2052, none of OGRE's vertex element semantics (1 to 9)" +
             refused},
        {"Operation200",
         withReplaced(demoBytes(), u16Bytes({0x4010}) + u32Bytes(8) + u16Bytes({4}),
                      u16Bytes({0x4010}) + u32Bytes(8) + u16Bytes({200})),
         Outcome::Refused, "submesh 0 draws by operation type 200, none of OGRE's (1 to 38, 66 to 69)" + refused},
        // OGRE makes the shared geometry anew and loses the first.
        {"GeometryTwice", faceWithGeometryTwice(), Outcome::Refused, "the shared geometry is given twice" + refused},
        // The forms before 1.41: their poses and animations, after the
        // levels of detail of 1.40 (no strategy) and the geometry of 1.20
        // and 1.10 (bare positions, then a chunk for each other value).
        {"Face130Pose6", facePose6(Ogre::MESH_VERSION_1_0), Outcome::Refused,
         "animation 'Speak' refers to pose 6, but the mesh has 6 poses" + refused},
        {"Morph130", writeMorph(true, Ogre::MESH_VERSION_1_0), Outcome::Refused,
         "animation 'Grow' moves the vertices of submesh 0, whose positions share their buffer with other values "
         "and whose key frames are not all given normals: OGRE morphs positions only in a buffer of their own, or "
         "with their normals alone" + refused},
        {"MorphLevel140", writeMorph(true, Ogre::MESH_VERSION_1_4, true), Outcome::Refused,
         "animation 'Grow' moves the vertices of submesh 0, whose positions share their buffer with other values "
         "and whose key frames are not all given normals: OGRE morphs positions only in a buffer of their own, or "
         "with their normals alone" + refused},
        {"Oldest120Target", oldestQuad("[MeshSerializer_v1.20]", 2, 7), Outcome::Refused,
         "animation 'Grow' moves the vertices of submesh 6, but the mesh has 1 submeshes" + refused},
        {"Oldest110Target", oldestQuad("[MeshSerializer_v1.10]", 2, 7), Outcome::Refused,
         "animation 'Grow' moves the vertices of submesh 6, but the mesh has 1 submeshes" + refused},
        // OGRE skins, poses and morphs three floats a position, writing
        // past the vertices of two; it blends geometry without bone
        // assignments by a table they fill, empty.
        {"SkinFloat2", reLaid(demoBytes(), "SkinFloat2"), Outcome::Kept,
         "the positions of submesh 0 are two floats a vertex, but OGRE skins positions of three floats" + unanimated},
        {"PoseFloat2", reLaid(faceBytes(FaceForm::Named), "PoseFloat2"), Outcome::Kept,
         "animation 'Speak' moves the positions of submesh 0, which are two floats a vertex, but OGRE moves "
         "positions of three floats; the animation is left out"},
        {"MorphFloat2", reLaid(writeMorph(true), "MorphFloat2"), Outcome::Kept,
         "animation 'Grow' moves the positions of submesh 0, which are two floats a vertex, but OGRE moves "
         "positions of three floats; the animation is left out"},
        {"SkinNormal2", reLaid(demoBytes(), "SkinNormal2", Ogre::VES_NORMAL), Outcome::Kept,
         "the normals of submesh 0 are two floats a vertex, but OGRE skins normals of three floats" + unanimated},
        // A morph writes positions and normals of three floats each into a vertex of five.
        {"MorphNormal2", reLaid(writeMorph(true), "MorphNormal2", Ogre::VES_NORMAL), Outcome::Kept,
         "animation 'Grow' morphs the normals of submesh 0 beside their positions, which are two floats a vertex, "
         "but OGRE morphs normals of three floats; the animation is left out"},
        {"BlendedUnassigned", demoBlendedWithoutAssignments(), Outcome::Kept,
         "submesh 0 has no bone assignment, though the mesh names the skeleton 'demoCharacter.skeleton'" +
             unanimated},
        // OGRE compiles the assignments of vertices the geometry has alone:
        // it blends the file's blend indices by a table none fills.
        {"BlendedPastVertices", demoBlendedWithoutAssignments(true), Outcome::Kept,
         "no bone assignment of submesh 0 names one of its 32 vertices (the first names vertex 16777216), though "
         "the mesh names the skeleton 'demoCharacter.skeleton'" + unanimated},
        // OGRE unbinds the buffer of the blend indices as it makes its own
        // from the bone assignments: the positions go with it.
        // OGRE unbinds the blend indices' buffer too: none bound, it throws out of the entity's making.
        {"BlendedNowhere", demoBlendedInNoBuffer(), Outcome::Kept,
         "the blend indices of submesh 0 lie in buffer 1, which holds nothing, where OGRE puts blend indices of its "
         "own from the bone assignments" + unanimated},
        {"BlendedBeside", demoBlendedBesidePositions(), Outcome::Kept,
         "the blend indices of submesh 0 share their buffer with its positions, which OGRE unbinds as it makes "
         "blend indices of its own from the bone assignments" + unanimated},
        // OGRE looks the base key frame up as the animation first plays:
        // an animation it lacks throws, a track without key frames asserts.
        {"BaseMissing", faceWithBase("BaseMissing", "Nowhere", Rest::None), Outcome::Kept,
         "animation 'Speak' base key frame: the mesh has no animation 'Nowhere'; the base key frame is left out"},
        {"BaseElsewhere", faceWithBase("BaseElsewhere", "Rest", Rest::Elsewhere), Outcome::Kept,
         "animation 'Speak' base key frame: animation 'Rest' has no track of submesh 0; the base key frame is "
         "left out"},
        {"BaseEmpty", faceWithBase("BaseEmpty", "Rest", Rest::Empty), Outcome::Kept,
         "animation 'Speak' base key frame: animation 'Rest' has no key frame of submesh 0; the base key frame is "
         "left out"},
        // Interpolated at no number, every influence of the poses becomes none.
        {"BaseTimeNaN", faceWithBase("BaseTimeNaN", "", Rest::None, std::numeric_limits<float>::quiet_NaN()),
         Outcome::Kept,
         "animation 'Speak' base key frame time: nan is not within -1e+15 to 1e+15; the base key frame is left out"},
        // OGRE reads a record on by its counts, past its chunk into the
        // chunks after it, whose bytes it takes for edges or indices.
        {"EdgesRunningOn", faceEdgesRunningOn(2), Outcome::Refused,
         "an edge group claims 12 edges, 300 bytes, more than the 250 bytes left of its chunk" + refused},
        {"EdgeTriangle99", faceEdgeNamingTriangle99(), Outcome::Refused,
         "edge 0 of edge group 0 of an edge list names triangle 99, of the 4 triangles of the list" + refused},
        {"LevelRunningOn", faceLevelRunningOn(4), Outcome::Refused,
         "level of detail 1 of submesh 0 claims 16 indices, 32 bytes, more than the 24 bytes left of its chunk" +
             refused},
        // OGRE takes a track's type into its own type of three values
        // unchecked, and makes a key frame of the track's type only (it
        // throws out of the reading at another). It plays a track of type 0
        // (none) on a copy of the geometry it makes for the other types
        // alone (an assert), and puts the shared geometry's positions back
        // into that copy in a frame that plays no animation (a crash).
        {"TrackType0", faceWithOnlyEmptyTrackUntyped(FaceForm::Named), Outcome::Refused,
         "animation 'Rest' moves the vertices of submesh 0 by a track of type 0: OGRE moves vertices by morph (1) or "
         "pose (2) tracks only" + refused},
        {"TrackType0Shared", faceWithOnlyEmptyTrackUntyped(FaceForm::Shared), Outcome::Refused,
         "animation 'Rest' moves the vertices of the shared geometry by a track of type 0: OGRE moves vertices by "
         "morph (1) or pose (2) tracks only" + refused},
        {"TrackType7", faceWithEmptyTrackTyped(7), Outcome::Refused,
         "animation 'Rest' moves the vertices of submesh 0 by a track of type 7: OGRE moves vertices by morph (1) or "
         "pose (2) tracks only" + refused},
        {"TrackType3", faceWithEmptyTrackTyped(3), Outcome::Refused,
         "animation 'Rest' moves the vertices of submesh 0 by a track of type 3: OGRE moves vertices by morph (1) or "
         "pose (2) tracks only" + refused},
        {"TrackMorphPosing", faceTrackTyped(1), Outcome::Refused,
         "animation 'Speak' moves the vertices of submesh 0 by a morph track holding a pose key frame: OGRE gives a "
         "track key frames of its own type only" + refused},
        // OGRE moves a geometry by one type of track: it throws out of the
        // entity's making at two.
        {"TrackTypesMixed", faceWithEmptyTrackTyped(1), Outcome::Refused,
         "animation 'Speak' moves the vertices of submesh 0 by a pose track, where animation 'Rest' moves them by a "
         "morph track: OGRE moves a geometry by one type of track only" + refused},
        // OGRE throws halfway through the geometry.
        {"Oldest120Coordinates", oldestQuad("[MeshSerializer_v1.20]", 5), Outcome::Refused,
         "the texture coordinates of submesh 0 have 5 dimensions, not 1 to 4" + refused},
    };
    return cases;
}

void writeCase(const ReadingCase& c) {
    if (c.otherName) folder().write(c.otherName, c.otherBytes);
    folder().write(fileOf(c), c.bytes);
}

// Each case in a process of its own: OGRE's crash or assert ends it. A
// refused mesh's load throws; a kept one shows and plays without a throw.
TEST(MeshReading, NothingEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qvtest::ensureVisualsEnvironment();
    const std::size_t count = readingCases().size();
    for (std::size_t at = 0; at < count; ++at) {
        EXPECT_EXIT(
            {
                qv::loader::installMediaStreamCheck();
                const ReadingCase c = readingCases()[at];
                writeCase(c);
                try {
                    Ogre::MeshManager::getSingleton().load(fileOf(c), "General");
                } catch (const Ogre::Exception&) {
                    std::_Exit(c.outcome == Outcome::Refused ? 0 : 2);
                }
                try {
                    qvtest::showAndPlay(fileOf(c));
                } catch (const Ogre::Exception& e) {
                    std::fprintf(stderr, "%s\n", e.what());
                    std::_Exit(3);
                }
                std::_Exit(c.outcome == Outcome::Kept ? 0 : 4);
            },
            ::testing::ExitedWithCode(0), "")
            << readingCases()[at].name;
    }
}

// Every cut of 28 bytes from within the shared face's poses and animation,
// and every end of the box and of that face: refused, or shown and played.
// The cut of the moment is said before it is tried.
void tryEveryCut() {
    qv::loader::installMediaStreamCheck();
    std::vector<std::pair<std::string, std::string>> cuts;
    const std::string& face = faceBytes(FaceForm::Shared);
    for (std::size_t from = poseChunkAt(FaceForm::Shared, 0); from + 28 <= face.size(); ++from)
        cuts.emplace_back("28 bytes of the face at " + std::to_string(from), std::string(face).erase(from, 28));
    for (std::size_t size = 0; size < face.size(); ++size)
        cuts.emplace_back("the face at " + std::to_string(size), face.substr(0, size));
    for (std::size_t size = 0; size < demoBoxBytes().size(); ++size)
        cuts.emplace_back("the box at " + std::to_string(size), demoBoxBytes().substr(0, size));
    int index = 0;
    for (const auto& [what, bytes] : cuts) {
        std::fprintf(stderr, "%s\n", what.c_str());
        const std::string file = "readingCut" + std::to_string(index++) + ".mesh";
        folder().write(file, bytes);
        try {
            Ogre::MeshManager::getSingleton().load(file, "General");
        } catch (const Ogre::Exception&) {
            continue;  // refused
        }
        qvtest::showAndPlay(file);
        Ogre::MeshManager::getSingleton().remove(file, "General");
    }
}

// All in one process: OGRE's crash or assert ends it.
TEST(MeshReading, EveryCutIsRefusedOrPlays) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qvtest::ensureVisualsEnvironment();
    EXPECT_EXIT(
        {
            tryEveryCut();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MeshReading, EachIsSaidInOneLineNamingTheFile) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    for (const ReadingCase& c : readingCases()) {
        writeCase(c);
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        bool loaded = true;
        try {
            Ogre::MeshManager::getSingleton().load(fileOf(c), "General");
        } catch (const Ogre::Exception&) {
            loaded = false;
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.before + said(fileOf(c), c.report))
            << c.name;
        EXPECT_EQ(loaded, c.outcome == Outcome::Kept) << c.name;
    }
}

// What OGRE could not animate is gone from the loaded mesh, said above:
// the skeleton, the vertex animation, the base key frame; the rest stays.
TEST(MeshReading, WhatOgreCannotAnimateIsLeftOutOfTheMesh) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    using Holds = bool (*)(const Ogre::Mesh&);
    const Holds unskinned = [](const Ogre::Mesh& mesh) { return !mesh.hasSkeleton() && mesh.getNumSubMeshes() == 1; };
    const Holds unbased = [](const Ogre::Mesh& mesh) {
        return mesh.hasAnimation("Speak") && !mesh.getAnimation("Speak")->getUseBaseKeyFrame();
    };
    const std::map<std::string, Holds> leftOut = {
        {"SkinFloat2", unskinned},
        {"BlendedUnassigned", unskinned},
        {"BlendedPastVertices", unskinned},
        {"BlendedNowhere", unskinned},
        {"BlendedBeside", unskinned},
        {"PoseFloat2", [](const Ogre::Mesh& mesh) { return !mesh.hasAnimation("Speak") && mesh.getPoseList().size() == 6; }},
        {"MorphFloat2", [](const Ogre::Mesh& mesh) { return mesh.getNumAnimations() == 0 && mesh.getNumSubMeshes() == 1; }},
        {"SkinNormal2", unskinned},
        {"MorphNormal2", [](const Ogre::Mesh& mesh) { return mesh.getNumAnimations() == 0; }},
        {"BaseMissing", unbased},
        {"BaseEmpty", unbased},
        {"BaseElsewhere", unbased},
    };
    std::size_t checked = 0;
    for (const ReadingCase& c : readingCases()) {
        const auto holds = leftOut.find(c.name);
        if (holds == leftOut.end()) continue;
        writeCase(c);
        testing::internal::CaptureStderr();
        Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().load(fileOf(c), "General");
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(holds->second(*mesh)) << c.name;
        ++checked;
    }
    EXPECT_EQ(checked, leftOut.size());
}

// Blend weights a skinned mesh gives without blend indices (as OGRE's own
// serializer writes them), beside the positions in their buffer or in a
// buffer of their own: OGRE makes blend indices and weights of its own from
// the bone assignments, and, making an entity, unbound the buffer of the
// file's weights, which it found first (the positions with them: "No
// buffer is bound to that index."). The mesh is made, unsaid, and skinned by
// its bone assignments: its vertices move as its skeleton plays.
TEST(MeshReading, BlendWeightsWithoutIndicesGiveWayToTheBoneAssignments) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    Ogre::SceneManager* scene = qvtest::scene();
    for (Weights weights : {Weights::BesidePositions, Weights::OwnBuffer}) {
        const std::string file =
            std::string("reading") + (weights == Weights::BesidePositions ? "WeightedBeside" : "WeightedAlone") + ".mesh";
        folder().write(file, demoWeighted(weights));
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().load(file, "General");
        Ogre::Entity* entity = nullptr;
        EXPECT_NO_THROW(entity = scene->createEntity(file)) << file;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << file;
        ASSERT_TRUE(entity) << file;
        ASSERT_TRUE(entity->hasSkeleton()) << file;
        Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
        node->attachObject(entity);
        entity->addSoftwareAnimationRequest(false);
        Ogre::AnimationState* state = entity->getAllAnimationStates()->getAnimationStates().begin()->second;
        state->setEnabled(true);
        state->addTime(state->getLength() / 2);
        entity->_updateAnimation();
        // The blended positions against the mesh's own.
        const Ogre::VertexData* rest = mesh->getSubMesh(0)->vertexData;
        const Ogre::VertexData* blended = entity->getSubEntity(0)->_getSkelAnimVertexData();
        ASSERT_TRUE(blended) << file;
        auto positionsOf = [](const Ogre::VertexData* data) {
            const Ogre::VertexElement* position = data->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION);
            const auto& buffer = data->vertexBufferBinding->getBuffer(position->getSource());
            std::vector<float> positions;
            for (std::size_t v = 0; v < data->vertexCount; ++v) {
                float xyz[3];
                buffer->readData(v * buffer->getVertexSize() + position->getOffset(), sizeof xyz, xyz);
                positions.insert(positions.end(), xyz, xyz + 3);
            }
            return positions;
        };
        const std::vector<float> before = positionsOf(rest), after = positionsOf(blended);
        ASSERT_EQ(before.size(), after.size()) << file;
        std::size_t moved = 0;
        for (std::size_t at = 0; at < before.size(); at += 3)
            if (std::abs(before[at] - after[at]) + std::abs(before[at + 1] - after[at + 1]) +
                    std::abs(before[at + 2] - after[at + 2]) > 1e-3f)
                ++moved;
        EXPECT_GT(moved, 0u) << file;
        entity->removeSoftwareAnimationRequest(false);
        node->detachAllObjects();
        scene->destroyEntity(entity);
        scene->destroySceneNode(node);
    }
}

// Meshes as OGRE's serializer and the demo's tools write them, with poses,
// shared vertices and a manual level of detail of a mesh the game has, load
// unsaid, keep their level and play.
// A quad whose positions and normals share one buffer and whose pose
// "Smile" moves two vertices and gives their normals (as exporters write
// faces), with the pose animation "Speak".
std::string writeFaceWithPoseNormals() {
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual("readingNormalFaceSource.mesh", "General");
    Ogre::SubMesh* sub = mesh->createSubMesh();
    sub->useSharedVertices = false;
    sub->vertexData = new Ogre::VertexData();
    sub->vertexData->vertexCount = 4;
    sub->vertexData->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    sub->vertexData->vertexDeclaration->addElement(0, 12, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
    const float vertices[24] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1};
    auto& buffers = Ogre::HardwareBufferManager::getSingleton();
    auto buffer = buffers.createVertexBuffer(24, 4, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    buffer->writeData(0, sizeof vertices, vertices);
    sub->vertexData->vertexBufferBinding->setBinding(0, buffer);
    const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    sub->indexData->indexCount = 6;
    sub->indexData->indexBuffer = buffers.createIndexBuffer(Ogre::HardwareIndexBuffer::IT_16BIT, 6,
                                                            Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    sub->indexData->indexBuffer->writeData(0, sizeof indices, indices);
    Ogre::Pose* smile = mesh->createPose(1, "Smile");
    smile->addVertex(2, {0, 0.2f, 0}, {0, 0.6f, 0.8f});
    smile->addVertex(3, {0, 0.2f, 0}, {0, 0.6f, 0.8f});
    Ogre::VertexAnimationTrack* track =
        mesh->createAnimation("Speak", 1)->createVertexTrack(1, sub->vertexData, Ogre::VAT_POSE);
    track->createVertexPoseKeyFrame(0);
    track->createVertexPoseKeyFrame(1)->addPoseReference(0, 1);
    mesh->_setBounds(Ogre::AxisAlignedBox(0, 0, 0, 1, 1.2f, 0));
    mesh->_setBoundingSphereRadius(1.6f);
    return exported(mesh, "readingNormalFaceWritten.mesh");
}

// OGRE 1.12 animating such poses in software locks the positions twice in a
// frame where no pose moves them (none playing) and throws out of the frame,
// which ended the game: the poses keep their offsets and give no normals,
// unsaid, and the face is drawn at rest, playing and stopped.
TEST(MeshReading, AFaceWhosePosesGiveNormalsIsDrawnWhetherOrNotItsPosesPlay) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    folder().write("readingNormalFace.mesh", writeFaceWithPoseNormals());
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().load("readingNormalFace.mesh", "General");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(mesh->getPoseList().size(), 1u);
    EXPECT_EQ(mesh->getPoseList()[0]->getVertexOffsets().size(), 2u);
    Ogre::SceneManager* scene = qvtest::scene();
    Ogre::Entity* entity = scene->createEntity("readingNormalFace", "readingNormalFace.mesh");
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
    node->attachObject(entity);
    Ogre::AnimationState* speak = entity->getAnimationState("Speak");
    for (bool playing : {false, true, false}) {
        speak->setEnabled(playing);
        speak->addTime(0.4f);
        EXPECT_NO_THROW(entity->_updateAnimation()) << (playing ? "playing" : "at rest");
        EXPECT_NO_THROW(qvtest::renderFrame()) << (playing ? "playing" : "at rest");
    }
    node->detachAllObjects();
    scene->destroyEntity(entity);
    scene->destroySceneNode(node);
}

TEST(MeshReading, HonestMeshesLoadUnsaidAndPlay) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    const std::pair<const char*, std::string> meshes[] = {
        {"readingHonestBox.mesh", demoBoxBytes()},
        // Positions of two floats move nothing unless animated.
        {"readingHonestFlatBox.mesh", reLaid(demoBoxBytes(), "FlatBox")},
        {"readingHonestNamed.mesh", faceBytes(FaceForm::Named)},
        {"readingHonestShared.mesh", faceBytes(FaceForm::Shared)},
        {"readingHonestLevel.mesh", demoWithManualLevel("demoCharacter.mesh")},
        {"readingHonestMorph.mesh", writeMorph(true)},
        {"readingHonestOlderMorph.mesh", writeMorph(true, Ogre::MESH_VERSION_1_8)},
        {"readingHonestOlderFace.mesh", writeFace(FaceForm::Named, Ogre::MESH_VERSION_1_8)},
        {"readingHonestOldestFace.mesh", writeFace(FaceForm::Shared, Ogre::MESH_VERSION_1_7)},
        {"readingHonest140Face.mesh", writeFace(FaceForm::Named, Ogre::MESH_VERSION_1_4)},
        {"readingHonest130Face.mesh", writeFace(FaceForm::Shared, Ogre::MESH_VERSION_1_0)},
        {"readingHonest140Level.mesh", writeFace(FaceForm::Named, Ogre::MESH_VERSION_1_4, true)},
        {"readingHonest130Level.mesh", writeFace(FaceForm::Shared, Ogre::MESH_VERSION_1_0, true)},
        {"readingHonest18Level.mesh", writeMorph(true, Ogre::MESH_VERSION_1_8, true)},
        {"readingHonest120Quad.mesh", oldestQuad("[MeshSerializer_v1.20]")},
        {"readingHonest110Quad.mesh", oldestQuad("[MeshSerializer_v1.10]", 3)},
    };
    for (const auto& [file, bytes] : meshes) {
        folder().write(file, bytes);
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().load(file, "General");
        EXPECT_NO_THROW(qvtest::showAndPlay(file)) << file;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << file;
        const bool posed = mesh->getNumAnimations() > 0 && mesh->getAnimation(0)->getName() == "Speak";
        EXPECT_EQ(mesh->getPoseList().size(), posed ? 6u : 0u) << file;
        const bool levelled = std::string(file).find("Level.mesh") != std::string::npos;
        EXPECT_EQ(mesh->getNumLodLevels(), levelled ? 2u : 1u) << file;
    }
    Ogre::MeshPtr level = Ogre::MeshManager::getSingleton().getByName("readingHonestLevel.mesh", "General");
    ASSERT_EQ(level->getNumLodLevels(), 2u);
    EXPECT_EQ(level->getLodLevel(1).manualName, "demoCharacter.mesh");
    EXPECT_TRUE(level->getLodLevel(1).manualMesh);
    EXPECT_TRUE(level->hasSkeleton());
}

// The project's writers' forms (the media fuzz target's seeds: poses,
// morphs, base key frames, blend elements, manual levels with skeletons of
// their own, generated levels, shared geometry, linked skeletons), in each
// version and byte order they are written in, load unsaid and play.
// The writers' forms, written once into the folder (OGRE's names are one
// pool: the writers cannot make a mesh the game has loaded).
const std::vector<qv::tools::MediaSet>& featureMedia() {
    static const std::vector<qv::tools::MediaSet> sets = [] {
        qvtest::IndexedTestFolder& media = folder();
        std::vector<qv::tools::MediaSet> written = qv::tools::writeFeatureMedia(media.path());
        media.reindex();
        return written;
    }();
    return sets;
}

// OGRE builds the edge lists of an oldest form's mesh (for shadows of
// stencils, which the game does not draw) as an entity of it casting
// shadows animates, or as an entity of a mesh it is a manual level of is
// made, reading the vertices by indices it takes unchecked. In a process
// of its own: a read past the vertices may end it.
TEST(MeshReading, NoEdgeListIsBuiltFromIndicesPastTheVertices) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qvtest::ensureVisualsEnvironment();
    EXPECT_EXIT(
        {
            qv::loader::installMediaStreamCheck();
            folder().write("readingOldestIndexPast.mesh",
                           withReplaced(oldestQuad("[MeshSerializer_v1.20]"), u16Bytes({0, 1, 2, 0, 2, 3}),
                                        u16Bytes({0, 1, 2, 0, 2, 65000})));
            folder().write("readingOldestAsLevel.mesh", demoWithManualLevel("readingOldestIndexPast.mesh"));
            for (const char* mesh : {"readingOldestIndexPast.mesh", "readingOldestAsLevel.mesh"}) {
                Ogre::MeshManager::getSingleton().load(mesh, "General");
                qvtest::showAndPlay(mesh);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MeshReading, WritersFormsLoadUnsaidAndPlay) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    const std::vector<qv::tools::MediaSet>& sets = featureMedia();
    ASSERT_GE(sets.size(), 22u);
    for (const qv::tools::MediaSet& set : sets) {
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        Ogre::MeshPtr mesh;
        EXPECT_NO_THROW({
            mesh = Ogre::MeshManager::getSingleton().load(set.files.front(), "General");
            qvtest::showAndPlay(set.files.front());
        }) << set.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << set.name;
        const bool levelled = set.name.rfind("lodFigure", 0) == 0 || set.name.rfind("levelsFigure", 0) == 0 ||
                              set.name.rfind("ownLodFigure", 0) == 0 || set.name.rfind("fullFigure", 0) == 0;
        if (mesh) {
            EXPECT_EQ(mesh->getNumLodLevels(), levelled ? 3u : 1u) << set.name;
        }
    }
}

// A figure whose levels are reduced meshes on skeletons of their own, the
// first's with an animation the full figure lacks, the second's with fewer,
// walking with every animation of the full figure playing while the camera
// goes away: each level is drawn in turn and plays the animations it shares
// by name with the full figure.
TEST(MeshReading, LevelsOnSkeletonsOfTheirOwnAreDrawnPlayingAtEachDistance) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    featureMedia();
    qvtest::resetDefaultCamera();
    qv::core::Handle<qv::resource::Camera> camera = qv::resource::CameraManager::getInstance()->getDefaultCamera();
    camera->ogreCamera()->setNearClipDistance(0.1f);
    Ogre::SceneNode* eye = camera->cameraNode();
    Ogre::SceneManager* scene = qvtest::scene();
    Ogre::Entity* entity = scene->createEntity("lodFigureOwn.mesh");
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
    node->attachObject(entity);
    ASSERT_EQ(entity->getNumManualLodLevels(), 2u);
    Ogre::AnimationStateSet* states = entity->getAllAnimationStates();
    for (const auto& state : states->getAnimationStates()) {
        state.second->setEnabled(true);
        state.second->setLoop(true);
    }
    const struct {
        float distance;
        unsigned short level;
        const char* shared;  // an animation of the level's skeleton the full figure has
        const char* own;     // one of the level's skeleton the full figure lacks
    } rows[] = {{4, 0, "Sway", ""}, {25, 1, "Sway", "Wave"}, {80, 2, "Bend", ""}, {4, 0, "Bend", ""}};
    for (const auto& row : rows) {
        eye->setPosition(0, 1, row.distance);
        eye->lookAt(Ogre::Vector3(0, 1, 0), Ogre::Node::TS_WORLD, Ogre::Vector3::NEGATIVE_UNIT_Z);
        for (int frame = 0; frame < 3; ++frame) {
            for (const auto& state : states->getAnimationStates()) state.second->addTime(0.3f);
            EXPECT_NO_THROW(qvtest::renderFrame()) << row.distance;
        }
        EXPECT_EQ(entity->getCurrentLodIndex(), row.level) << row.distance;
        if (row.level == 0) continue;
        Ogre::Entity* shown = entity->getManualLodLevel(row.level - 1);
        ASSERT_TRUE(shown->hasAnimationState(row.shared)) << row.distance;
        const Ogre::AnimationState* played = shown->getAnimationState(row.shared);
        EXPECT_TRUE(played->getEnabled()) << row.distance;
        EXPECT_FLOAT_EQ(played->getTimePosition(), entity->getAnimationState(row.shared)->getTimePosition());
        if (*row.own) {
            EXPECT_FALSE(shown->hasAnimationState(row.own)) << row.distance;
        }
        // The level's own skeleton moves: its top bone has left its rest.
        EXPECT_FALSE(shown->getSkeleton()->getBone(2)->getOrientation().equals(Ogre::Quaternion::IDENTITY,
                                                                               Ogre::Degree(1)))
            << row.distance;
    }
    node->detachAllObjects();
    scene->destroyEntity(entity);
    scene->destroySceneNode(node);
    qvtest::resetDefaultCamera();
}

}  // namespace meshreading
