#include "tools/MeshWriters/FeatureMedia.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>
#include <OgreDistanceLodStrategy.h>
#include <OgreLodStrategy.h>
#include <OgreMeshSerializer.h>
#include <OgreSkeletonSerializer.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>

namespace qv::tools {

namespace {

const char* const kGroup = "QvFeatureMedia";

std::string scratchBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The file's bytes with the 32-bit number at `at` raised by `more`.
void raiseNumber(const std::string& path, std::size_t at, std::uint32_t more) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::uint32_t number = 0;
    file.seekg(std::streamoff(at));
    file.read(reinterpret_cast<char*>(&number), sizeof number);
    number += more;
    file.seekp(std::streamoff(at));
    file.write(reinterpret_cast<const char*>(&number), sizeof number);
    if (!file) throw std::runtime_error("cannot change " + path);
}

// The file's 16-bit number at `at` made `value`.
void setNumber(const std::string& path, std::size_t at, std::uint16_t value) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(at));
    file.write(reinterpret_cast<const char*>(&value), sizeof value);
    if (!file) throw std::runtime_error("cannot change " + path);
}

std::size_t chunkAt(const std::string& bytes, std::uint16_t id, bool last) {
    const std::string mark(reinterpret_cast<const char*>(&id), sizeof id);
    const std::size_t at = last ? bytes.rfind(mark) : bytes.find(mark);
    if (at == std::string::npos) throw std::runtime_error("no chunk " + std::to_string(id) + " written");
    return at;
}
const char* const kFigureSkeleton = "figure.skeleton";
const char* const kOwnLodSkeleton = "ownLod.skeleton";
const float kFigureHeight = 2.0f;

// A square column standing on y = 0, cut into rows so that it can bend:
// positions and outward normals, texture coordinates, and its triangles
// (sides, then the two caps).
struct Column {
    std::vector<Ogre::Vector3> positions, normals;
    std::vector<float> uvs;
    std::vector<std::uint32_t> indices;
};

Column columnOf(int rows, float halfWidth) {
    Column column;
    const Ogre::Vector3 corners[4] = {
        {-halfWidth, 0, halfWidth}, {halfWidth, 0, halfWidth}, {halfWidth, 0, -halfWidth}, {-halfWidth, 0, -halfWidth}};
    for (int row = 0; row <= rows; ++row) {
        const float y = kFigureHeight * float(row) / float(rows);
        for (int c = 0; c < 4; ++c) {
            column.positions.push_back(corners[c] + Ogre::Vector3(0, y, 0));
            column.normals.push_back(Ogre::Vector3(corners[c].x, 0, corners[c].z).normalisedCopy());
            column.uvs.insert(column.uvs.end(), {float(c) / 4, y / kFigureHeight});
        }
    }
    for (int row = 0; row < rows; ++row) {
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t a = std::uint32_t(row * 4 + c), b = std::uint32_t(row * 4 + (c + 1) % 4);
            column.indices.insert(column.indices.end(), {a, b, b + 4, a, b + 4, a + 4});
        }
    }
    const std::uint32_t top = std::uint32_t(rows * 4);
    column.indices.insert(column.indices.end(), {top, top + 1, top + 2, top, top + 2, top + 3});
    column.indices.insert(column.indices.end(), {0, 2, 1, 0, 3, 2});
    return column;
}

Ogre::HardwareVertexBufferSharedPtr vertexBuffer(std::size_t vertexSize, std::size_t count, const void* data) {
    Ogre::HardwareVertexBufferSharedPtr buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        vertexSize, count, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    buffer->writeData(0, vertexSize * count, data);
    return buffer;
}

