#pragma once
// Positions and indices read back out of a mesh's hardware buffers (which
// must keep shadow copies), for the collision shapes and the editor's
// picking. A mesh file can hold anything there: indices past its vertices
// or past their buffer, vertices past their buffer, positions of fewer than
// three floats or not floats (a type code OGRE does not know included), in
// no bound buffer or leaving the vertex. Read as they stand, they would have
// the readers (or Bullet after them) read past the buffers, so such a
// sub-mesh is refused: each reader says why, as a predicate of the sub-mesh
// ("has index 65535, past its 8 vertices"), and the caller leaves the
// sub-mesh out with a data error naming the mesh. Positions read so may
// still be no place at all (NaN, infinities): usablePositions tells them
// apart, so that only those vertices are left out.
#include <cstdint>
#include <string>
#include <vector>

#include <OgreVector.h>

namespace Ogre {
class IndexData;
class VertexData;
}  // namespace Ogre

namespace qv::loader {

// The positions of data's vertices, from its vertex start: x, y and z of
// positions of three or four floats; empty, with `problem` set, when they
// cannot be read so within their buffer. Data without vertices has no
// positions and no problem.
std::vector<Ogre::Vector3> readMeshPositions(const Ogre::VertexData& data, std::string& problem);

// Why a sub-mesh's vertex data cannot be read before its positions are:
// "has no vertex data" when there is none (its own, or the mesh's shared
// vertices it says it draws on), else what reading the shared positions
// gave (`sharedProblem`) for a sub-mesh on them; "" when nothing stands in
// the way.
std::string subMeshVertexProblem(const Ogre::VertexData* data, bool usesSharedVertices,
                                 const std::string& sharedProblem);

// Which of `positions` a shape or a ray test can take: by the rule of every
// number read from game data (SceneValues.h), a position is refused when a
// coordinate is NaN or lies beyond ±kMaxSceneMagnitude, infinities
// included. `problem` says the first refused as a predicate of the
// sub-mesh ("has vertex 3 whose position (nan, 0, 1) is not a number",
// with the count when there are more); "" when every one can be used.
std::vector<bool> usablePositions(const std::vector<Ogre::Vector3>& positions, std::string& problem);

// data's indices, from its index start, at either width; empty, with
// `problem` set, when they pass their buffer or an index passes the
// `vertexCount` vertices they address. Data without an index buffer has no
// indices and no problem.
std::vector<std::uint32_t> readMeshIndices(const Ogre::IndexData& data, std::size_t vertexCount,
                                           std::string& problem);

}  // namespace qv::loader
