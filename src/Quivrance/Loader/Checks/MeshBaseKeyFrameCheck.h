#pragma once
// A mesh animation's base key frame, judged on the loaded mesh. OGRE takes
// it, on the first frame the animation plays, from each pose track of the
// animation it names (the animation itself when none): an animation the
// mesh lacks or a track missing there throws out of the frame, a track
// without key frames asserts. Such a base key frame is left out, said as a
// data error naming the mesh ("... animation 'Speak' base key frame: the
// mesh has no animation 'Rest'; the base key frame is left out"), as the
// skeletons' are; so is one whose time is not a number within the scene's
// magnitudes ("... base key frame time: nan is not within ...").

namespace Ogre {
class Mesh;
}

namespace qv::loader {

void checkMeshBaseKeyFrames(Ogre::Mesh& mesh);

}  // namespace qv::loader
