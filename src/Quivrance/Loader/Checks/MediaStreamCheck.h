#pragma once
// Checks of game media OGRE would take on trust, made on the bytes of a file
// just opened, before OGRE reads it:
// - a skeleton whose bone-parent records do not make a tree (a bone its own
//   parent, parents in a cycle, a parent or child that names no bone), or an
//   animation track of no bone, would end the process while OGRE builds or
//   moves it;
// - a skeleton's numbers OGRE asserts on, at once or in the frames that
//   derive from them: a bone's position, orientation or scale that is NaN,
//   beyond ±kMaxSceneMagnitude or (a rotation) of no length is taken as the
//   neutral value; a key frame with such a time, rotation, translation or
//   scale is left out; an animation whose length is not within 0 to
//   kMaxSceneMagnitude is left out (OGRE clamps times to it); a base key
//   frame or a link to another skeleton of such a number is left out;
// - a mesh whose index or vertex counts claim more bytes than the file holds
//   would make OGRE allocate and clear that much before it finds the file
//   short; a mesh whose bounds are no box (a minimum above the maximum,
//   NaN, beyond ±kMaxSceneMagnitude) or whose bounding radius is not within
//   0 to kMaxSceneMagnitude would fail OGRE's assert on boxes; one with no
//   level of detail (not even the full one), with levels given twice or
//   with a generated level sharing the indices of a level not read before
//   it, its asserts on levels; an animation referring to a pose the mesh
//   lacks or moving a geometry it lacks or one without positions, its
//   asserts on vertex animation (or it takes a submesh unchecked); a pose
//   an animation moves a vertex beyond the geometry by writes past it;
//   extremes of no whole points of three numbers fail its assert on them;
//   an edge list, level or extremes claiming more than the file holds would
//   make it allocate that much (the chunks after the geometry are read as
//   OGRE 1.12 writes them; an older writer's are not looked at);
// - a mesh is read record by record as OGRE 1.12 reads it (each record reads
//   the chunks it knows while the file goes on, names are read in OGRE's
//   pieces, the file level reads chunk headers to a mesh chunk), so the walk
//   counts the poses, submeshes and levels OGRE keeps; a record the file's
//   end cuts would be read past the file; a flag neither 0 nor 1 is read no
//   one knows how; shared vertices the mesh lacks, a level drawing past its
//   indices, an edge group of a vertex set the mesh lacks, a submesh name of
//   a submesh it lacks are taken unchecked; skinned vertices without
//   positions fail OGRE's assert; an animation or key frame time NaN or
//   beyond ±kMaxSceneMagnitude (a length below 0) fails its clamps, and an
//   animation of no track crashes it when played. Such a mesh is refused.
//   A mesh OGRE stops reading before its end loads with a data error saying
//   the rest is left out. Chunk lengths are not held to their records: OGRE
//   reads by content and its writer gives some lengths that are not theirs;
// - what a loaded mesh names is judged in MeshLinksCheck.h;
// - a JPEG picture cut short decodes without a word as a whole picture.
// A refused skeleton or mesh is not loaded (its load fails as for a damaged
// file) with a data error naming the file; what is left out of a skeleton is
// said in one data error naming the file (the first value, and how many more
// were left out), and the rest loads; a cut picture is reported and loaded as
// it is.

#include <OgreDataStream.h>

#include <cstddef>
#include <string>

namespace qv::loader {

// What the check makes of a skeleton's bytes.
struct SkeletonCheck {
    std::string refusal;       // "" unless the bones make no tree
    std::string bytes;         // what OGRE is given: the values above left out
    std::string firstLeftOut;  // what was left out first, and why
    std::size_t leftOutCount = 0;
};
SkeletonCheck checkSkeleton(const std::string& bytes);

// "" when the bytes make no such problem (or are no file of that kind,
// which OGRE refuses itself), else what is wrong.
std::string meshProblem(const std::string& bytes);
// The same for a mesh, with what OGRE would leave out of one it loads: the
// chunks from the first it does not read where it stands.
struct MeshCheck {
    std::string refusal;  // as meshProblem
    std::string leftOut;  // "" when OGRE reads the file to its end
};
MeshCheck checkMesh(const std::string& bytes);
std::string jpegCutProblem(const std::string& bytes);

// Runs the check the name's extension calls for (.skeleton, .mesh, .jpg,
// .jpeg); the stream is read whole and replaced by a copy in memory. Throws
// Ogre::Exception for a refused file, after reporting it.
void checkOpenedMedia(const std::string& name, Ogre::DataStreamPtr& stream);

// Makes the engine's OGRE loading listener run checkOpenedMedia on every
// stream OGRE opens (installs that listener when it is not yet).
void installMediaStreamCheck();

}  // namespace qv::loader
