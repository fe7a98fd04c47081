#include "Quivrance/Loader/Checks/BinaryChunkReader.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "Quivrance/Loader/SceneValues.h"

#include <OgreHardwareVertexBuffer.h>
#include <OgreRenderOperation.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace qv::loader {

namespace {
// The chunks of OGRE's mesh files.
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
constexpr std::uint16_t kLodUsageChunk = 0x8100;  // an older writer's level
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
// A track's types of vertex animation, as OGRE's VertexAnimationType
// numbers them (0 is none). OGRE takes the file's number into that type
// unchecked.
constexpr std::uint16_t kMorphTrack = 1;
constexpr std::uint16_t kPoseTrack = 2;
// The numbers of OGRE's vertex element types and semantics, and of its
// operations: lists, strips, fans and patches, then lists and strips with
// adjacency.
constexpr std::uint16_t kLastElementType = Ogre::VET_USHORT4_NORM;
constexpr std::uint16_t kFirstElementSemantic = Ogre::VES_POSITION;
constexpr std::uint16_t kLastElementSemantic = Ogre::VES_TANGENT;
constexpr std::uint16_t kFirstOperation = Ogre::RenderOperation::OT_POINT_LIST;
constexpr std::uint16_t kLastPatchOperation = Ogre::RenderOperation::OT_PATCH_32_CONTROL_POINT;
constexpr std::uint16_t kFirstAdjacentOperation = Ogre::RenderOperation::OT_LINE_LIST_ADJ;
constexpr std::uint16_t kLastAdjacentOperation = Ogre::RenderOperation::OT_TRIANGLE_STRIP_ADJ;
// The geometry chunks of the oldest forms: a geometry's positions stand
// bare after its vertex count, its other values follow in chunks of these.
constexpr std::uint16_t kOldNormalsChunk = 0x5100;
constexpr std::uint16_t kOldColoursChunk = 0x5200;
constexpr std::uint16_t kOldTexCoordsChunk = 0x5300;
constexpr std::uint64_t kBoneAssignmentBytes = 4 + 2 + 4;
// A generated level's submesh that has indices of its own, not another level's.
constexpr std::uint32_t kOwnIndices = 0xFFFFFFFF;
// An edge list's triangle: two sets, three vertices, three shared vertices, a normal.
constexpr std::uint64_t kEdgeTriangleBytes = 8 * 4 + 4 * 4;
// An edge group's chunk header and counts (the older form has no triangle
// range); an edge: six numbers and a flag.
constexpr std::uint64_t kEdgeGroupHeadBytes = 6 + 4 * 4;
constexpr std::uint64_t kOldEdgeGroupHeadBytes = 6 + 2 * 4;
constexpr std::uint64_t kEdgeBytes = 6 * 4 + 1;
constexpr std::uint32_t kChunkHeaderBytes = 6;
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

// What the walk knows of a geometry: its vertex count, the source of its
// position and the sources given a buffer. Geometry 0 is the shared one,
// geometry i + 1 submesh i's own.
struct Geometry {
    std::uint32_t vertexCount = 0;
    int positionSource = -1;  // of the first position element of index 0, as OGRE finds it
    std::size_t positionSize = 0;
    int normalSource = -1;  // of the first normal element of index 0
    std::size_t normalSize = 0;
    std::vector<std::uint16_t> boundSources;
    std::map<std::uint16_t, std::uint16_t> vertexSizes;  // by bind index, the last bound
    // Where each element of the declaration ends in a vertex of its source.
    std::vector<std::pair<std::uint16_t, std::uint64_t>> elementEnds;
    // OGRE moves or skins a copy of the positions, which it takes from the
    // buffer bound to the position's source.
    bool hasPosition() const {
        return positionSource >= 0 && std::find(boundSources.begin(), boundSources.end(),
                                                std::uint16_t(positionSource)) != boundSources.end();
    }
    // OGRE morphs positions in a buffer of their own, or positions and
    // normals alone in theirs when both key frames it blends between have
    // normals; else it asserts.
    bool morphs(bool everyFrameHasNormals) const {
        const auto bound = vertexSizes.find(std::uint16_t(positionSource));
        if (bound == vertexSizes.end()) return true;  // said as positions missing
        if (bound->second == positionSize) return true;
        return everyFrameHasNormals && normalSource == positionSource && positionSize + normalSize == bound->second;
    }
};

// What the walk knows of a submesh: whether it draws the shared vertices,
// and the index count of each level's buffer.
struct SubMesh {
    bool sharedVertices = false;
    std::vector<std::uint32_t> levelIndexCounts;  // by level - 1; 0 for a manual level
};

// The forms OGRE 1.12 reads, newest first, by their version lines. Each
// reads as the one before it but for what it changes: 1.8 writes the
// levels of detail otherwise (a strategy, one flag of manual levels, a
// chunk for each level); 1.41 gives poses and morph key frames no normals;
// 1.40 names no strategy; 1.30 writes edge lists without the closed flag
// and the triangle ranges of their groups, which OGRE works out by sorting
// the triangles; 1.20 and 1.10 write a geometry's values each in a buffer
// of their own, the positions bare.
enum class MeshForm { V1_100, V1_8, V1_41, V1_40, V1_30, V1_20, V1_10, Unknown };

MeshForm formOf(const std::string& version) {
    const std::pair<const char*, MeshForm> forms[] = {
        {"[MeshSerializer_v1.100]", MeshForm::V1_100}, {"[MeshSerializer_v1.8]", MeshForm::V1_8},
        {"[MeshSerializer_v1.41]", MeshForm::V1_41},   {"[MeshSerializer_v1.40]", MeshForm::V1_40},
        {"[MeshSerializer_v1.30]", MeshForm::V1_30},   {"[MeshSerializer_v1.20]", MeshForm::V1_20},
        {"[MeshSerializer_v1.10]", MeshForm::V1_10}};
    for (const auto& [line, form] : forms)
        if (version == line) return form;
    return MeshForm::Unknown;
}

// Walks a mesh as OGRE 1.12 reads it and says the first value that would
// end the process inside OGRE, have it read past the file or allocate what
// the file cannot hold. OGRE reads by the content of the chunks, not by
// their lengths: each record reads the chunks it knows while the file goes
// on, and leaves the first it does not know to the record above it, backing
// over its header; the file reads chunk headers until its end, reading a
// mesh at each mesh chunk. The walk takes the same steps, so it counts the
// poses, submeshes and levels OGRE counts.
class MeshWalk {
public:
    explicit MeshWalk(const std::string& bytes) : mBytes(bytes), mReader(bytes) {}

