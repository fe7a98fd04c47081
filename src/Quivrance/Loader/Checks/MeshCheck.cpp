#include "Quivrance/Loader/Checks/BinaryChunkReader.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "Quivrance/Loader/SceneValues.h"

#include <OgreHardwareVertexBuffer.h>

#include <algorithm>
#include <map>
#include <vector>

namespace qv::loader {

namespace {
// OGRE reads a mesh by the content of its chunks, not by their lengths
// (its writer gives a morph key frame's length a byte short), so the walk
// does the same; at a chunk it does not know it stops, as OGRE does.
constexpr std::uint16_t kMeshChunk = 0x3000;
constexpr std::uint16_t kSubMeshChunk = 0x4000;
constexpr std::uint16_t kSubMeshOperationChunk = 0x4010;
constexpr std::uint16_t kSubMeshBoneAssignmentChunk = 0x4100;
constexpr std::uint16_t kSubMeshTextureAliasChunk = 0x4200;
constexpr std::uint16_t kGeometryChunk = 0x5000;
constexpr std::uint16_t kVertexDeclarationChunk = 0x5100;
constexpr std::uint16_t kVertexElementChunk = 0x5110;
constexpr std::uint16_t kVertexBufferChunk = 0x5200;
constexpr std::uint16_t kVertexBufferDataChunk = 0x5210;
constexpr std::uint16_t kSkeletonLinkChunk = 0x6000;
constexpr std::uint16_t kMeshBoneAssignmentChunk = 0x7000;
constexpr std::uint16_t kMeshLodChunk = 0x8000;
constexpr std::uint16_t kMeshBoundsChunk = 0x9000;
constexpr std::uint16_t kSubMeshNameTableChunk = 0xA000;
constexpr std::uint16_t kSubMeshNameChunk = 0xA100;
constexpr std::uint16_t kLodManualChunk = 0x8110;
constexpr std::uint16_t kLodGeneratedChunk = 0x8120;
constexpr std::uint16_t kEdgeListsChunk = 0xB000;
constexpr std::uint16_t kEdgeListChunk = 0xB100;
constexpr std::uint16_t kEdgeGroupChunk = 0xB110;
constexpr std::uint16_t kPosesChunk = 0xC000;
constexpr std::uint16_t kPoseChunk = 0xC100;
constexpr std::uint16_t kPoseVertexChunk = 0xC111;
constexpr std::uint16_t kAnimationsChunk = 0xD000;
constexpr std::uint16_t kAnimationChunk = 0xD100;
constexpr std::uint16_t kAnimationBaseInfoChunk = 0xD105;
constexpr std::uint16_t kAnimationTrackChunk = 0xD110;
constexpr std::uint16_t kMorphKeyFrameChunk = 0xD111;
constexpr std::uint16_t kPoseKeyFrameChunk = 0xD112;
constexpr std::uint16_t kPoseReferenceChunk = 0xD113;
constexpr std::uint16_t kExtremesChunk = 0xE000;
// The version of OGRE's own writer, the one whose levels of detail and later chunks are read.
const char* const kLevelsVersion = "[MeshSerializer_v1.100]";
constexpr std::uint64_t kBoneAssignmentBytes = 4 + 2 + 4;
constexpr std::uint64_t kVertexElementBytes = 5 * 2;
// A generated level's submesh that has indices of its own, not another level's.
constexpr std::uint32_t kOwnIndices = 0xFFFFFFFF;
// An edge list's triangle: two sets, three vertices, three shared vertices, a normal.
constexpr std::uint64_t kEdgeTriangleBytes = 8 * 4 + 4 * 4;
// An edge group's chunk header and counts; an edge: six numbers and a flag.
constexpr std::uint64_t kEdgeGroupHeadBytes = 6 + 4 * 4;
constexpr std::uint64_t kEdgeBytes = 6 * 4 + 1;
// The extremes' chunk header and submesh number.
constexpr std::uint32_t kExtremesHeadBytes = 6 + 2;

std::string claimText(std::uint64_t bytes, std::size_t fileBytes) {
    return std::to_string(bytes) + " bytes, more than the " + std::to_string(fileBytes) + " bytes of the file";
}

// OGRE makes a box of the bounds, which asserts unless the minimum is at
// most the maximum on every axis (NaN never is); a box or a radius beyond a
// float's reach poisons every box and distance derived from it.
std::string boundsProblem(const float (&minimum)[3], const float (&maximum)[3], float radius) {
    std::string problem = componentsProblem({minimum[0], minimum[1], minimum[2]});
    if (!problem.empty()) return "the mesh's bounds minimum: " + problem;
    problem = componentsProblem({maximum[0], maximum[1], maximum[2]});
    if (!problem.empty()) return "the mesh's bounds maximum: " + problem;
    for (int axis = 0; axis < 3; ++axis) {
        if (minimum[axis] > maximum[axis]) {
            return "the mesh's bounds run from " + componentsText({minimum[0], minimum[1], minimum[2]}) + " to " +
                   componentsText({maximum[0], maximum[1], maximum[2]}) + ": the minimum exceeds the maximum";
        }
    }
    problem = realProblem(radius, 0, kMaxSceneMagnitude);
    if (!problem.empty()) return "the mesh's bounding radius: " + problem;
    return "";
}

// What the walk knows of a geometry: its vertex count and whether a vertex
// has a position. Geometry 0 is the shared one, geometry i + 1 submesh i's own.
struct Geometry {
    std::uint32_t vertexCount = 0;
    bool hasPosition = false;
};

// Walks a mesh's chunks by their content, as OGRE reads them, and says the
// first value that would end the process inside OGRE.
class MeshWalk {
public:
    explicit MeshWalk(const std::string& bytes) : mBytes(bytes), mReader(bytes) {}

