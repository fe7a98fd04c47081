#include "Quivrance/Loader/Checks/BinaryChunkReader.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "Quivrance/Loader/SceneValues.h"

namespace qv::loader {

namespace {
// OGRE reads a mesh by the content of its chunks, not by their lengths, so
// the walk does the same for the chunks that hold the geometry (the ones
// OGRE writes first); at any other chunk it stops.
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
// The chunks OGRE reads after the levels of detail.
constexpr std::uint16_t kChunksAfterLevels[] = {kMeshBoundsChunk, kSubMeshNameTableChunk, 0xB000, 0xC000, 0xD000,
                                                0xE000};
// The version of OGRE's own writer, the one whose levels of detail are read.
const char* const kLevelsVersion = "[MeshSerializer_v1.100]";
constexpr std::uint64_t kBoneAssignmentBytes = 4 + 2 + 4;
constexpr std::uint64_t kVertexElementBytes = 5 * 2;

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
// After the levels of detail: the chunk lengths OGRE's writer gives them
// are theirs, so the walk steps over the chunk when it lands on a chunk OGRE
// reads after them (else it stops, as at any chunk it does not know). OGRE
// asserts that a mesh has a level at least, the full detail.
bool readLevels(BinaryChunkReader& reader, std::size_t chunkStart, std::uint32_t length, std::string& problem) {
    std::string strategy;
    std::uint16_t levels = 0;
    if (reader.version() != kLevelsVersion || !reader.readLine(strategy) || !reader.readU16(levels)) return false;
    if (levels == 0) {
        problem = "the mesh's levels of detail number 0, without the full detail";
        return false;
    }
    const std::size_t next = chunkStart + std::size_t(length);
    std::uint16_t id = 0;
    if (next < reader.position() || !reader.peekU16At(next, id)) return false;
    // OGRE asserts that the levels it reads are the first a sub-mesh has.
    if (id == kMeshLodChunk) {
        problem = "the mesh's levels of detail are given twice";
        return false;
    }
    for (std::uint16_t after : kChunksAfterLevels)
        if (id == after) return reader.skip(next - reader.position());
    return false;
}
}  // namespace

std::string meshProblem(const std::string& bytes) {
    BinaryChunkReader reader(bytes);
    if (!reader.readHeader()) return "";
    std::uint32_t vertexCount = 0;      // of the geometry being read
    std::uint64_t vertexBufferBytes = 0;  // of the vertex buffer being read
    unsigned subMesh = 0;
    std::uint16_t id = 0;
    std::uint32_t length = 0;
    std::string text;
    while (reader.readChunk(id, length)) {
        bool read = true;
        switch (id) {
        case kMeshChunk: read = reader.skip(1); break;  // skeletally animated
        case kSubMeshChunk: {
            std::uint8_t sharedVertices = 0, wideIndices = 0;
            std::uint32_t indexCount = 0;
            read = reader.readLine(text) && reader.readU8(sharedVertices) && reader.readU32(indexCount) &&
                   reader.readU8(wideIndices);
            const std::uint64_t indexBytes = std::uint64_t(indexCount) * (wideIndices ? 4 : 2);
            if (read && indexBytes > reader.left())
                return "submesh " + std::to_string(subMesh) + " claims " + std::to_string(indexCount) +
                       " indices, " + claimText(indexBytes, bytes.size());
            read = read && reader.skip(indexBytes);
            ++subMesh;
            break;
        }
        case kGeometryChunk: read = reader.readU32(vertexCount); break;
        case kVertexDeclarationChunk:
        case kSubMeshNameTableChunk: break;  // their chunks follow
        case kVertexElementChunk: read = reader.skip(kVertexElementBytes); break;
        case kVertexBufferChunk: {
            std::uint16_t bindIndex = 0, vertexSize = 0;
            read = reader.readU16(bindIndex) && reader.readU16(vertexSize);
            vertexBufferBytes = std::uint64_t(vertexCount) * vertexSize;
            if (read && vertexBufferBytes > reader.left())
                return "a vertex buffer claims " + std::to_string(vertexCount) + " vertices of " +
                       std::to_string(vertexSize) + " bytes, " + claimText(vertexBufferBytes, bytes.size());
            break;
        }
        case kVertexBufferDataChunk: read = reader.skip(vertexBufferBytes); break;
        case kSubMeshOperationChunk: read = reader.skip(2); break;
        case kSubMeshBoneAssignmentChunk:
        case kMeshBoneAssignmentChunk: read = reader.skip(kBoneAssignmentBytes); break;
        case kSubMeshTextureAliasChunk: read = reader.readLine(text) && reader.readLine(text); break;
        case kSkeletonLinkChunk: read = reader.readLine(text); break;
        case kMeshBoundsChunk: {
            float minimum[3], maximum[3], radius = 0;
            read = reader.readFloat(minimum[0]) && reader.readFloat(minimum[1]) && reader.readFloat(minimum[2]) &&
                   reader.readFloat(maximum[0]) && reader.readFloat(maximum[1]) && reader.readFloat(maximum[2]) &&
                   reader.readFloat(radius);
            if (read) {
                const std::string problem = boundsProblem(minimum, maximum, radius);
                if (!problem.empty()) return problem;
            }
            break;
        }
        case kSubMeshNameChunk: read = reader.skip(2) && reader.readLine(text); break;
        case kMeshLodChunk: {
            std::string problem;
            read = readLevels(reader, reader.position() - 6, length, problem);
            if (!problem.empty()) return problem;
            break;
        }
        default: return "";  // edge lists, poses, animations, older levels of detail...
        }
        if (!read) return "";
    }
    return "";
}

}  // namespace qv::loader