    std::string problem() {
        // OGRE refuses a file of no version it knows itself.
        if (!mReader.readHeader()) return "";
        mForm = formOf(mReader.version());
        if (mForm == MeshForm::Unknown) return "";
        const std::size_t headerEnd = mReader.position();
        std::uint16_t id = 0;
        std::uint32_t length = 0;
        bool meshRead = false;
        if (!atEnd() && readChunkHeader(id, length)) {
            while (!atEnd()) {
                if (id == kMeshChunk) {
                    const std::uint64_t meshEnd = std::uint64_t(mReader.position()) - kChunkHeaderBytes + length;
                    if (!readMesh()) break;
                    // OGRE reads chunk headers on, to a mesh chunk if one comes.
                    const bool stopped = !atEnd() && mLeftOut.empty();
                    if (stopped) sayLeftOut();
                    if (!meshRead) sayShortOfMeshChunk(meshEnd, stopped);
                    meshRead = true;
                }
                // OGRE reads the bytes too few for a header after a mesh it
                // stopped reading as one, finds the file's end and stops:
                // they are of the rest said left out.
                if (atEnd() || (meshRead && mReader.left() < kChunkHeaderBytes) || !readChunkHeader(id, length))
                    break;
            }
        }
        if (mProblem.empty() && !meshRead) sayNoMesh(headerEnd);
        if (mProblem.empty()) judgeWhole();
        return mProblem;
    }

    // What OGRE leaves out of the file, once problem() found none.
    const std::string& leftOut() const { return mLeftOut; }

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

    // What can only be judged once all is read: OGRE plays an animation's
    // poses, skins the geometries and draws the submeshes.
    void judgeWhole() {
        for (const PoseReference& reference : mPoseReferences) sayPoseProblem(reference);
        for (std::size_t index = 0; index < mSubMeshList.size() && mProblem.empty(); ++index) {
            const SubMesh& subMesh = mSubMeshList[index];
            const std::string what = "submesh " + std::to_string(index);
            // An index past the vertices is the collision shapes' to say: drawn, it reads nothing past them.
            if (subMesh.sharedVertices && !target(0))
                say(what + " draws the shared vertices, which the mesh does not have");
        }
        // In each frame that no animation moved the shared geometry, OGRE
        // puts its positions back into the copy it animates, which it made
        // only if an animation moves the shared geometry.
        if (mFirstTrack && !mTrackTypes.count(0) && target(0))
            say("animation '" + mAnimations[mFirstTrack->first] + "' moves the vertices of " +
                targetText(mFirstTrack->second) +
                ", but no animation moves the shared geometry: OGRE plays the vertex animations of a mesh with "
                "shared geometry only if one of them moves it");
        // OGRE skins a copy of the positions of every geometry of a mesh with a skeleton.
        if (!mSkeletonName.empty()) {
            for (const auto& [number, geometry] : mGeometries) {
                if (!geometry.hasPosition()) {
                    say("the mesh is skinned by the skeleton '" + mSkeletonName + "', but the vertices of " +
                        targetText(number) + " have no position");
                    break;
                }
            }
        }
        for (const auto& [index, name] : mSubMeshNames) {
            if (index >= mSubMeshList.size()) {
                say("the submesh name '" + name + "' names submesh " + std::to_string(index) + ", but the mesh has " +
                    std::to_string(mSubMeshList.size()) + " submeshes");
                break;
            }
        }
    }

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

    // The mesh stops at a chunk it does not hold there: OGRE reads none of
    // what follows (but a mesh chunk it may come to, reading chunk headers).
    void sayLeftOut() {
        std::uint16_t id = 0;
        mReader.peekU16At(mReader.position(), id);
        char idText[8];
        std::snprintf(idText, sizeof idText, "0x%04X", unsigned(id));
        mLeftOut = "the mesh is read up to byte " + std::to_string(mReader.position()) + ", where a chunk " + idText +
                   " stands that has no place there; the " + std::to_string(mReader.left()) +
                   " bytes from there on are left out";
    }

    // The current form's writer gives the mesh chunk the length of the rest
    // of the file: a file ending short of it lost its end, though OGRE finds
    // every record it reads whole. Older writers' lengths say nothing of the
    // file (the 1.40 form's run past it).
    void sayShortOfMeshChunk(std::uint64_t meshEnd, bool stopped) {
        if (mForm != MeshForm::V1_100 || meshEnd <= mBytes.size()) return;
        const std::string shortBy = std::to_string(meshEnd - mBytes.size()) + " bytes short of the end of its mesh chunk";
        if (stopped)
            mLeftOut += "; the file is " + shortBy + ", bytes are missing";
        else if (mLeftOut.empty())
            mLeftOut = "the file ends at byte " + std::to_string(mBytes.size()) + ", " + shortBy +
                       ": the mesh is cut there, what it held from there on is left out";
    }

    // A file of no mesh chunk (cut right after its header, or holding
    // others alone): OGRE makes an empty mesh of it, which no writer does.
    void sayNoMesh(std::size_t headerEnd) {
        if (!mLeftOut.empty()) return;
        if (mBytes.size() == headerEnd)
            mLeftOut = "the file ends at byte " + std::to_string(headerEnd) +
                       ", right after its header, without a mesh chunk; the mesh is empty";
        else
            mLeftOut = "the file holds no mesh chunk; the " + std::to_string(mBytes.size() - headerEnd) +
                       " bytes after its header are left out, and the mesh is empty";
    }

    void say(std::string problem) {
        if (mProblem.empty()) mProblem = std::move(problem);
    }
    // A record the file's end cuts: OGRE would read on past it. Returns false.
    bool cut(const std::string& what) {
        say("the file ends at byte " + std::to_string(mBytes.size()) + ", inside " + what);
        return false;
    }
    std::string claim(std::uint64_t bytes) const { return claimText(bytes, mBytes.size()); }
    // The bytes a count of the record being read may claim: to the end of
    // its chunk, in the form whose writer gives those lengths exactly, else
    // to the file's end.
    std::uint64_t room() const {
        if (!mRecordEnd) return mReader.left();
        return std::min<std::uint64_t>(mReader.left(), *mRecordEnd > mReader.position() ? *mRecordEnd - mReader.position() : 0);
    }
    std::string claimedOfRoom(std::uint64_t bytes) const {
        if (!mRecordEnd || room() == mReader.left()) return claim(bytes);
        return std::to_string(bytes) + " bytes, more than the " + std::to_string(room()) + " bytes left of its chunk";
    }
    bool atEnd() const { return mReader.left() == 0; }
    // The geometry a track names by OGRE's target number, or null when the
    // mesh has none of that number.
    Geometry* target(std::uint16_t number) {
        auto found = mGeometries.find(number);
        return found == mGeometries.end() ? nullptr : &found->second;
    }
    static std::string targetText(std::uint16_t number) {
        return number == 0 ? "the shared geometry" : "submesh " + std::to_string(number - 1);
    }
    // Whether the form is `form` or older.
    bool formAtMost(MeshForm form) const { return mForm >= form; }
    bool normalsFlagged() const { return !formAtMost(MeshForm::V1_41); }

