#pragma once
// Checks of game media OGRE would take on trust, made on the bytes of a file
// just opened, before OGRE reads it:
// - a skeleton whose bone-parent records do not make a tree (a bone its own
//   parent, parents in a cycle, a parent or child that names no bone), or an
//   animation track of no bone, would end the process while OGRE builds or
//   moves it;
// - a skeleton's blend mode neither 0 nor 1, which OGRE takes into its type
//   of two blend modes unchecked, is left out;
// - a skeleton's numbers OGRE asserts on, at once or in the frames that
//   derive from them: a bone's position, orientation or scale that is NaN,
//   beyond ±kMaxSceneMagnitude or (a rotation) of no length is taken as the
//   neutral value; a key frame with such a time, rotation, translation or
//   scale is left out; an animation whose length is not within 0 to
//   kMaxSceneMagnitude is left out (OGRE clamps times to it); a base key
//   frame or a link to another skeleton of such a number is left out, and
//   so is an animation's base key frame when the animation it names (or the
//   animation itself) lacks a track of one of its bones or keeps no key
//   frame in it (OGRE throws out of the frame, or asserts);
// - a skeleton is walked as OGRE's serializer reads it, record by record (a
//   chunk id it does not know, of a header alone, is passed over as OGRE
//   does: what follows its header is read as the next chunk; one holding
//   bytes is damage, and the file from there on is left out, said, as OGRE
//   would read what it holds as chunks). A record the file's end cuts short
//   would be read past the end, garbage that ends the process at OGRE's bone
//   lookup: a file cut in its header, blend mode, bones or parent records is
//   refused; cut in an animation or a link, that animation or link is left
//   out and what comes before it is kept, said in a line of its own (a file
//   cut exactly between two records is not told from a shorter one: OGRE's
//   writers give some chunks lengths that are not theirs). A bone handle
//   beyond OGRE's 256 bones, a bone handle or name given twice, an
//   animation name given twice and two tracks of one bone in an animation
//   make OGRE throw and drop the skeleton unsaid, and a handle below the
//   highest that no bone has makes it set a null bone in its bind pose;
//   a skeleton without bones makes it throw as it makes an entity, leaving
//   what it made for the entity behind: each refused, said;
// - a link to another skeleton ("use that skeleton's animations") is judged
//   by the caller (checkOpenedMedia: SkeletonLinks.h): one naming the
//   skeleton itself or one whose links lead back to it (OGRE recurses
//   without end when an entity's animations are refreshed), or a skeleton
//   the game lacks (OGRE drops the whole skeleton), is left out, each said
//   in a line of its own; the skeleton keeps its own animations. What the
//   skeleton takes through its links (animations moving bones it lacks,
//   base key frames of animations it does not hold) is judged once the
//   skeletons linked are loaded (SkeletonLinksCheck.h);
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
//   make it allocate that much (every version OGRE 1.12 reads is read in
//   its own form: 1.100, 1.8, 1.41, 1.40, 1.30, and 1.20 and 1.10, whose
//   geometry is written otherwise); the shared geometry or a level's edge
//   list given twice, OGRE loses the first; the older edge lists' triangles
//   of an edge group the list lacks, or, when OGRE sorts them, edges naming
//   triangles it lacks, it takes unchecked; texture coordinates of the
//   oldest form of no 1 to 4 dimensions it refuses halfway;
// - a mesh is read record by record as OGRE 1.12 reads it (each record reads
//   the chunks it knows while the file goes on, names are read in OGRE's
//   pieces, the file level reads chunk headers to a mesh chunk), so the walk
//   counts the poses, submeshes and levels OGRE keeps; a record the file's
//   end cuts would be read past the file; a flag neither 0 nor 1 is read no
//   one knows how; shared vertices the mesh lacks, a level drawing past its
//   indices, an edge group of a vertex set the mesh lacks, a submesh name of
//   a submesh it lacks are taken unchecked, and so are numbers OGRE takes into
//   its types of vertex element types, semantics and operations that name none
//   of them (what OGRE and the engine read of such a value is no value of its
//   type: a mesh that loads holds none); vertex animations beside shared
//   geometry that none moves crash it as it plays them; skinned vertices
//   without positions fail OGRE's assert, and so do positions a morph track
//   moves that share their buffer with more than normals every key frame
//   gives; an animation or key frame time NaN or beyond ±kMaxSceneMagnitude (a
//   length below 0) fails its clamps, and an animation of no track crashes it
//   when played; a track type past its three (none, morph, pose) is no value
//   of its type, one of none it plays on a copy of the geometry it makes for
//   the others alone, a key frame of another type than its track's makes it
//   throw as it reads, and tracks of two types on one geometry as it makes an
//   entity. Such a mesh is refused.
//   A mesh OGRE stops reading before its end, or whose file ends right
//   after a chunk's header without the record, or inside the header of the
//   chunk a record would read next, loads with a data error saying the rest
//   is left out; bytes too few for a chunk's header after the mesh
//   are such a rest. Chunk lengths are not held to their records: OGRE
//   reads by content and its writer gives some lengths that are not theirs;
//   but in the current form (1.100) the mesh chunk's length is the rest of
//   the file, and a file ending short of it lost its end: said the same way;
//   and in that form the levels of detail and the edge lists are held to
//   their chunks (OGRE would read their counts on into the chunks after
//   them); an edge group's triangle range (in the forms that give one) and
//   the triangles its edges name are held to the list's triangles;
// - what a loaded mesh names is judged in MeshLinksCheck.h;
// - a picture, named with an extension one of OGRE's picture codecs is
//   registered for, or with none and beginning with a codec's mark (OGRE
//   then picks the codec by it), is read once, whole, within
//   kMaxPictureFileBytes (PictureFile.h),
//   and judged as that codec reads it (TextureHeaderCheck.h): a
//   header claiming more than kMaxPictureSide pixels on a side, or none, or
//   more pixels than its file holds or kMaxPictureDecodingBytes of
//   decoding, would make OGRE allocate for them (2 GB for a DDS of 212 bytes) or throw a
//   standard exception out of the frame; such a picture, and one whose
//   decoder would read memory it never wrote, end the process or read
//   without end, is refused, so the material's layer is drawn blank, said
//   (MaterialTextureCheck.h); so is a file named as a DDS, KTX, PKM or ASTC
//   picture shorter than the mark OGRE's codec reads first (it compares
//   memory never written). PNG and JPEG content, under any name, is left to
//   the game's codecs, whose libraries hold it to the same bounds
//   (OgreChanges/PictureCodecs.h). A file named without an extension whose
//   first bytes are no codec's mark (a sound, a scene, a file an index
//   names) is no picture: it is handed on streamed, read no further than
//   those bytes, which its reader reads again as they were judged
//   (HeldHeadStream.h), and no picture's bound holds it.
// Whatever the walks let through, OGRE reads meshes and skeletons through a
// stream that refuses a read past the file's end (BoundedMediaStream.h).
// A refused skeleton, mesh or picture is not loaded (its load fails as for a damaged
// file) with a data error naming the file; so is one whose reading fails (a
// zip entry found damaged, said as the zip reader says it). What is left out
// of a skeleton is said in one data error naming the file (the first value,
// and how many more were left out), and the rest loads.

