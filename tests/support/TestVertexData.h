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

// Positions of four floats (x, y, z, w) made from (x, y, z) triples, with w
// 1: mesh readers take x, y and z.
Ogre::VertexData* fourFloatPositionData(const std::vector<float>& positions);

// Three floats a vertex, read as a normal and declared as a position of
// type code 200, which a mesh file can hold and OGRE does not know (it
// loads it, the element's size counted as 0, but asking OGRE for its number
// of values throws). Mesh readers must refuse it.
Ogre::VertexData* unknownTypePositionData(const std::vector<float>& positions);

}  // namespace qvtest