    // A header the file's end follows, of a chunk whose length says it holds
    // more (the writer gives an empty submesh name table its header alone):
    // OGRE reads it, finds the end and stops, without the record; what it
    // loses is said, the mesh kept.
    bool readChunkHeader(std::uint16_t& id, std::uint32_t& length) {
        if (!mReader.readChunk(id, length)) return cut("a chunk header");
        if (atEnd() && length > kChunkHeaderBytes && mLeftOut.empty()) {
            char idText[8];
            std::snprintf(idText, sizeof idText, "0x%04X", unsigned(id));
            mLeftOut = "the file ends at byte " + std::to_string(mBytes.size()) + ", right after the header of a chunk " +
                       idText + ", without its record; the chunk is left out";
        }
        return true;
    }
    bool readU8(std::uint8_t& value, const std::string& what) { return mReader.readU8(value) || cut(what); }
    bool readU16(std::uint16_t& value, const std::string& what) { return mReader.readU16(value) || cut(what); }
    bool readU32(std::uint32_t& value, const std::string& what) { return mReader.readU32(value) || cut(what); }
    bool readFloat(float& value, const std::string& what) { return mReader.readFloat(value) || cut(what); }
    bool skip(std::uint64_t bytes, const std::string& what) { return mReader.skip(bytes) || cut(what); }
    // A flag OGRE reads into a bool and tests: what the compiler makes of
    // another byte is no one's to say.
    bool readFlag(bool& value, const std::string& what) {
        std::uint8_t byte = 0;
        if (!readU8(byte, what)) return false;
        if (byte > 1) {
            say(what + " is " + std::to_string(byte) + ", neither 0 nor 1");
            return false;
        }
        value = byte != 0;
        return true;
    }

    // A name as OGRE reads one; at the file's end, what is left.
    std::string readText() {
        std::string text;
        mReader.readLine(text);
        return text;
    }

    // OGRE's loop over the chunks inside a record: while the file goes on
    // and the next chunk is one of `ids`, read it; leave the one that ends
    // the loop to the record above, backing over its header. False when the
    // walk stops.
    template <typename ReadOne>
    bool readInner(std::initializer_list<std::uint16_t> ids, ReadOne readOne) {
        if (atEnd() || endsInsideNextHeader()) return true;
        std::uint16_t id = 0;
        std::uint32_t length = 0;
        std::size_t headerAt = mReader.position();
        if (!readChunkHeader(id, length)) return false;
        while (!atEnd() && std::find(ids.begin(), ids.end(), id) != ids.end()) {
            if (!readOne(id, length)) return false;
            if (atEnd() || endsInsideNextHeader()) return true;
            headerAt = mReader.position();
            if (!readChunkHeader(id, length)) return false;
        }
        if (!atEnd()) mReader.seek(headerAt);
        return true;
    }

    // The file ends inside the header of the chunk a record's loop would
    // read next: OGRE reads the bytes there are, finds the end and stops,
    // keeping what came before, as for the file cut at the header's start.
    bool endsInsideNextHeader() {
        const std::uint64_t left = mReader.left();
        if (left == 0 || left >= kChunkHeaderBytes) return false;
        if (mLeftOut.empty())
            mLeftOut = "the file ends at byte " + std::to_string(mBytes.size()) +
                       ", inside a chunk header; what comes before it is kept";
        return mReader.skip(left);
    }

    bool readMesh() {
        std::uint8_t skeletallyAnimated = 0;  // read, never used
        if (!readU8(skeletallyAnimated, "the mesh chunk")) return false;
        return readInner({kGeometryChunk, kSubMeshChunk, kSkeletonLinkChunk, kMeshBoneAssignmentChunk, kMeshLodChunk,
                          kMeshBoundsChunk, kSubMeshNameTableChunk, kEdgeListsChunk, kPosesChunk, kAnimationsChunk,
                          kExtremesChunk},
                         [this](std::uint16_t id, std::uint32_t length) { return readMeshPart(id, length); });
    }

    bool readMeshPart(std::uint16_t id, std::uint32_t length) {
        switch (id) {
        case kGeometryChunk:
            // OGRE makes the shared geometry anew and loses the one before.
            if (target(0)) {
                say("the shared geometry is given twice");
                return false;
            }
            return readGeometry(0);
        case kSubMeshChunk: return readSubMesh();
        case kSkeletonLinkChunk: mSkeletonName = readText(); return true;
        case kMeshBoneAssignmentChunk: return skip(kBoneAssignmentBytes, "a bone assignment");
        case kMeshBoundsChunk: return readBounds();
        case kSubMeshNameTableChunk: return readSubMeshNames();
        case kMeshLodChunk:
            return readHeldToChunk("the levels of detail", length,
                                   [this] { return formAtMost(MeshForm::V1_8) ? readOlderLevels() : readLevels(); });
        case kEdgeListsChunk:
            return readHeldToChunk("the edge lists", length, [this] {
                return readInner({kEdgeListChunk}, [this](std::uint16_t, std::uint32_t) { return readEdgeList(); });
            });
        case kPosesChunk: return readInner({kPoseChunk}, [this](std::uint16_t, std::uint32_t) { return readPose(); });
        case kAnimationsChunk:
            return readInner({kAnimationChunk}, [this](std::uint16_t, std::uint32_t) { return readAnimation(); });
        case kExtremesChunk: return readExtremes(length);
        default: return false;
        }
    }

    // A record whose counts and indices say how much it holds (the levels
    // of detail, the edge lists), read from just after its chunk's header.
    // OGRE reads it by those counts, on into the chunks after it when they
    // claim more than the chunk holds: the current form's writer gives the
    // chunk its record's length (measured in every form OGRE 1.12 writes,
    // but OGRE's own reader notes that older writers' levels of detail
    // have lengths that are not theirs), so in that form the record is held
    // to its chunk, in the older ones to the file.
    template <typename ReadRecord>
    bool readHeldToChunk(const char* what, std::uint32_t length, ReadRecord readRecord) {
        const std::uint64_t end = std::uint64_t(mReader.position()) - kChunkHeaderBytes + length;
        if (mForm == MeshForm::V1_100) mRecordEnd = end;
        const bool read = readRecord();
        mRecordEnd.reset();
        // A file ending inside the next chunk's header is read to its end, as said.
        const bool endsInHeader = atEnd() && mBytes.size() - end < kChunkHeaderBytes;
        if (!read || mForm != MeshForm::V1_100 || mReader.position() <= end || endsInHeader) return read;
        say(std::string(what) + " run to byte " + std::to_string(mReader.position()) +
            ", past the end of their chunk at byte " + std::to_string(end));
        return false;
    }

