#pragma once
// Vertex data made by the tests for the readers of mesh buffers, in buffers
// that keep shadow copies. The mesh or sub-mesh it is given to owns it.

#include <vector>

namespace Ogre {
class VertexData;
}

namespace qvtest {

// Positions of three floats, one (x, y, z) triple a vertex.
Ogre::VertexData* positionData(const std::vector<float>& positions);

// Positions of two floats (x, y), the last element of each vertex, after a
// float of 0, made from (x, y, z) triples with each z dropped: a reader that
// takes three floats at the position reads the next vertex's 0 as z, and
// past the buffer at the last vertex. Mesh readers must refuse it.
Ogre::VertexData* twoFloatPositionData(const std::vector<float>& positions);

}  // namespace qvtest