    std::string problem() {
        if (!mReader.readHeader()) return "";
        std::uint16_t id = 0;
        std::uint32_t length = 0;
        while (mProblem.empty() && mReader.readChunk(id, length))
            if (!readChunk(id, length)) break;
        for (const PoseReference& reference : mPoseReferences) sayPoseProblem(reference);
        return mProblem;
    }

private:
    struct Pose {
        std::string name;
        std::int64_t lastVertex = -1;  // the highest vertex it moves
    };
    struct PoseReference {
        std::size_t animation = 0;  // in mAnimations
        std::uint16_t target = 0;  // of the track
        std::uint16_t pose = 0;
    };

    // OGRE looks a pose up by its index in the mesh's poses when it plays
    // the animation, and moves the vertices the pose names in the track's
    // geometry, beyond its vertices if there.
    void sayPoseProblem(const PoseReference& reference) {
        if (!mProblem.empty()) return;
        auto animation = [&] { return "animation '" + mAnimations[reference.animation] + "' "; };
        if (reference.pose >= mPoses.size()) {
            say(animation() + "refers to pose " + std::to_string(reference.pose) + ", but the mesh has " +
                std::to_string(mPoses.size()) + " poses");
            return;
        }
        const Pose& pose = mPoses[reference.pose];
        const Geometry* geometry = target(reference.target);
        if (geometry && pose.lastVertex >= std::int64_t(geometry->vertexCount))
            say(animation() + "moves vertex " + std::to_string(pose.lastVertex) + " of " +
                targetText(reference.target) + " by pose '" + pose.name + "', but it has " +
                std::to_string(geometry->vertexCount) + " vertices");
    }

    void say(std::string problem) {
        if (mProblem.empty()) mProblem = std::move(problem);
    }
    std::string claim(std::uint64_t bytes) const { return claimText(bytes, mBytes.size()); }
    // The geometry a track names by OGRE's target number, or null when the
    // mesh has none of that number.
    Geometry* target(std::uint16_t number) {
        auto found = mGeometries.find(number);
        return found == mGeometries.end() ? nullptr : &found->second;
    }
    static std::string targetText(std::uint16_t number) {
        return number == 0 ? "the shared geometry" : "submesh " + std::to_string(number - 1);
    }
    // The later chunks are read as OGRE 1.12 writes them; an older writer's are not looked at.
    bool laterChunksKnown() const { return mReader.version() == kLevelsVersion; }