    // A geometry: its vertex count, then its declaration and buffers.
    bool readGeometry(std::uint16_t number) {
        const std::string what = targetText(number);
        mGeometries[number] = Geometry();
        if (!readU32(mGeometries[number].vertexCount, "the vertex count of " + what)) return false;
        if (formAtMost(MeshForm::V1_20)) return readOldGeometry(number);
        return readInner({kVertexDeclarationChunk, kVertexBufferChunk},
                         [&](std::uint16_t id, std::uint32_t) {
                             if (id == kVertexBufferChunk) return readVertexBuffer(number);
                             return readInner({kVertexElementChunk}, [&](std::uint16_t, std::uint32_t) {
                                 return readVertexElement(number);
                             });
                         }) &&
               elementsFitTheirVertices(number);
    }

    // OGRE checks a buffer's vertex size against the sizes of its source's
    // elements, not their offsets: an element past the end of a vertex
    // has OGRE read and animate past the buffer.
    bool elementsFitTheirVertices(std::uint16_t number) {
        const Geometry& geometry = mGeometries[number];
        for (const auto& [source, end] : geometry.elementEnds) {
            const auto bound = geometry.vertexSizes.find(source);
            if (bound != geometry.vertexSizes.end() && end > bound->second) {
                say("a vertex element of " + targetText(number) + " ends at byte " + std::to_string(end) +
                    " of a vertex, past the end of the " + std::to_string(bound->second) +
                    "-byte vertices of its buffer");
                return false;
            }
        }
        return true;
    }

    // The oldest forms' geometry: its positions, then buffers of normals,
    // colours and texture coordinates, each bound to the next source. OGRE
    // makes room for each buffer before it reads it, and refuses texture
    // coordinates of no 1 to 4 dimensions.
    bool readOldGeometry(std::uint16_t number) {
        Geometry& geometry = mGeometries[number];
        std::uint16_t source = 0;
        geometry.positionSource = 0;
        geometry.positionSize = 12;
        if (!readOldBuffer(number, source++, 12)) return false;
        return readInner({kOldNormalsChunk, kOldColoursChunk, kOldTexCoordsChunk}, [&](std::uint16_t id, std::uint32_t) {
            std::uint16_t valueBytes = id == kOldColoursChunk ? 4 : 12;
            if (id == kOldNormalsChunk && geometry.normalSource < 0) {
                geometry.normalSource = source;
                geometry.normalSize = 12;
            }
            if (id == kOldTexCoordsChunk) {
                std::uint16_t dimensions = 0;
                if (!readU16(dimensions, "the texture coordinates of " + targetText(number))) return false;
                if (dimensions < 1 || dimensions > 4) {
                    say("the texture coordinates of " + targetText(number) + " have " + std::to_string(dimensions) +
                        " dimensions, not 1 to 4");
                    return false;
                }
                valueBytes = std::uint16_t(4 * dimensions);
            }
            return readOldBuffer(number, source++, valueBytes);
        });
    }

    bool readOldBuffer(std::uint16_t number, std::uint16_t source, std::uint16_t vertexSize) {
        Geometry& geometry = mGeometries[number];
        const std::uint64_t bytes = std::uint64_t(geometry.vertexCount) * vertexSize;
        if (bytes > mReader.left()) {
            say("a vertex buffer claims " + std::to_string(geometry.vertexCount) + " vertices of " +
                std::to_string(vertexSize) + " bytes, " + claim(bytes));
            return false;
        }
        geometry.boundSources.push_back(source);
        geometry.vertexSizes[source] = vertexSize;
        return skip(bytes, "a vertex buffer of " + targetText(number));
    }

    // OGRE takes an element's type and semantic into its types of them
    // unchecked; what it and the engine read of an element then is no value
    // of its type, or one OGRE's code does not know: its sizes are 0, its
    // lookups throw.
    bool readVertexElement(std::uint16_t number) {
        const std::string what = "a vertex element of " + targetText(number);
        std::uint16_t element[5] = {};  // source, type, semantic, offset, index
        for (std::uint16_t& value : element)
            if (!readU16(value, what)) return false;
        if (element[1] > kLastElementType) {
            say(what + " is of type " + std::to_string(element[1]) + ", none of OGRE's vertex element types (0 to " +
                std::to_string(kLastElementType) + ")");
            return false;
        }
        if (element[2] < kFirstElementSemantic || element[2] > kLastElementSemantic) {
            say(what + " has the semantic " + std::to_string(element[2]) +
                ", none of OGRE's vertex element semantics (" + std::to_string(kFirstElementSemantic) + " to " +
                std::to_string(kLastElementSemantic) + ")");
            return false;
        }
        Geometry& geometry = mGeometries[number];
        const std::size_t size = Ogre::VertexElement::getTypeSize(Ogre::VertexElementType(element[1]));
        geometry.elementEnds.emplace_back(element[0], std::uint64_t(element[3]) + size);
        // OGRE looks positions and normals up by semantic and index 0: an
        // element of another index is none to it.
        if (element[4] != 0) return true;
        if (element[2] == Ogre::VES_POSITION && geometry.positionSource < 0) {
            geometry.positionSource = element[0];
            geometry.positionSize = size;
        }
        if (element[2] == Ogre::VES_NORMAL && geometry.normalSource < 0) {
            geometry.normalSource = element[0];
            geometry.normalSize = size;
        }
        return true;
    }

    // A buffer's bind index and vertex size, then its data in a chunk of
    // its own, which OGRE reads without looking for the file's end.
    bool readVertexBuffer(std::uint16_t number) {
        const std::string what = "a vertex buffer of " + targetText(number);
        std::uint16_t bindIndex = 0, vertexSize = 0;
        if (!readU16(bindIndex, what) || !readU16(vertexSize, what)) return false;
        const std::uint32_t vertexCount = mGeometries[number].vertexCount;
        const std::uint64_t bytes = std::uint64_t(vertexCount) * vertexSize;
        if (bytes > mReader.left()) {
            say("a vertex buffer claims " + std::to_string(vertexCount) + " vertices of " +
                std::to_string(vertexSize) + " bytes, " + claim(bytes));
            return false;
        }
        std::uint16_t id = 0;
        std::uint32_t length = 0;
        if (!readChunkHeader(id, length)) return false;
        // For the shared geometry OGRE would skip by that chunk's length, wherever it leads.
        if (id != kVertexBufferDataChunk) {
            say(what + " is not followed by its data");
            return false;
        }
        mGeometries[number].boundSources.push_back(bindIndex);
        mGeometries[number].vertexSizes[bindIndex] = vertexSize;
        return skip(bytes, what);
    }