// Positions and normals in one buffer (source 0), texture coordinates in
// another (source 1).
Ogre::VertexData* vertexDataOf(const Column& column) {
    auto* data = new Ogre::VertexData();
    const std::size_t count = column.positions.size();
    data->vertexCount = count;
    Ogre::VertexDeclaration* declaration = data->vertexDeclaration;
    declaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    declaration->addElement(0, 12, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
    declaration->addElement(1, 0, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES);
    std::vector<float> interleaved;
    for (std::size_t v = 0; v < count; ++v) {
        const Ogre::Vector3& p = column.positions[v];
        const Ogre::Vector3& n = column.normals[v];
        interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
    }
    data->vertexBufferBinding->setBinding(0, vertexBuffer(24, count, interleaved.data()));
    data->vertexBufferBinding->setBinding(1, vertexBuffer(8, count, column.uvs.data()));
    return data;
}

Ogre::HardwareIndexBufferSharedPtr indexBuffer(const std::vector<std::uint32_t>& indices, bool wide) {
    auto& buffers = Ogre::HardwareBufferManager::getSingleton();
    if (wide) {
        auto buffer = buffers.createIndexBuffer(Ogre::HardwareIndexBuffer::IT_32BIT, indices.size(),
                                                Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
        buffer->writeData(0, indices.size() * 4, indices.data());
        return buffer;
    }
    std::vector<std::uint16_t> narrow(indices.begin(), indices.end());
    auto buffer = buffers.createIndexBuffer(Ogre::HardwareIndexBuffer::IT_16BIT, narrow.size(),
                                            Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    buffer->writeData(0, narrow.size() * 2, narrow.data());
    return buffer;
}

// A column's triangles in two parts, for two sub-meshes over its geometry:
// the lower sides (short of the top's 12 indices, halved) and the rest.
std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> lowerAndUpperHalves(const Column& column) {
    const std::size_t half = (column.indices.size() - 12) / 2;
    return {std::vector<std::uint32_t>(column.indices.begin(), column.indices.begin() + half),
            std::vector<std::uint32_t>(column.indices.begin() + half, column.indices.end())};
}

void setIndices(Ogre::SubMesh* sub, const std::vector<std::uint32_t>& indices, bool wide) {
    sub->indexData->indexBuffer = indexBuffer(indices, wide);
    sub->indexData->indexStart = 0;
    sub->indexData->indexCount = indices.size();
}

// The weights of a vertex at height y over the figure's three bones, which
// stand at y = 0, 1/3 and 2/3 of the height: the two nearest share it, or
// (spread) all three do.
std::vector<std::pair<unsigned short, float>> boneWeights(float y, bool spread) {
    const float at = std::min(2.0f, std::max(0.0f, 3 * y / kFigureHeight));
    if (spread) {
        float weights[3], sum = 0;
        for (int bone = 0; bone < 3; ++bone) sum += weights[bone] = 1.0f / (1.0f + std::abs(at - float(bone)));
        return {{0, weights[0] / sum}, {1, weights[1] / sum}, {2, weights[2] / sum}};
    }
    const auto lower = static_cast<unsigned short>(std::min(1.0f, std::floor(at)));
    const float upper = at - float(lower);
    return {{lower, 1 - upper}, {static_cast<unsigned short>(lower + 1), upper}};
}

template <class Owner>
void assignBones(Owner* owner, const Column& column, bool spread) {
    for (std::size_t v = 0; v < column.positions.size(); ++v) {
        for (const auto& [bone, weight] : boneWeights(column.positions[v].y, spread)) {
            if (weight <= 0) continue;
            Ogre::VertexBoneAssignment assignment;
            assignment.vertexIndex = unsigned(v);
            assignment.boneIndex = bone;
            assignment.weight = weight;
            owner->addBoneAssignment(assignment);
        }
    }
}

void setBounds(Ogre::Mesh* mesh, const Column& column) {
    Ogre::AxisAlignedBox box;
    for (const Ogre::Vector3& p : column.positions) box.merge(p);
    // Room for the poses, morphs and bends.
    box.setExtents(box.getMinimum() - Ogre::Vector3(1), box.getMaximum() + Ogre::Vector3(1));
    mesh->_setBounds(box);
    mesh->_setBoundingSphereRadius(box.getMaximum().length() + box.getMinimum().length());
}

// A mesh of one sub-mesh with its own geometry.
Ogre::MeshPtr columnMesh(const std::string& name, const Column& column, bool skinned) {
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(name, kGroup);
    // Loaded, so that its removal frees its sub-meshes.
    mesh->load();
    Ogre::SubMesh* sub = mesh->createSubMesh();
    sub->useSharedVertices = false;
    sub->vertexData = vertexDataOf(column);
    setIndices(sub, column.indices, false);
    sub->setMaterialName("BaseWhite");
    if (skinned) {
        mesh->setSkeletonName(kFigureSkeleton);
        assignBones(sub, column, false);
    }
    setBounds(mesh.get(), column);
    return mesh;
}

Ogre::SkeletonPtr chainSkeleton(const std::string& name) {
    Ogre::SkeletonPtr skeleton = Ogre::SkeletonManager::getSingleton().create(name, kGroup, true);
    skeleton->load();
    Ogre::Bone* parent = skeleton->createBone("Root", 0);
    for (unsigned short handle = 1; handle < 3; ++handle) {
        Ogre::Bone* bone = skeleton->createBone("Bone" + std::to_string(handle), handle);
        parent->addChild(bone);
        bone->setPosition(0, kFigureHeight / 3, 0);
        parent = bone;
    }
    skeleton->setBindingPose();
    return skeleton;
}

Ogre::Quaternion turn(const Ogre::Vector3& axis, float degrees) { return Ogre::Quaternion(Ogre::Degree(degrees), axis); }

void addSway(Ogre::Skeleton* skeleton, const std::string& name, float length, const Ogre::Vector3& axis) {
    Ogre::Animation* animation = skeleton->createAnimation(name, length);
    for (unsigned short bone = 1; bone < 3; ++bone) {
        Ogre::NodeAnimationTrack* track = animation->createNodeTrack(bone, skeleton->getBone(bone));
        for (int key = 0; key <= 4; ++key) {
            const float t = length * float(key) / 4;
            track->createNodeKeyFrame(t)->setRotation(turn(axis, key % 2 ? 20.0f * bone : -10.0f));
        }
    }
}

// Moves, turns and scales: every kind of key a track holds.
void addBend(Ogre::Skeleton* skeleton) {
    Ogre::Animation* bend = skeleton->createAnimation("Bend", 2.0f);
    Ogre::NodeAnimationTrack* root = bend->createNodeTrack(0, skeleton->getBone(0));
    for (float t : {0.0f, 1.0f, 2.0f}) {
        Ogre::TransformKeyFrame* key = root->createNodeKeyFrame(t);
        key->setTranslate(Ogre::Vector3(0, t == 1.0f ? 0.3f : 0.0f, 0));
        key->setScale(Ogre::Vector3(1, t == 1.0f ? 0.8f : 1.0f, 1));
    }
    Ogre::NodeAnimationTrack* top = bend->createNodeTrack(2, skeleton->getBone(2));
    top->createNodeKeyFrame(0.0f)->setRotation(Ogre::Quaternion::IDENTITY);
    top->createNodeKeyFrame(1.5f)->setRotation(turn(Ogre::Vector3::UNIT_X, 45));
}

// Written as the mesh's name says, or in an older version into `file`;
// the versions before 1.8 write levels of detail by distance only.
void exportMesh(const Ogre::MeshPtr& mesh, const std::string& dir, const std::string& file = "",
                Ogre::MeshVersion version = Ogre::MESH_VERSION_LATEST,
                Ogre::Serializer::Endian order = Ogre::Serializer::ENDIAN_NATIVE) {
    if (version != Ogre::MESH_VERSION_LATEST && version != Ogre::MESH_VERSION_1_10)
        mesh->setLodStrategy(Ogre::DistanceLodBoxStrategy::getSingletonPtr());
    Ogre::MeshSerializer().exportMesh(mesh.get(), dir + (file.empty() ? mesh->getName() : file), version, order);
    Ogre::MeshManager::getSingleton().remove(mesh);
}

void exportSkeleton(const Ogre::SkeletonPtr& skeleton, const std::string& dir, const std::string& file = "",
                    Ogre::SkeletonVersion version = Ogre::SKELETON_VERSION_LATEST,
                    Ogre::Serializer::Endian order = Ogre::Serializer::ENDIAN_NATIVE) {
    Ogre::SkeletonSerializer().exportSkeleton(skeleton.get(), dir + (file.empty() ? skeleton->getName() : file), version,
                                              order);
}

// Poses on the column's top ring and the middle one; "Speak" blends them.
Ogre::MeshPtr posedFace() {
    const Column column = columnOf(4, 0.3f);
    Ogre::MeshPtr mesh = columnMesh("posedFace.mesh", column, true);
    Ogre::Pose* smile = mesh->createPose(1, "Smile");
    Ogre::Pose* frown = mesh->createPose(1, "Frown");
    for (std::size_t v = 16; v < 20; ++v) smile->addVertex(v, {0, 0.2f, 0}, {0, 1, 0});
    for (std::size_t v = 8; v < 12; ++v) frown->addVertex(v, column.normals[v] * 0.1f, column.normals[v]);
    Ogre::Animation* speak = mesh->createAnimation("Speak", 2.0f);
    Ogre::VertexAnimationTrack* track = speak->createVertexTrack(1, mesh->getSubMesh(0)->vertexData, Ogre::VAT_POSE);
    track->createVertexPoseKeyFrame(0);
    Ogre::VertexPoseKeyFrame* open = track->createVertexPoseKeyFrame(1);
    open->addPoseReference(0, 1.0f);
    open->addPoseReference(1, 0.5f);
    track->createVertexPoseKeyFrame(2)->addPoseReference(1, 1.0f);
    return mesh;
}

Ogre::MeshPtr morphBlob() {
    const Column column = columnOf(2, 0.4f);
    Ogre::MeshPtr mesh = columnMesh("morphBlob.mesh", column, false);
    Ogre::Animation* grow = mesh->createAnimation("Grow", 1.0f);
    Ogre::VertexAnimationTrack* track = grow->createVertexTrack(1, mesh->getSubMesh(0)->vertexData, Ogre::VAT_MORPH);
    for (float t : {0.0f, 0.5f, 1.0f}) {
        std::vector<float> frame;
        for (std::size_t v = 0; v < column.positions.size(); ++v) {
            const Ogre::Vector3 p = column.positions[v] * (1 + t * 0.5f);
            const Ogre::Vector3& n = column.normals[v];
            frame.insert(frame.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
        }
        track->createVertexMorphKeyFrame(t)->setVertexBuffer(vertexBuffer(24, column.positions.size(), frame.data()));
    }
    return mesh;
}

Ogre::MeshLodUsage lodUsage(Ogre::Mesh* mesh, float distance, const std::string& manualName) {
    Ogre::MeshLodUsage usage;
    usage.userValue = distance;
    usage.value = mesh->getLodStrategy()->transformUserValue(distance);
    usage.manualName = manualName;
    usage.edgeData = nullptr;
    return usage;
}

// A figure and two coarser ones, each a mesh of its own ("NAME_lod1.mesh",
// "NAME_lod2.mesh"), chosen from 10 and 30 units; a level given a skeleton
// name is bound to that skeleton instead of the figure's.
std::vector<Ogre::MeshPtr> figureWithManualLevels(const std::string& name, const std::string& firstLevelSkeleton,
                                                  const std::string& secondLevelSkeleton) {
    Ogre::MeshPtr mesh = columnMesh(name + ".mesh", columnOf(6, 0.3f), true);
    mesh->_setLodInfo(3);
    mesh->_setLodUsage(1, lodUsage(mesh.get(), 10, name + "_lod1.mesh"));
    mesh->_setLodUsage(2, lodUsage(mesh.get(), 30, name + "_lod2.mesh"));
    Ogre::MeshPtr first = columnMesh(name + "_lod1.mesh", columnOf(3, 0.3f), true);
    if (!firstLevelSkeleton.empty()) first->setSkeletonName(firstLevelSkeleton);
    Ogre::MeshPtr second = columnMesh(name + "_lod2.mesh", columnOf(1, 0.3f), true);
    if (!secondLevelSkeleton.empty()) second->setSkeletonName(secondLevelSkeleton);
    return {mesh, first, second};
}

// The full figure and two coarser ones.
std::vector<Ogre::MeshPtr> lodFigure() { return figureWithManualLevels("lodFigure", "", ""); }

// The same figure whose levels are an artist's reduced meshes, each bound
// to a skeleton of its own: the first's has "Sway" and "Wave", which the
// full figure's lacks, the second's "Bend" alone.
std::vector<Ogre::MeshPtr> lodFigureOwn() {
    return figureWithManualLevels("lodFigureOwn", "lodFigureOwnMore.skeleton", "lodFigureOwnFewer.skeleton");
}

// Two generated levels: the first drops the middle rows' sides, the second
// draws a prefix of the first's indices from the same buffer.
Ogre::MeshPtr levelsFigure() {
    const Column column = columnOf(4, 0.3f);
    Ogre::MeshPtr mesh = columnMesh("levelsFigure.mesh", column, true);
    Ogre::SubMesh* sub = mesh->getSubMesh(0);
    std::vector<std::uint32_t> coarse(column.indices.begin(), column.indices.begin() + 24);
    coarse.insert(coarse.end(), column.indices.end() - 12, column.indices.end());
    mesh->_setLodInfo(3);
    sub->mLodFaceList.resize(2);
    for (unsigned short level = 1; level < 3; ++level) {
        mesh->_setLodUsage(level, lodUsage(mesh.get(), 10.0f * level, ""));
        auto* lod = new Ogre::IndexData();
        lod->indexBuffer = level == 1 ? indexBuffer(coarse, false) : sub->mLodFaceList[0]->indexBuffer;
        lod->indexStart = 0;
        lod->indexCount = level == 1 ? coarse.size() : 12;
        sub->mLodFaceList[level - 1] = lod;
    }
    mesh->buildEdgeList();
    return mesh;
}

// One geometry for two named sub-meshes (the lower and the upper half),
// skinned at the mesh's level with three weights a vertex.
Ogre::MeshPtr sharedFigure() {
    const Column column = columnOf(4, 0.3f);
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual("sharedFigure.mesh", kGroup);
    mesh->load();
    mesh->sharedVertexData = vertexDataOf(column);
    const auto [lower, upper] = lowerAndUpperHalves(column);
    for (const auto* part : {&lower, &upper}) {
        Ogre::SubMesh* sub = mesh->createSubMesh();
        sub->useSharedVertices = true;
        setIndices(sub, *part, true);
        sub->setMaterialName("BaseWhite");
        sub->generateExtremes(4);
    }
    mesh->nameSubMesh("lower", 0);
    mesh->nameSubMesh("upper", 1);
    mesh->setSkeletonName(kFigureSkeleton);
    assignBones(mesh.get(), column, true);
    setBounds(mesh.get(), column);
    return mesh;
}

// Blend indices and weights in a buffer of their own (source 2), as an
// exporter for hardware skinning writes them: the three bones' weights of
// boneWeights(spread) for each vertex.
void addBlendElements(Ogre::VertexData* data, const Column& column) {
    Ogre::VertexDeclaration* declaration = data->vertexDeclaration;
    declaration->addElement(2, 0, Ogre::VET_UBYTE4, Ogre::VES_BLEND_INDICES);
    declaration->addElement(2, 4, Ogre::VET_FLOAT3, Ogre::VES_BLEND_WEIGHTS);
    std::vector<unsigned char> blend;
    for (const Ogre::Vector3& p : column.positions) {
        unsigned char indices[4] = {0, 1, 2, 0};
        float weights[3];
        for (const auto& [bone, weight] : boneWeights(p.y, true)) weights[bone] = weight;
        blend.insert(blend.end(), indices, indices + 4);
        const auto* bytes = reinterpret_cast<const unsigned char*>(weights);
        blend.insert(blend.end(), bytes, bytes + sizeof weights);
    }
    data->vertexBufferBinding->setBinding(2, vertexBuffer(16, column.positions.size(), blend.data()));
}

// Every feature one mesh can carry at once: geometry shared by two named
// sub-meshes with blend elements, skinned at the mesh's level; poses on the
// shared geometry, "Speak" blending them and "Blink" on a base key frame of
// "Speak"; two generated levels with the edge lists of every level.
Ogre::MeshPtr fullFigure(const std::string& name, const std::string& skeleton) {
    const Column column = columnOf(4, 0.3f);
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(name, kGroup);
    mesh->load();
    mesh->sharedVertexData = vertexDataOf(column);
    addBlendElements(mesh->sharedVertexData, column);
    const auto [lower, upper] = lowerAndUpperHalves(column);
    for (const auto* part : {&lower, &upper}) {
        Ogre::SubMesh* sub = mesh->createSubMesh();
        sub->useSharedVertices = true;
        setIndices(sub, *part, false);
        sub->setMaterialName("BaseWhite");
        sub->mLodFaceList.resize(2);
        for (unsigned short level = 1; level < 3; ++level) {
            // The first level drops every other triangle, the second keeps a third.
            std::vector<std::uint32_t> coarse;
            for (std::size_t t = 0; t + 3 <= part->size(); t += 3)
                if ((t / 3) % (level + 1) == 0) coarse.insert(coarse.end(), part->begin() + t, part->begin() + t + 3);
            auto* lod = new Ogre::IndexData();
            lod->indexBuffer = indexBuffer(coarse, false);
            lod->indexStart = 0;
            lod->indexCount = coarse.size();
            sub->mLodFaceList[level - 1] = lod;
        }
    }
    mesh->nameSubMesh("lower", 0);
    mesh->nameSubMesh("upper", 1);
    mesh->setSkeletonName(skeleton);
    assignBones(mesh.get(), column, true);
    Ogre::Pose* smile = mesh->createPose(0, "Smile");
    Ogre::Pose* frown = mesh->createPose(0, "Frown");
    for (std::size_t v = 16; v < 20; ++v) smile->addVertex(v, {0, 0.2f, 0}, {0, 1, 0});
    for (std::size_t v = 8; v < 12; ++v) frown->addVertex(v, column.normals[v] * 0.1f, column.normals[v]);
    for (const char* animationName : {"Speak", "Blink"}) {
        Ogre::Animation* animation = mesh->createAnimation(animationName, 2.0f);
        Ogre::VertexAnimationTrack* track =
            animation->createVertexTrack(0, mesh->sharedVertexData, Ogre::VAT_POSE);
        track->createVertexPoseKeyFrame(0)->addPoseReference(1, 0.25f);
        track->createVertexPoseKeyFrame(1)->addPoseReference(0, 1.0f);
        track->createVertexPoseKeyFrame(2)->addPoseReference(1, 1.0f);
    }
    mesh->getAnimation("Blink")->setUseBaseKeyFrame(true, 1.0f, "Speak");
    mesh->_setLodInfo(3);
    for (unsigned short level = 1; level < 3; ++level) mesh->_setLodUsage(level, lodUsage(mesh.get(), 12.0f * level, ""));
    mesh->buildEdgeList();
    setBounds(mesh.get(), column);
    return mesh;
}

// Manual levels of which the first has a skeleton of its own (the same
// bones and animations under another name), the second the figure's.
std::vector<Ogre::MeshPtr> ownLodFigure() { return figureWithManualLevels("ownLodFigure", kOwnLodSkeleton, ""); }

// The folder's path as the files' names are put after it.
std::string folderPath(const std::string& directory) {
    return directory.empty() || directory.back() == '/' ? directory : directory + "/";
}

// "figure.skeleton" with "Sway" alone, written into `dir`.
Ogre::SkeletonPtr writtenSwayingFigure(const std::string& dir) {
    Ogre::SkeletonPtr figure = chainSkeleton(kFigureSkeleton);
    addSway(figure.get(), "Sway", 1.0f, Ogre::Vector3::UNIT_Z);
    exportSkeleton(figure, dir);
    return figure;
}

// OGRE as the writers need it: the caller's, or one without a render system
// for as long as this lives; the writers' resource group in either.
class WritingOgre {
public:
    WritingOgre() {
        if (!Ogre::Root::getSingletonPtr()) {
            if (!Ogre::LogManager::getSingletonPtr()) {
                mLog.reset(new Ogre::LogManager());
                mLog->createLog("QvFeatureMedia", true, false, true);
            }
            mRoot.reset(new Ogre::Root("", "", ""));
            Ogre::MaterialManager::getSingleton().initialise();
        }
        if (!Ogre::HardwareBufferManager::getSingletonPtr()) mBuffers.reset(new Ogre::DefaultHardwareBufferManager());
        auto& groups = Ogre::ResourceGroupManager::getSingleton();
        if (!groups.resourceGroupExists(kGroup)) groups.createResourceGroup(kGroup, false);
    }

private:
    std::unique_ptr<Ogre::LogManager> mLog;
    std::unique_ptr<Ogre::Root> mRoot;
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> mBuffers;
};

}  // namespace

std::vector<MediaSet> writeFeatureMedia(const std::string& directory) {
    const WritingOgre ogre;
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    const std::string dir = folderPath(directory);

    Ogre::SkeletonPtr figure = chainSkeleton(kFigureSkeleton);
    addSway(figure.get(), "Sway", 1.0f, Ogre::Vector3::UNIT_Z);
    addBend(figure.get());
    exportSkeleton(figure, dir);
    // The source first: a loaded skeleton loads the one it links at once.
    Ogre::SkeletonPtr moves = chainSkeleton("figureMoves.skeleton");
    addSway(moves.get(), "Dance", 1.5f, Ogre::Vector3::UNIT_X);
    exportSkeleton(moves, dir);
    Ogre::SkeletonPtr linked = chainSkeleton("linkedFigure.skeleton");
    addSway(linked.get(), "Stand", 0.5f, Ogre::Vector3::UNIT_Y);
    // Its base key frame is in the animation the link gives.
    linked->getAnimation("Stand")->setUseBaseKeyFrame(true, 0.75f, "Dance");
    linked->addLinkedSkeletonAnimationSource(moves->getName(), 1.0f);
    exportSkeleton(linked, dir);

    exportMesh(posedFace(), dir);
    exportMesh(morphBlob(), dir);
    for (const Ogre::MeshPtr& mesh : lodFigure()) exportMesh(mesh, dir);
    Ogre::SkeletonPtr more = chainSkeleton("lodFigureOwnMore.skeleton");
    addSway(more.get(), "Sway", 0.8f, Ogre::Vector3::UNIT_Z);
    addSway(more.get(), "Wave", 0.6f, Ogre::Vector3::UNIT_X);
    exportSkeleton(more, dir);
    Ogre::SkeletonPtr fewer = chainSkeleton("lodFigureOwnFewer.skeleton");
    addBend(fewer.get());
    exportSkeleton(fewer, dir);
    for (const Ogre::MeshPtr& mesh : lodFigureOwn()) exportMesh(mesh, dir);
    exportMesh(levelsFigure(), dir);
    exportMesh(sharedFigure(), dir);
    Ogre::MeshPtr linkedMesh = columnMesh("linkedFigure.mesh", columnOf(3, 0.3f), true);
    linkedMesh->setSkeletonName(linked->getName());
    exportMesh(linkedMesh, dir);
    // Older versions, which write levels, edge lists and poses otherwise.
    exportMesh(posedFace(), dir, "posedFace130.mesh", Ogre::MESH_VERSION_1_0);
    exportMesh(morphBlob(), dir, "morphBlob18.mesh", Ogre::MESH_VERSION_1_8);
    const std::vector<Ogre::MeshPtr> levels = lodFigure();
    exportMesh(levels[0], dir, "lodFigure140.mesh", Ogre::MESH_VERSION_1_4);
    for (std::size_t level = 1; level < levels.size(); ++level) Ogre::MeshManager::getSingleton().remove(levels[level]);
    exportMesh(levelsFigure(), dir, "levelsFigure18.mesh", Ogre::MESH_VERSION_1_8);
    exportMesh(levelsFigure(), dir, "levelsFigure130.mesh", Ogre::MESH_VERSION_1_0);

    std::vector<MediaSet> sets;
    for (const Ogre::MeshPtr& mesh : ownLodFigure()) exportMesh(mesh, dir);
    exportSkeleton(figure, dir, kOwnLodSkeleton);
    sets.push_back({"ownLodFigure",
                    {"ownLodFigure.mesh", "ownLodFigure_lod1.mesh", "ownLodFigure_lod2.mesh", kFigureSkeleton,
                     kOwnLodSkeleton}});
    // The full figure in every version OGRE writes and in both byte orders,
    // each with a skeleton of the same version (the skeleton's own versions:
    // 1.8 and 1.0) and byte order.
    const struct {
        const char* name;
        Ogre::MeshVersion mesh;
        Ogre::SkeletonVersion skeleton;
    } versions[] = {{"110", Ogre::MESH_VERSION_1_10, Ogre::SKELETON_VERSION_1_8},
                    {"18", Ogre::MESH_VERSION_1_8, Ogre::SKELETON_VERSION_1_8},
                    {"141", Ogre::MESH_VERSION_1_7, Ogre::SKELETON_VERSION_1_0},
                    {"140", Ogre::MESH_VERSION_1_4, Ogre::SKELETON_VERSION_1_0},
                    {"130", Ogre::MESH_VERSION_1_0, Ogre::SKELETON_VERSION_1_0}};
    for (const auto& version : versions) {
        for (const bool big : {false, true}) {
            const std::string form = std::string("fullFigure") + version.name + (big ? "Big" : "");
            const std::string skeleton = std::string("figure") + version.name + (big ? "Big" : "") + ".skeleton";
            const auto order = big ? Ogre::Serializer::ENDIAN_BIG : Ogre::Serializer::ENDIAN_LITTLE;
            exportSkeleton(figure, dir, skeleton, version.skeleton, order);
            exportMesh(fullFigure(form + ".mesh", skeleton), dir, "", version.mesh, order);
            sets.push_back({form, {form + ".mesh", skeleton}});
        }
    }

    for (const Ogre::SkeletonPtr& skeleton : {linked, moves, figure, more, fewer}) Ogre::SkeletonManager::getSingleton().remove(skeleton);
    groups.destroyResourceGroup(kGroup);
    std::vector<MediaSet> earlier = {
        {"posedFace", {"posedFace.mesh", kFigureSkeleton}},
        {"morphBlob", {"morphBlob.mesh"}},
        {"lodFigure", {"lodFigure.mesh", "lodFigure_lod1.mesh", "lodFigure_lod2.mesh", kFigureSkeleton}},
        {"lodFigureOwn", {"lodFigureOwn.mesh", "lodFigureOwn_lod1.mesh", "lodFigureOwn_lod2.mesh", kFigureSkeleton,
                          "lodFigureOwnMore.skeleton", "lodFigureOwnFewer.skeleton"}},
        {"levelsFigure", {"levelsFigure.mesh", kFigureSkeleton}},
        {"sharedFigure", {"sharedFigure.mesh", kFigureSkeleton}},
        {"linkedFigure", {"linkedFigure.mesh", "linkedFigure.skeleton", "figureMoves.skeleton"}},
        {"posedFace130", {"posedFace130.mesh", kFigureSkeleton}},
        {"morphBlob18", {"morphBlob18.mesh"}},
        {"lodFigure140", {"lodFigure140.mesh", "lodFigure_lod1.mesh", "lodFigure_lod2.mesh", kFigureSkeleton}},
        {"levelsFigure18", {"levelsFigure18.mesh", kFigureSkeleton}},
        {"levelsFigure130", {"levelsFigure130.mesh", kFigureSkeleton}},
    };
    earlier.insert(earlier.end(), sets.begin(), sets.end());
    return earlier;
}

MediaSet writeFlatPositionsFigure(const std::string& directory) {
    const WritingOgre ogre;
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    const std::string dir = folderPath(directory);

    Ogre::SkeletonPtr figure = writtenSwayingFigure(dir);
    const Column column = columnOf(4, 0.3f);
    Ogre::MeshPtr mesh = columnMesh("flatFigure.mesh", column, true);
    // Normals first, then positions of two floats: 20 bytes a vertex.
    Ogre::VertexData* data = mesh->getSubMesh(0)->vertexData;
    data->vertexDeclaration->removeAllElements();
    data->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
    data->vertexDeclaration->addElement(0, 12, Ogre::VET_FLOAT2, Ogre::VES_POSITION);
    data->vertexDeclaration->addElement(1, 0, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES);
    std::vector<float> interleaved;
    for (std::size_t v = 0; v < column.positions.size(); ++v) {
        const Ogre::Vector3& p = column.positions[v];
        const Ogre::Vector3& n = column.normals[v];
        interleaved.insert(interleaved.end(), {n.x, n.y, n.z, p.x, p.y});
    }
    data->vertexBufferBinding->setBinding(0, vertexBuffer(20, column.positions.size(), interleaved.data()));
    exportMesh(mesh, dir);
    Ogre::SkeletonManager::getSingleton().remove(figure);
    groups.destroyResourceGroup(kGroup);
    return {"flatFigure", {"flatFigure.mesh", kFigureSkeleton}};
}

MediaSet writeTrackTypedBlob(const std::string& directory, const std::string& name, std::uint16_t type) {
    const WritingOgre ogre;
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    const std::string dir = folderPath(directory);
    const std::string file = name + ".mesh";
    Ogre::MeshPtr mesh = columnMesh(file, columnOf(2, 0.4f), false);
    mesh->createAnimation("Still", 1.0f)->createVertexTrack(1, mesh->getSubMesh(0)->vertexData, Ogre::VAT_MORPH);
    exportMesh(mesh, dir);
    groups.destroyResourceGroup(kGroup);
    // The track's type, after its chunk's header.
    setNumber(dir + file, chunkAt(scratchBytes(dir + file), 0xD110, false) + 6, type);
    return {name, {file}};
}

MediaSet writeUntypedSharedTrackFigure(const std::string& directory) {
    const WritingOgre ogre;
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    const std::string dir = folderPath(directory);
    const std::string file = "untypedSharedFigure.mesh";
    Ogre::SkeletonPtr figure = writtenSwayingFigure(dir);
    Ogre::MeshPtr mesh = fullFigure(file, kFigureSkeleton);
    mesh->removeAllAnimations();
    mesh->createAnimation("Still", 1.0f)->createVertexTrack(0, mesh->sharedVertexData, Ogre::VAT_POSE);
    exportMesh(mesh, dir);
    Ogre::SkeletonManager::getSingleton().remove(figure);
    groups.destroyResourceGroup(kGroup);
    // The track's type, after its chunk's header, made 0.
    setNumber(dir + file, chunkAt(scratchBytes(dir + file), 0xD110, false) + 6, 0);
    return {"untypedSharedFigure", {file, kFigureSkeleton}};
}

MediaSet writeOddSemanticFigure(const std::string& directory) {
    const WritingOgre ogre;
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    const std::string dir = folderPath(directory);
    const std::string file = "oddSemanticFigure.mesh";
    Ogre::SkeletonPtr figure = writtenSwayingFigure(dir);
    const Column column = columnOf(4, 0.3f);
    Ogre::MeshPtr mesh = columnMesh(file, column, true);
    addBlendElements(mesh->getSubMesh(0)->vertexData, column);
    exportMesh(mesh, dir);
    Ogre::SkeletonManager::getSingleton().remove(figure);
    groups.destroyResourceGroup(kGroup);
    // The weights' element: source, type, semantic, offset and index; its semantic made 2052.
    const std::uint16_t weights[5] = {2, Ogre::VET_FLOAT3, Ogre::VES_BLEND_WEIGHTS, 4, 0};
    const std::size_t at = scratchBytes(dir + file).find(std::string(reinterpret_cast<const char*>(weights), sizeof weights));
    if (at == std::string::npos) throw std::runtime_error("no blend weights written in " + dir + file);
    setNumber(dir + file, at + 4, 2052);
    return {"oddSemanticFigure", {file, kFigureSkeleton}};
}

std::vector<MediaSet> writeRunningOnFigures(const std::string& directory) {
    const WritingOgre ogre;
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    const std::string dir = folderPath(directory);
    Ogre::SkeletonPtr figure = writtenSwayingFigure(dir);
    for (const char* name : {"edgesRunningOn.mesh", "levelRunningOn.mesh"})
        exportMesh(fullFigure(name, kFigureSkeleton), dir);
    Ogre::SkeletonManager::getSingleton().remove(figure);
    groups.destroyResourceGroup(kGroup);
    // The edge count of the last edge group (after its header, vertex set
    // and triangle range), into the poses after the edge lists.
    const std::string edges = dir + "edgesRunningOn.mesh";
    raiseNumber(edges, chunkAt(scratchBytes(edges), 0xB110, true) + 6 + 12, 2);
    // The index count of the last level's own buffer for the last submesh,
    // into the bounds after the levels: each submesh's record of the level
    // (after its header and value) is a count, a start and a buffer, then,
    // for a buffer of its own, a flag of 32-bit indices, a count and the
    // indices.
    const std::string level = dir + "levelRunningOn.mesh";
    const std::string bytes = scratchBytes(level);
    std::size_t record = chunkAt(bytes, 0x8120, true) + 6 + 4, count = 0;
    auto number = [&bytes](std::size_t at) {
        std::uint32_t value = 0;
        bytes.copy(reinterpret_cast<char*>(&value), sizeof value, at);
        return value;
    };
    for (int subMesh = 0; subMesh < 2; ++subMesh) {
        if (number(record + 8) != 0xFFFFFFFF) throw std::runtime_error("a level shares a buffer in " + level);
        count = record + 13;
        record = count + 4 + number(count) * (bytes[record + 12] ? 4 : 2);
    }
    raiseNumber(level, count, 4);
    return {{"edgesRunningOn", {"edgesRunningOn.mesh", kFigureSkeleton}},
            {"levelRunningOn", {"levelRunningOn.mesh", kFigureSkeleton}}};
}

}  // namespace qv::tools