    // False when the walk stops: at the file's end, at a chunk it does not
    // know, or where OGRE would read no further.
    bool readChunk(std::uint16_t id, std::uint32_t length) {
        switch (id) {
        case kMeshChunk: return mReader.skip(1);  // skeletally animated
        case kSubMeshChunk: return readSubMesh();
        case kGeometryChunk: return mReader.readU32(mGeometries[mSubMeshes].vertexCount);
        case kVertexDeclarationChunk:
        case kSubMeshNameTableChunk:
        case kEdgeListsChunk:
        case kPosesChunk:
        case kAnimationsChunk: return true;  // their chunks follow
        case kVertexElementChunk: return readVertexElement();
        case kVertexBufferChunk: return readVertexBuffer();
        case kVertexBufferDataChunk: return mReader.skip(mVertexBufferBytes);
        case kSubMeshOperationChunk: return mReader.skip(2);
        case kSubMeshBoneAssignmentChunk:
        case kMeshBoneAssignmentChunk: return mReader.skip(kBoneAssignmentBytes);
        case kSubMeshTextureAliasChunk: return mReader.readLine(mText) && mReader.readLine(mText);
        case kSkeletonLinkChunk: return mReader.readLine(mText);
        case kMeshBoundsChunk: return readBounds();
        case kSubMeshNameChunk: return mReader.skip(2) && mReader.readLine(mText);
        case kMeshLodChunk: return laterChunksKnown() && readLevels();
        case kEdgeListChunk: return laterChunksKnown() && readEdgeList();
        case kEdgeGroupChunk: return laterChunksKnown() && readEdgeGroup();
        case kPoseChunk: return laterChunksKnown() && readPose();
        case kPoseVertexChunk: return laterChunksKnown() && readPoseVertex();
        case kAnimationChunk:
        case kAnimationBaseInfoChunk: return laterChunksKnown() && readAnimation(id);
        case kAnimationTrackChunk: return laterChunksKnown() && readTrack();
        case kMorphKeyFrameChunk: return laterChunksKnown() && readMorphKeyFrame();
        case kPoseKeyFrameChunk: return laterChunksKnown() && mReader.skip(4);  // its time
        case kPoseReferenceChunk: return laterChunksKnown() && readPoseReference();
        case kExtremesChunk: return laterChunksKnown() && readExtremes(length);
        default: return false;  // older levels of detail, a chunk of no mesh...
        }
    }

    bool readSubMesh() {
        std::uint8_t sharedVertices = 0, wideIndices = 0;
        std::uint32_t indexCount = 0;
        if (!mReader.readLine(mText) || !mReader.readU8(sharedVertices) || !mReader.readU32(indexCount) ||
            !mReader.readU8(wideIndices))
            return false;
        const std::uint64_t indexBytes = std::uint64_t(indexCount) * (wideIndices ? 4 : 2);
        if (indexBytes > mReader.left()) {
            say("submesh " + std::to_string(mSubMeshes) + " claims " + std::to_string(indexCount) + " indices, " +
                claim(indexBytes));
            return false;
        }
        ++mSubMeshes;
        return mReader.skip(indexBytes);
    }

    bool readVertexElement() {
        std::uint16_t source = 0, type = 0, semantic = 0;
        if (!mReader.readU16(source) || !mReader.readU16(type) || !mReader.readU16(semantic)) return false;
        if (semantic == Ogre::VES_POSITION) mGeometries[mSubMeshes].hasPosition = true;
        return mReader.skip(kVertexElementBytes - 3 * 2);
    }

    bool readVertexBuffer() {
        std::uint16_t bindIndex = 0, vertexSize = 0;
        if (!mReader.readU16(bindIndex) || !mReader.readU16(vertexSize)) return false;
        const std::uint32_t vertexCount = mGeometries[mSubMeshes].vertexCount;
        mVertexBufferBytes = std::uint64_t(vertexCount) * vertexSize;
        if (mVertexBufferBytes > mReader.left()) {
            say("a vertex buffer claims " + std::to_string(vertexCount) + " vertices of " +
                std::to_string(vertexSize) + " bytes, " + claim(mVertexBufferBytes));
            return false;
        }
        return true;
    }

    bool readBounds() {
        float minimum[3], maximum[3], radius = 0;
        if (!mReader.readFloat(minimum[0]) || !mReader.readFloat(minimum[1]) || !mReader.readFloat(minimum[2]) ||
            !mReader.readFloat(maximum[0]) || !mReader.readFloat(maximum[1]) || !mReader.readFloat(maximum[2]) ||
            !mReader.readFloat(radius))
            return false;
        say(boundsProblem(minimum, maximum, radius));
        return true;
    }