    bool readSubMesh() {
        const std::size_t index = mSubMeshList.size();
        mSubMeshList.emplace_back();
        const std::string what = "submesh " + std::to_string(index);
        readText();  // its material
        bool wideIndices = false;
        std::uint32_t indexCount = 0;
        if (!readFlag(mSubMeshList[index].sharedVertices, what + "'s flag of shared vertices") ||
            !readU32(indexCount, what) || !readFlag(wideIndices, what + "'s flag of 32-bit indices"))
            return false;
        const std::uint64_t indexBytes = std::uint64_t(indexCount) * (wideIndices ? 4 : 2);
        if (indexBytes > mReader.left()) {
            say(what + " claims " + std::to_string(indexCount) + " indices, " + claim(indexBytes));
            return false;
        }
        if (!skip(indexBytes, what + "'s indices")) return false;
        if (!mSubMeshList[index].sharedVertices) {
            std::uint16_t id = 0;
            std::uint32_t length = 0;
            if (!readChunkHeader(id, length)) return false;
            if (id != kGeometryChunk) {
                say(what + " draws vertices of its own, but no geometry follows it");
                return false;
            }
            if (!readGeometry(std::uint16_t(index + 1))) return false;
        }
        return readInner({kSubMeshBoneAssignmentChunk, kSubMeshOperationChunk, kSubMeshTextureAliasChunk},
                         [&](std::uint16_t id, std::uint32_t) {
                             if (id == kSubMeshOperationChunk) return readOperation(what);
                             if (id == kSubMeshBoneAssignmentChunk)
                                 return skip(kBoneAssignmentBytes, "a bone assignment of " + what);
                             readText();  // a texture alias: its name, then the texture's
                             readText();
                             return true;
                         });
    }

    // OGRE takes a submesh's operation into its type of them unchecked.
    bool readOperation(const std::string& what) {
        std::uint16_t operation = 0;
        if (!readU16(operation, what + "'s operation")) return false;
        const bool known = (operation >= kFirstOperation && operation <= kLastPatchOperation) ||
                           (operation >= kFirstAdjacentOperation && operation <= kLastAdjacentOperation);
        if (!known) {
            say(what + " draws by operation type " + std::to_string(operation) + ", none of OGRE's (" +
                std::to_string(kFirstOperation) + " to " + std::to_string(kLastPatchOperation) + ", " +
                std::to_string(kFirstAdjacentOperation) + " to " + std::to_string(kLastAdjacentOperation) + ")");
            return false;
        }
        return true;
    }

    bool readBounds() {
        float minimum[3], maximum[3], radius = 0;
        const char* what = "the mesh's bounds";
        if (!readFloat(minimum[0], what) || !readFloat(minimum[1], what) || !readFloat(minimum[2], what) ||
            !readFloat(maximum[0], what) || !readFloat(maximum[1], what) || !readFloat(maximum[2], what) ||
            !readFloat(radius, what))
            return false;
        say(boundsProblem(minimum, maximum, radius));
        return mProblem.empty();
    }

    // OGRE names the submeshes by number once the table is read, unchecked.
    bool readSubMeshNames() {
        return readInner({kSubMeshNameChunk}, [this](std::uint16_t, std::uint32_t) {
            std::uint16_t index = 0;
            if (!readU16(index, "the submesh name table")) return false;
            mSubMeshNames[index] = readText();
            return true;
        });
    }

    // The levels of detail past the full one, each a chunk of a manual
    // level (its value and mesh name) or of a generated one (its value,
    // then for each submesh its indices or the earlier level whose indices
    // it shares). OGRE asserts that a mesh has a level at least, the full
    // detail, and that the levels it reads are the first a submesh has.
    bool readLevels() {
        if (!mManualLevels.empty()) {
            say("the mesh's levels of detail are given twice");
            return false;
        }
        readText();  // the strategy
        std::uint16_t levels = 0;
        if (!readU16(levels, "the mesh's levels of detail")) return false;
        if (levels == 0) {
            say("the mesh's levels of detail number 0, without the full detail");
            return false;
        }
        mManualLevels.assign(levels, false);
        for (SubMesh& subMesh : mSubMeshList) subMesh.levelIndexCounts.assign(levels - 1, 0);
        for (std::uint32_t level = 1; level < levels; ++level) {
            const std::string what = "level of detail " + std::to_string(level);
            std::uint16_t id = 0;
            std::uint32_t length = 0;
            float value = 0;
            if (!readChunkHeader(id, length)) return false;
            if (id != kLodManualChunk && id != kLodGeneratedChunk) {
                say(what + " is neither a manual nor a generated level");
                return false;
            }
            if (!readFloat(value, what)) return false;
            if (id == kLodManualChunk) {
                mManualLevels[level] = true;
                readText();  // its mesh, which the mesh's load judges
            } else if (!readGeneratedLevel(level)) {
                return false;
            }
        }
        return true;
    }

    // An older writer's levels: the strategy (none before 1.41: OGRE takes
    // distances), the level count and one flag of manual levels for all,
    // then each level past the full one in a chunk of its own: its value,
    // then a chunk of its mesh's name, or one chunk of indices for each
    // submesh.
    bool readOlderLevels() {
        if (!mManualLevels.empty()) {
            say("the mesh's levels of detail are given twice");
            return false;
        }
        if (!formAtMost(MeshForm::V1_40)) readText();  // the strategy
        std::uint16_t levels = 0;
        bool manual = false;
        if (!readU16(levels, "the mesh's levels of detail") ||
            !readFlag(manual, "the mesh's flag of manual levels of detail"))
            return false;
        if (levels == 0) {
            say("the mesh's levels of detail number 0, without the full detail");
            return false;
        }
        mManualLevels.assign(levels, manual);
        mManualLevels[0] = false;
        for (SubMesh& subMesh : mSubMeshList) subMesh.levelIndexCounts.assign(levels - 1, 0);
        for (std::uint32_t level = 1; level < levels; ++level) {
            const std::string what = "level of detail " + std::to_string(level);
            std::uint16_t id = 0;
            std::uint32_t length = 0;
            float value = 0;
            if (!readChunkHeader(id, length)) return false;
            if (id != kLodUsageChunk) {
                say(what + " is missing");
                return false;
            }
            if (!readFloat(value, what)) return false;
            const std::size_t parts = manual ? 1 : mSubMeshList.size();
            for (std::size_t part = 0; part < parts; ++part) {
                if (!readChunkHeader(id, length)) return false;
                if (id != (manual ? kLodManualChunk : kLodGeneratedChunk)) {
                    say(what + " is not a " + (manual ? "manual" : "generated") + " level, as the mesh says");
                    return false;
                }
                if (manual) {
                    readText();  // its mesh, which the mesh's load judges
                    continue;
                }
                const std::string subWhat = what + " of submesh " + std::to_string(part);
                std::uint32_t indexCount = 0;
                bool wideIndices = false;
                if (!readU32(indexCount, subWhat) || !readFlag(wideIndices, subWhat + "'s flag of 32-bit indices"))
                    return false;
                if (!skipIndices(indexCount, wideIndices, subWhat)) return false;
                mSubMeshList[part].levelIndexCounts[level - 1] = indexCount;
            }
        }
        return true;
    }