#include <OgreDataStream.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::loader {

// What the check makes of a skeleton's bytes.
struct SkeletonCheck {
    std::string refusal;       // "" unless the skeleton is refused (no tree, cut among its bones...)
    std::string bytes;         // what OGRE is given: the values above left out
    std::string firstLeftOut;  // what was left out first, and why
    std::size_t leftOutCount = 0;
    std::string cut;  // "" unless the file ends inside an animation or a link, or holds a chunk OGRE does not read
    std::vector<std::string> linkProblems;  // each link left out for the skeleton it names
    std::vector<std::string> linked;        // the skeletons whose animations it links, as kept
};
// Judges a link to another skeleton by the name it gives: "" when OGRE may
// follow it, else what is wrong with it.
using SkeletonLinkJudge = std::function<std::string(const std::string& linked)>;
// Every link passes when no judge is given.
SkeletonCheck checkSkeleton(const std::string& bytes, const SkeletonLinkJudge& judgeLink = {});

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

// Runs the checks of the kind the file is opened as (OpenedFileKind.h: by
// the resource `openedFor`, by the engine's reader opening it for none, or
// else by the name's extension): its size bound (OpenedSizeCheck.h), then a
// skeleton's, a mesh's or a picture's checks (the stream is read whole and
// replaced by a copy in memory, which a picture's codec decodes as it was
// judged: PictureFile.h; a picture's name without extension and no codec's
// mark: replaced by a stream of the same file whose first bytes are held,
// HeldHeadStream.h). Throws Ogre::Exception for a refused file, after
// reporting it. A picture's stream is named for the picture codecs'
// messages.
void checkOpenedMedia(const std::string& name, Ogre::DataStreamPtr& stream,
                      const Ogre::Resource* openedFor = nullptr);

// Makes the engine's OGRE loading listener run checkOpenedMedia on every
// stream OGRE opens (installs that listener when it is not yet).
void installMediaStreamCheck();

}  // namespace qv::loader