    // The levels of detail past the full one, each a chunk of a manual
    // level (its value and mesh name) or of a generated one (its value,
    // then for each submesh its indices or the earlier level whose indices
    // it shares). OGRE asserts that a mesh has a level at least, the full
    // detail, and that the levels it reads are the first a submesh has.
    bool readLevels() {
        if (mLevels != 0) {
            say("the mesh's levels of detail are given twice");
            return false;
        }
        if (!mReader.readLine(mText) || !mReader.readU16(mLevels)) return false;
        if (mLevels == 0) {
            say("the mesh's levels of detail number 0, without the full detail");
            return false;
        }
        for (std::uint32_t level = 1; level < mLevels; ++level) {
            std::uint16_t id = 0;
            std::uint32_t length = 0;
            float value = 0;
            if (!mReader.readChunk(id, length) || !mReader.readFloat(value)) return false;
            if (id == kLodManualChunk) {
                if (!mReader.readLine(mText)) return false;
            } else if (id != kLodGeneratedChunk || !readGeneratedLevel(level)) {
                return false;
            }
        }
        return true;
    }

    bool readGeneratedLevel(std::uint32_t level) {
        for (unsigned subMesh = 0; subMesh < mSubMeshes; ++subMesh) {
            std::uint32_t indexCount = 0, indexStart = 0, sharedLevel = 0;
            if (!mReader.readU32(indexCount) || !mReader.readU32(indexStart) || !mReader.readU32(sharedLevel))
                return false;
            if (sharedLevel != kOwnIndices) {
                // OGRE takes the indices of that level as read so far: only
                // an earlier level's are there.
                if (sharedLevel == 0 || sharedLevel >= level) {
                    say("level of detail " + std::to_string(level) + " of submesh " + std::to_string(subMesh) +
                        " shares the indices of level " + std::to_string(sharedLevel) +
                        ", which is not a generated level before it");
                    return false;
                }
                continue;
            }
            std::uint8_t wideIndices = 0;
            std::uint32_t bufferCount = 0;
            if (!mReader.readU8(wideIndices) || !mReader.readU32(bufferCount)) return false;
            const std::uint64_t indexBytes = std::uint64_t(bufferCount) * (wideIndices ? 4 : 2);
            if (indexBytes > mReader.left()) {
                say("level of detail " + std::to_string(level) + " of submesh " + std::to_string(subMesh) +
                    " claims " + std::to_string(bufferCount) + " indices, " + claim(indexBytes));
                return false;
            }
            if (!mReader.skip(indexBytes)) return false;
        }
        return true;
    }

    // An edge list of a level: its triangles, then its edge groups in chunks
    // of their own; OGRE makes room for the counts before it reads them.
    bool readEdgeList() {
        std::uint16_t level = 0;
        std::uint8_t manual = 0, closed = 0;
        std::uint32_t triangles = 0, groups = 0;
        if (!mReader.readU16(level) || !mReader.readU8(manual)) return false;
        if (manual) return true;
        if (!mReader.readU8(closed) || !mReader.readU32(triangles) || !mReader.readU32(groups)) return false;
        const std::uint64_t triangleBytes = std::uint64_t(triangles) * kEdgeTriangleBytes;
        const std::uint64_t groupBytes = std::uint64_t(groups) * kEdgeGroupHeadBytes;
        if (triangleBytes + groupBytes > mReader.left()) {
            say("an edge list claims " + std::to_string(triangles) + " triangles and " + std::to_string(groups) +
                " edge groups, " + claim(triangleBytes + groupBytes));
            return false;
        }
        return mReader.skip(triangleBytes);
    }

    bool readEdgeGroup() {
        std::uint32_t edges = 0;
        if (!mReader.skip(3 * 4) || !mReader.readU32(edges)) return false;
        const std::uint64_t edgeBytes = std::uint64_t(edges) * kEdgeBytes;
        if (edgeBytes > mReader.left()) {
            say("an edge group claims " + std::to_string(edges) + " edges, " + claim(edgeBytes));
            return false;
        }
        return mReader.skip(edgeBytes);
    }

    bool readPose() {
        // Its name, its own target (OGRE moves the track's, whatever it is), whether it has normals.
        Pose pose;
        std::uint16_t target = 0;
        std::uint8_t withNormals = 0;
        if (!mReader.readLine(pose.name) || !mReader.readU16(target) || !mReader.readU8(withNormals)) return false;
        mPoseWithNormals = withNormals != 0;
        mPoses.push_back(std::move(pose));
        return true;
    }