    // A level's indices; OGRE makes room for them before it reads them.
    bool skipIndices(std::uint32_t count, bool wideIndices, const std::string& what) {
        const std::uint64_t indexBytes = std::uint64_t(count) * (wideIndices ? 4 : 2);
        if (indexBytes > room()) {
            say(what + " claims " + std::to_string(count) + " indices, " + claimedOfRoom(indexBytes));
            return false;
        }
        return skip(indexBytes, what + "'s indices");
    }

    bool readGeneratedLevel(std::uint32_t level) {
        for (std::size_t index = 0; index < mSubMeshList.size(); ++index) {
            SubMesh& subMesh = mSubMeshList[index];
            const std::string what =
                "level of detail " + std::to_string(level) + " of submesh " + std::to_string(index);
            std::uint32_t indexCount = 0, indexStart = 0, sharedLevel = 0, bufferCount = 0;
            if (!readU32(indexCount, what) || !readU32(indexStart, what) || !readU32(sharedLevel, what))
                return false;
            if (sharedLevel != kOwnIndices) {
                // OGRE takes the indices of that level as read so far: only
                // an earlier level's are there.
                if (sharedLevel == 0 || sharedLevel >= level || mManualLevels[sharedLevel]) {
                    say(what + " shares the indices of level " + std::to_string(sharedLevel) +
                        ", which is not a generated level before it");
                    return false;
                }
                bufferCount = subMesh.levelIndexCounts[sharedLevel - 1];
            } else {
                bool wideIndices = false;
                if (!readFlag(wideIndices, what + "'s flag of 32-bit indices") ||
                    !readU32(bufferCount, what))
                    return false;
                if (!skipIndices(bufferCount, wideIndices, what)) return false;
            }
            subMesh.levelIndexCounts[level - 1] = bufferCount;
            // OGRE draws the indices from the start it is given.
            if (std::uint64_t(indexStart) + indexCount > bufferCount) {
                say(what + " draws indices " + std::to_string(indexStart) + " to " +
                    std::to_string(std::uint64_t(indexStart) + indexCount) + ", of the " +
                    std::to_string(bufferCount) + " it has");
                return false;
            }
        }
        return true;
    }

    // An edge list of a level: its triangles, then its edge groups; OGRE
    // makes room for the counts before it reads them, and takes the
    // geometry of each group unchecked. A list it takes for a manual
    // level's it never frees.
    bool readEdgeList() {
        const bool older = formAtMost(MeshForm::V1_30);
        std::uint16_t level = 0;
        bool manual = false, closed = false;
        std::uint32_t triangles = 0, groups = 0;
        if (!readU16(level, "an edge list") || !readFlag(manual, "an edge list's flag of a manual level")) return false;
        if (manual) return true;
        // OGRE takes the level of that number unchecked, writing the list
        // past the levels it has.
        const std::size_t levels = std::max<std::size_t>(mManualLevels.size(), 1);
        if (level >= levels) {
            say("an edge list is of level of detail " + std::to_string(level) + ", of the " + std::to_string(levels) +
                " levels of detail of the mesh");
            return false;
        }
        if (level > 0 && mManualLevels[level]) {
            say("the edge list of level of detail " + std::to_string(level) +
                " is not marked manual, but the level is a manual one");
            return false;
        }
        // OGRE gives the level the list it reads and loses the one before.
        if (!mEdgeListLevels.insert(level).second) {
            say("the edge list of level of detail " + std::to_string(level) + " is given twice");
            return false;
        }
        if ((!older && !readFlag(closed, "an edge list's flag of a closed mesh")) ||
            !readU32(triangles, "an edge list") || !readU32(groups, "an edge list"))
            return false;
        const std::uint64_t triangleBytes = std::uint64_t(triangles) * kEdgeTriangleBytes;
        const std::uint64_t groupBytes = std::uint64_t(groups) * (older ? kOldEdgeGroupHeadBytes : kEdgeGroupHeadBytes);
        if (triangleBytes + groupBytes > room()) {
            say("an edge list claims " + std::to_string(triangles) + " triangles and " + std::to_string(groups) +
                " edge groups, " + claimedOfRoom(triangleBytes + groupBytes));
            return false;
        }
        bool sorted = true;
        if (older ? !readOlderTriangles(triangles, groups, sorted) : !skip(triangleBytes, "an edge list's triangles"))
            return false;
        // The triangles the edges name: those OGRE renumbers as it sorts
        // them; in the forms that give each group its range of triangles,
        // all of the list's, as each group's range.
        const std::uint32_t named = older ? (sorted ? 0 : triangles) : triangles;
        for (std::uint32_t group = 0; group < groups; ++group)
            if (!readEdgeGroup(group, older, named)) return false;
        return true;
    }

    // The older form's triangles, which OGRE sorts by their vertex set, the
    // set being the number of the edge group (a lone group takes them all),
    // looked up unchecked. `sorted` is left false when they do not come in
    // runs of one set each: OGRE then moves them and renumbers the
    // triangles the edges name.
    bool readOlderTriangles(std::uint32_t triangles, std::uint32_t groups, bool& sorted) {
        std::vector<bool> begun(groups, false);
        std::uint32_t last = groups;
        for (std::uint32_t triangle = 0; triangle < triangles; ++triangle) {
            // Made only when said: the triangles may be many.
            auto what = [triangle] { return "triangle " + std::to_string(triangle) + " of an edge list"; };
            std::uint32_t indexSet = 0, vertexSet = 0;
            if (!mReader.readU32(indexSet) || !mReader.readU32(vertexSet) || !mReader.skip(kEdgeTriangleBytes - 8))
                return cut(what());
            if (groups == 1) continue;
            if (vertexSet >= groups) {
                say(what() + " is of vertex set " + std::to_string(vertexSet) + ", of the " + std::to_string(groups) +
                    " edge groups of the list");
                return false;
            }
            if (sorted && vertexSet != last) {
                sorted = !begun[vertexSet];
                begun[vertexSet] = true;
                last = vertexSet;
            }
        }
        return true;
    }

