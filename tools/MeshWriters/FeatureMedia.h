#pragma once
// Meshes and skeletons in the forms OGRE's exporters write beyond the demo's
// plain skinned figure, each written by OGRE's own serializers:
// - "posedFace": poses with normals and the pose animation "Speak", on a
//   skinned mesh;
// - "morphBlob": the morph animation "Grow", positions and normals;
// - "lodFigure": two manual levels of detail, the meshes
//   "lodFigure_lod1.mesh" and "lodFigure_lod2.mesh" on the same skeleton;
// - "lodFigureOwn": the same with levels on skeletons of their own, the
//   first's with an animation the full figure lacks ("Wave"), the
//   second's with one of the full figure's only ("Bend");
// - "levelsFigure": two generated levels of detail, the second sharing the
//   first's indices, with the edge lists of every level;
// - "sharedFigure": geometry shared by two named sub-meshes, 32-bit indices,
//   three weights a vertex, extremes;
// - "linkedFigure": a skeleton that takes the animation "Dance" from
//   "figureMoves.skeleton" through a link, its own "Stand" on a base key
//   frame of "Dance".
// - "ownLodFigure": two manual levels of detail, the first of which has a
//   skeleton of its own, "ownLod.skeleton" (the figure's, renamed);
// - "fullFigure<version>" and "fullFigure<version>Big": what one mesh can
//   carry at once (shared geometry with blend elements, named sub-meshes,
//   poses with a base key frame, generated levels with edge lists) in each
//   version OGRE writes (110, 18, 141, 140, 130) and each byte order, on
//   "figure<version>[Big].skeleton" written alike.
// The skinned meshes share "figure.skeleton" (three bones, "Sway" and "Bend").
// Some are written in the older versions OGRE reads and writes too, named
// for the version: "posedFace130", "morphBlob18", "lodFigure140" (naming
// the same level meshes), "levelsFigure18" and "levelsFigure130".

#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

// The files of one form: the mesh first, then what it names.
struct MediaSet {
    std::string name;
    std::vector<std::string> files;
};

// Writes the files into `directory` (which must exist) and returns the
// forms. Needs OGRE's Root to exist without a render system, or creates and
// destroys one itself. Throws std::runtime_error or OGRE's exception.
std::vector<MediaSet> writeFeatureMedia(const std::string& directory);

// A skinned figure ("flatFigure.mesh" on "figure.skeleton") whose positions
// are two floats, after its normals: a form no exporter writes, which OGRE's
// software skinning reads as three floats, past its buffer. The engine is to
// refuse it; a seed, so that the fuzzing keeps a form that once passed.
MediaSet writeFlatPositionsFigure(const std::string& directory);

// A mesh ("<name>.mesh", no skeleton) whose animation "Still" has one
// track of submesh 0, without key frames, of `type`: 7, a number OGRE takes
// unchecked into its type of vertex animation, which has three values, or
// 0, none, which OGRE plays on a copy of the geometry it made for the
// others alone. The engine is to refuse them; seeds, as the flat figure is.
MediaSet writeTrackTypedBlob(const std::string& directory, const std::string& name, std::uint16_t type);

// The full figure ("untypedSharedFigure.mesh" on "figure.skeleton") whose
// one animation, "Still", holds a track of the shared geometry without key
// frames, of type 0: a vertex animation beside shared geometry that no
// morph or pose track moves, for which OGRE makes no copy to move and
// crashes as it plays. The engine is to refuse it; a seed of a form the
// fuzzing found passing.
MediaSet writeUntypedSharedTrackFigure(const std::string& directory);

// A skinned figure ("oddSemanticFigure.mesh" on "figure.skeleton") with
// blend indices and weights in a buffer of their own, the weights' element
// of the semantic 2052, a number OGRE takes unchecked into its type of
// semantics, which has nine values. The engine is to refuse it; a seed, as
// the flat figure is.
MediaSet writeOddSemanticFigure(const std::string& directory);

// The full figure ("edgesRunningOn.mesh", "levelRunningOn.mesh" on
// "figure.skeleton") with a count raised, its chunk's length kept: the
// edges of its last edge group by 2, running past the edge lists' chunk
// into the poses; the indices of its last level's own buffer of its last
// submesh by 4, past the levels' chunk into the bounds. OGRE reads on into those
// chunks. The engine is to refuse them; seeds of the forms that once passed.
std::vector<MediaSet> writeRunningOnFigures(const std::string& directory);

}  // namespace qv::tools
