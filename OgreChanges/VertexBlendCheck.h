#pragma once
#include <OGRE/OgreMesh.h>

namespace qv::ogre {

// Software skinning reads the position and blend buffers of a vertex data
// side by side; buffers of unequal vertex counts would read past the shorter
// one. Checks one vertex data: "Mesh problem 1" when its position buffer does
// not hold the vertex count the data claims, "Mesh problem 2" when the blend
// buffers differ from the position buffer. Logs at the critical level and
// returns false on a mismatch.
bool checkVertexBlendBuffers(const Ogre::VertexData* vertexData);

// Checks every vertex data of a skinned mesh once it is loaded; a mesh that
// fails keeps its geometry but loses its skeleton, so it is drawn unskinned
// instead of being blended from mismatched buffers. Returns whether it passed.
bool checkMeshVertexBlend(Ogre::Mesh* mesh);

// Runs the check whenever a mesh finishes loading, whoever loads it and
// whatever mesh-serializer listener is installed.
void installVertexBlendCheck();

}  // namespace qv::ogre