    // An edge group; each edge names a triangle of the `named` (none: not
    // judged), and another unless it is degenerate (OGRE renumbers them as
    // it sorts the older form's triangles).
    bool readEdgeGroup(std::uint32_t group, bool older, std::uint32_t named) {
        const std::string what = "edge group " + std::to_string(group) + " of an edge list";
        std::uint16_t id = 0;
        std::uint32_t length = 0, vertexSet = 0, edges = 0;
        if (!readChunkHeader(id, length)) return false;
        if (id != kEdgeGroupChunk) {
            say(what + " is missing");
            return false;
        }
        std::uint32_t firstTriangle = 0, triangleCount = 0;
        if (!readU32(vertexSet, what) || (!older && (!readU32(firstTriangle, what) || !readU32(triangleCount, what))) ||
            !readU32(edges, what))
            return false;
        if (!older && std::uint64_t(firstTriangle) + triangleCount > named) {
            say(what + " takes triangles " + std::to_string(firstTriangle) + " to " +
                std::to_string(std::uint64_t(firstTriangle) + triangleCount) + ", of the " + std::to_string(named) +
                " triangles of the list");
            return false;
        }
        // Set 0 is the shared geometry when there is one, else submesh 0's.
        const bool shared = mGeometries.count(0) != 0;
        const std::uint16_t subMesh = std::uint16_t(shared ? vertexSet - 1 : vertexSet);
        if (!(shared && vertexSet == 0) && subMesh >= mSubMeshList.size()) {
            say(what + " is of vertex set " + std::to_string(vertexSet) + ", of the " +
                std::to_string(mSubMeshList.size() + (shared ? 1 : 0)) + " sets of the mesh");
            return false;
        }
        const std::uint64_t edgeBytes = std::uint64_t(edges) * kEdgeBytes;
        if (edgeBytes > room()) {
            say("an edge group claims " + std::to_string(edges) + " edges, " + claimedOfRoom(edgeBytes));
            return false;
        }
        if (named == 0) return skip(edgeBytes, what);
        for (std::uint32_t edge = 0; edge < edges; ++edge) {
            auto edgeWhat = [&] { return "edge " + std::to_string(edge) + " of " + what; };
            std::uint32_t triangle[2] = {};
            std::uint8_t degenerate = 0;
            if (!mReader.readU32(triangle[0]) || !mReader.readU32(triangle[1]) || !mReader.skip(4 * 4) ||
                !mReader.readU8(degenerate))
                return cut(edgeWhat());
            if (degenerate > 1) {
                say(edgeWhat() + "'s flag of a degenerate edge is " + std::to_string(degenerate) + ", neither 0 nor 1");
                return false;
            }
            for (int side = 0; side < (degenerate ? 1 : 2); ++side) {
                if (triangle[side] >= named) {
                    say(edgeWhat() + " names triangle " + std::to_string(triangle[side]) + ", of the " +
                        std::to_string(named) + " triangles of the list");
                    return false;
                }
            }
        }
        return true;
    }

    // A pose: its name, its own target (OGRE moves the track's, whatever
    // it is), whether it has normals, then its vertices in chunks of their own.
    bool readPose() {
        const std::string what = "pose " + std::to_string(mPoses.size());
        Pose pose;
        pose.name = readText();
        std::uint16_t target = 0;
        bool withNormals = false;
        if (!readU16(target, what) || (normalsFlagged() && !readFlag(withNormals, what + "'s flag of normals")))
            return false;
        mPoses.push_back(std::move(pose));
        return readInner({kPoseVertexChunk}, [&](std::uint16_t, std::uint32_t) {
            std::uint32_t vertex = 0;
            if (!readU32(vertex, "a vertex of " + what) || !skip((withNormals ? 6 : 3) * 4, "a vertex of " + what))
                return false;
            mPoses.back().lastVertex = std::max<std::int64_t>(mPoses.back().lastVertex, vertex);
            return true;
        });
    }

    // An animation: its name and length, an optional base key frame, then
    // its tracks. OGRE clamps a time to the length unless the animation loops.
    bool readAnimation() {
        std::string name = readText();
        const std::string what = "animation '" + name + "'";
        float seconds = 0;
        if (!readFloat(seconds, what)) return false;
        if (std::string problem = realProblem(seconds, 0, kMaxSceneMagnitude); !problem.empty()) {
            say(what + " length: " + problem);
            return false;
        }
        mAnimations.push_back(std::move(name));
        if (atEnd()) return hasNoTrack(what);
        std::uint16_t id = 0;
        std::uint32_t length = 0;
        std::size_t headerAt = mReader.position();
        if (!readChunkHeader(id, length)) return false;
        if (id == kAnimationBaseInfoChunk) {
            float baseTime = 0;
            readText();  // the base animation
            if (!readFloat(baseTime, what + "'s base key frame")) return false;
            if (atEnd()) return hasNoTrack(what);
            headerAt = mReader.position();
            if (!readChunkHeader(id, length)) return false;
        }
        bool tracked = false;
        while (!atEnd() && id == kAnimationTrackChunk) {
            if (!readTrack()) return false;
            tracked = true;
            if (atEnd() || endsInsideNextHeader()) break;
            headerAt = mReader.position();
            if (!readChunkHeader(id, length)) return false;
        }
        if (!atEnd()) mReader.seek(headerAt);
        return tracked || hasNoTrack(what);
    }

    // An entity of a mesh with an animation that moves no geometry crashes
    // in OGRE as soon as it plays it.
    bool hasNoTrack(const std::string& what) {
        say(what + " has no track");
        return false;
    }

