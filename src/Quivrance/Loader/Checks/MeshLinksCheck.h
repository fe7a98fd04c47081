#pragma once
// What a mesh names that OGRE looks up only when it loads or shows it,
// judged as soon as the mesh is loaded, each in a data error naming the
// mesh file:
// - a manual level of detail whose mesh is not in the game's data, cannot
//   be loaded, is the mesh itself or has levels of its own (OGRE refuses a
//   level of levels, and crashes on a level it could not load, when an
//   entity of the mesh is made): the level is drawn in full detail
//   instead ("Data error in tree.mesh: level of detail 1 names the mesh
//   'tree_lod1.mesh', which is not in the game's data; the level is drawn in
//   full detail");
// - a skeleton that is not in the game's data or cannot be loaded: the mesh
//   is not animated, as OGRE has it, but it is said ("... names the
//   skeleton 'hero.skeleton', which is not in the game's data; the mesh is
//   not animated");
// - a bone assignment to a bone the skeleton lacks (OGRE would blend the
//   vertex with a matrix past the skeleton's): the mesh is not skinned with
//   that skeleton ("... a bone assignment of submesh 0 names bone 65535, but
//   the skeleton 'hero.skeleton' has 2 bones; the mesh is not animated").
// What the skeleton and the mesh's own animations take for granted of its
// geometry, and its base key frames, are judged then as well
// (AnimatedGeometryCheck.h, MeshBaseKeyFrameCheck.h).
// The links of the mesh's skeleton are judged as the skeleton loads
// (SkeletonLinksCheck.h).
// OGRE builds no edge list of a loaded mesh: it would build those of an
// oldest form's mesh (1.10, 1.20) as an entity of it casting shadows
// animates, or as an entity of a mesh it is a manual level of is made, for
// shadows of stencils the game does not draw, reading the vertices by
// indices it takes unchecked (past the vertices, the process ended).
// A level's mesh is loaded with the mesh instead of with its first entity.
// A level whose mesh has animations the full mesh lacks (its own skeleton)
// is drawn, playing the animations it shares with the full mesh
// (OgreChanges/LevelSafeEntities.h).

namespace Ogre {
class Mesh;
}

namespace qv::loader {

// The checks above on a loaded mesh.
void checkMeshLinks(Ogre::Mesh& mesh);

// Runs them whenever a mesh finishes loading, and makes entities draw such
// levels (installed once).
void installMeshLinksCheck();

}  // namespace qv::loader