    bool readPoseVertex() {
        std::uint32_t vertex = 0;
        if (mPoses.empty() || !mReader.readU32(vertex) || !mReader.skip((mPoseWithNormals ? 6 : 3) * 4))
            return false;
        mPoses.back().lastVertex = std::max<std::int64_t>(mPoses.back().lastVertex, vertex);
        return true;
    }

    bool readAnimation(std::uint16_t id) {
        std::string name;
        if (!mReader.readLine(name) || !mReader.skip(4)) return false;  // then its length, or a time
        if (id == kAnimationChunk) mAnimations.push_back(std::move(name));
        return true;
    }

    // OGRE animates a copy of the track's geometry, made only of a geometry
    // with positions; the message is made only when said, as the name may
    // be long and the tracks many.
    bool readTrack() {
        std::uint16_t type = 0;
        if (mAnimations.empty() || !mReader.readU16(type) || !mReader.readU16(mTrackTarget)) return false;
        // OGRE takes the submesh of that number unchecked, and animates a
        // copy of the geometry it names.
        auto what = [this] {
            return "animation '" + mAnimations.back() + "' moves the vertices of " + targetText(mTrackTarget);
        };
        if (mTrackTarget > mSubMeshes) {
            say(what() + ", but the mesh has " + std::to_string(mSubMeshes) + " submeshes");
            return false;
        }
        const Geometry* geometry = target(mTrackTarget);
        if (!geometry) {
            say(what() + ", which the mesh does not have");
            return false;
        }
        if (!geometry->hasPosition) say(what() + ", which have no position");
        return true;
    }

    // A morph key frame holds a position (and a normal) for each vertex of the track's geometry.
    bool readMorphKeyFrame() {
        std::uint8_t withNormals = 0;
        const Geometry* geometry = target(mTrackTarget);
        if (!geometry || !mReader.skip(4) || !mReader.readU8(withNormals)) return false;
        return mReader.skip(std::uint64_t(geometry->vertexCount) * (withNormals ? 6 : 3) * 4);
    }

    // The poses are judged once the walk is done: they may come after.
    bool readPoseReference() {
        std::uint16_t pose = 0;
        if (!mReader.readU16(pose) || !mReader.skip(4)) return false;  // then its influence
        if (mAnimations.empty()) return false;
        mPoseReferences.push_back({mAnimations.size() - 1, mTrackTarget, pose});
        return true;
    }

    // A submesh's extremes are points of three numbers, as many as the
    // chunk's length holds: OGRE asserts on a length of no whole points and
    // makes room for what the length claims.
    bool readExtremes(std::uint32_t length) {
        std::uint16_t subMesh = 0;
        if (!mReader.readU16(subMesh)) return false;
        if (subMesh >= mSubMeshes) {
            say("the extremes are of submesh " + std::to_string(subMesh) + ", of the " +
                std::to_string(mSubMeshes) + " submeshes of the mesh");
            return false;
        }
        const std::uint64_t numberBytes = length < kExtremesHeadBytes ? 0 : length - kExtremesHeadBytes;
        if (length < kExtremesHeadBytes || (numberBytes / 4) % 3 != 0) {
            say("the extremes of submesh " + std::to_string(subMesh) + " are a chunk of " + std::to_string(length) +
                " bytes, which holds no whole points of three numbers");
            return false;
        }
        if (numberBytes > mReader.left()) {
            say("the extremes of submesh " + std::to_string(subMesh) + " claim " + claim(numberBytes));
            return false;
        }
        return mReader.skip(numberBytes / 4 * 4);
    }

    const std::string& mBytes;
    BinaryChunkReader mReader;
    std::string mProblem;
    std::string mText;
    std::map<std::uint16_t, Geometry> mGeometries;
    unsigned mSubMeshes = 0;
    std::uint64_t mVertexBufferBytes = 0;  // of the vertex buffer being read
    std::uint16_t mLevels = 0;              // 0 until the levels of detail are read
    std::vector<Pose> mPoses;
    bool mPoseWithNormals = false;  // of the pose being read
    std::vector<PoseReference> mPoseReferences;
    std::vector<std::string> mAnimations;  // the names, the one being read last
    std::uint16_t mTrackTarget = 0;
};
}  // namespace

std::string meshProblem(const std::string& bytes) { return MeshWalk(bytes).problem(); }

}  // namespace qv::loader
