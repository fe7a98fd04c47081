#pragma once
// What OGRE's animation code takes for granted of the geometry it moves,
// judged on a loaded mesh. OGRE skins, morphs and poses in software by
// reading and writing three floats a position (and a normal where it moves
// them), whatever type the vertex element gives; it blends each vertex by
// the bone assignments compiled into its blend indices.
// - Skinned geometry with positions or normals of another type, without a
//   bone assignment or with none to a vertex it has (whether or not the
//   file gives blend elements of its own: OGRE blends them by a table only
//   assignments to its vertices fill), or whose blend indices share their
//   buffer with other values (OGRE unbinds it as it makes its own from the
//   assignments): the mesh is not skinned ("... the positions of submesh 0
//   are two floats a vertex, but OGRE skins positions of three floats; the
//   mesh is not animated").
// - Blend weights the file gives without blend indices: OGRE adds blend
//   indices and weights of its own from the bone assignments and blends by
//   the first weights it finds, the file's when they come first (then
//   unbinding their buffer, the positions' when they share it, as it makes
//   an entity): the file's are taken out of the declaration as the mesh
//   loads, their buffer with them when it holds nothing else, unsaid, so
//   that the mesh is skinned by its bone assignments as OGRE makes them.
// - A pose or morph animation moving such positions (or, morphed, normals
//   beside them in their buffer): the mesh's vertex animations are left out,
//   all of them, as OGRE cannot play some beside shared geometry none moves
//   ("... animation 'Grow' moves the positions of submesh 0, which are two
//   floats a vertex, but OGRE moves positions of three floats; the animation
//   is left out").

#include <string>

namespace Ogre {
class Mesh;
}

namespace qv::loader {

// The geometry a vertex track moves, by OGRE's handle: "the shared
// geometry", "submesh 0", ...
std::string trackGeometryName(unsigned short handle);

// "" when the skeleton the mesh names can skin every geometry of it, else
// what keeps it from it.
std::string skinnedGeometryProblem(const Ogre::Mesh& mesh);

// Takes the file's blend weights out of each geometry with bone
// assignments and without blend indices (above).
void leaveOutBlendWeightsWithoutIndices(Ogre::Mesh& mesh);

// Leaves out the vertex animations OGRE could not move their geometry by,
// each said as a data error naming the mesh.
void checkVertexAnimatedGeometry(Ogre::Mesh& mesh);

}  // namespace qv::loader