    // OGRE animates a copy of the track's geometry, made only of a geometry
    // with positions; the message is made only when said, as the name may
    // be long and the tracks many.
    bool readTrack() {
        std::uint16_t type = 0;
        if (!readU16(type, "a track of animation '" + mAnimations.back() + "'") ||
            !readU16(mTrackTarget, "a track of animation '" + mAnimations.back() + "'"))
            return false;
        // OGRE takes the submesh of that number unchecked, and animates a
        // copy of the geometry it names.
        auto what = [this] {
            return "animation '" + mAnimations.back() + "' moves the vertices of " + targetText(mTrackTarget);
        };
        if (mTrackTarget > mSubMeshList.size()) {
            say(what() + ", but the mesh has " + std::to_string(mSubMeshList.size()) + " submeshes");
            return false;
        }
        const Geometry* geometry = target(mTrackTarget);
        if (!geometry) {
            say(what() + ", which the mesh does not have");
            return false;
        }
        if (!geometry->hasPosition()) {
            say(what() + ", which have no position");
            return false;
        }
        // A number past OGRE's types is no value of its type, which its
        // animation code and ours read; OGRE plays a track of none (0) as
        // it plays any, on a copy of the geometry it makes for the other
        // types alone (its assert, or a crash).
        if (type != kMorphTrack && type != kPoseTrack) {
            say(what() + " by a track of type " + std::to_string(type) +
                ": OGRE moves vertices by morph (1) or pose (2) tracks only");
            return false;
        }
        // OGRE takes the type of a geometry's tracks to be one: it throws
        // out of an entity's making at another.
        const auto [typed, first] = mTrackTypes.emplace(mTrackTarget, std::make_pair(type, mAnimations.size() - 1));
        if (!first && typed->second.first != type) {
            say(what() + " by " + trackTypeText(type) + ", where animation '" + mAnimations[typed->second.second] +
                "' moves them by " + trackTypeText(typed->second.first) +
                ": OGRE moves a geometry by one type of track only");
            return false;
        }
        if (!mFirstTrack) mFirstTrack.emplace(mAnimations.size() - 1, mTrackTarget);
        mMorphFrames = 0;
        mEveryMorphFrameHasNormals = true;
        if (!readInner({kMorphKeyFrameChunk, kPoseKeyFrameChunk}, [&](std::uint16_t id, std::uint32_t) {
                // OGRE makes a key frame of its track's own type only, and
                // throws out of the mesh's reading at another.
                const std::uint16_t frameType = id == kMorphKeyFrameChunk ? kMorphTrack : kPoseTrack;
                if (type != frameType) {
                    say(what() + " by " + trackTypeText(type) + " holding a " +
                        (frameType == kMorphTrack ? "morph" : "pose") +
                        " key frame: OGRE gives a track key frames of its own type only");
                    return false;
                }
                return id == kMorphKeyFrameChunk ? readMorphKeyFrame() : readPoseKeyFrame();
            }))
            return false;
        // OGRE takes morph key frames on a morph track only.
        if (type == kMorphTrack && mMorphFrames > 0 && !geometry->morphs(mEveryMorphFrameHasNormals)) {
            say(what() + ", whose positions share their buffer with other values" +
                (mEveryMorphFrameHasNormals ? "" : " and whose key frames are not all given normals") +
                ": OGRE morphs positions only in a buffer of their own, or with their normals alone");
            return false;
        }
        return true;
    }

    static std::string trackTypeText(std::uint16_t type) { return type == kMorphTrack ? "a morph track" : "a pose track"; }

    bool readKeyTime(const std::string& what) {
        float time = 0;
        if (!readFloat(time, what)) return false;
        if (std::string problem = realProblem(time, -kMaxSceneMagnitude, kMaxSceneMagnitude); !problem.empty()) {
            say(what + " time: " + problem);
            return false;
        }
        return true;
    }

    // A morph key frame holds a position (and a normal) for each vertex of the track's geometry.
    bool readMorphKeyFrame() {
        const std::string what = "a morph key frame of animation '" + mAnimations.back() + "'";
        bool withNormals = false;
        if (!readKeyTime(what) || (normalsFlagged() && !readFlag(withNormals, what + "'s flag of normals")))
            return false;
        ++mMorphFrames;
        mEveryMorphFrameHasNormals = mEveryMorphFrameHasNormals && withNormals;
        return skip(std::uint64_t(target(mTrackTarget)->vertexCount) * (withNormals ? 6 : 3) * 4, what);
    }

    // The poses are judged once the walk is done: they may come after.
    bool readPoseKeyFrame() {
        const std::string what = "a pose key frame of animation '" + mAnimations.back() + "'";
        if (!readKeyTime(what)) return false;
        return readInner({kPoseReferenceChunk}, [&](std::uint16_t, std::uint32_t) {
            std::uint16_t pose = 0;
            float influence = 0;
            if (!readU16(pose, what) || !readFloat(influence, what)) return false;
            mPoseReferences.push_back({mAnimations.size() - 1, mTrackTarget, pose});
            return true;
        });
    }

    // A submesh's extremes are points of three numbers, as many as the
    // chunk's length holds: OGRE asserts on a length of no whole points and
    // makes room for what the length claims.
    bool readExtremes(std::uint32_t length) {
        std::uint16_t subMesh = 0;
        if (!readU16(subMesh, "the extremes")) return false;
        if (subMesh >= mSubMeshList.size()) {
            say("the extremes are of submesh " + std::to_string(subMesh) + ", of the " +
                std::to_string(mSubMeshList.size()) + " submeshes of the mesh");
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
        return skip(numberBytes / 4 * 4, "the extremes of submesh " + std::to_string(subMesh));
    }

    const std::string& mBytes;
    BinaryChunkReader mReader;
    std::string mProblem;
    MeshForm mForm = MeshForm::Unknown;
    std::string mLeftOut;
    std::map<std::uint16_t, Geometry> mGeometries;
    std::vector<SubMesh> mSubMeshList;
    std::map<std::uint16_t, std::string> mSubMeshNames;
    std::string mSkeletonName;  // the last link read, as OGRE keeps it
    std::vector<bool> mManualLevels;  // by level; empty until the levels of detail are read
    std::set<std::size_t> mEdgeListLevels;  // the levels given an edge list
    std::optional<std::uint64_t> mRecordEnd;  // the chunk end the record being read is held to
    std::vector<Pose> mPoses;
    std::vector<PoseReference> mPoseReferences;
    std::vector<std::string> mAnimations;  // the names, the one being read last
    std::uint16_t mTrackTarget = 0;
    std::optional<std::pair<std::size_t, std::uint16_t>> mFirstTrack;  // its animation and target
    // By target, the type of its first track and that track's animation.
    std::map<std::uint16_t, std::pair<std::uint16_t, std::size_t>> mTrackTypes;
    std::size_t mMorphFrames = 0;  // of the track being read
    bool mEveryMorphFrameHasNormals = true;
};
}  // namespace

std::string meshProblem(const std::string& bytes) { return MeshWalk(bytes).problem(); }

MeshCheck checkMesh(const std::string& bytes) {
    MeshWalk walk(bytes);
    MeshCheck check;
    check.refusal = walk.problem();
    if (check.refusal.empty()) check.leftOut = walk.leftOut();
    return check;
}

}  // namespace qv::loader
