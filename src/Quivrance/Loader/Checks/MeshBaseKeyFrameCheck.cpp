#include "Quivrance/Loader/Checks/MeshBaseKeyFrameCheck.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreMesh.h>

#include <string>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/AnimatedGeometryCheck.h"
#include "Quivrance/Loader/SceneValues.h"

namespace qv::loader {

namespace {

// What is wrong with the base key frame of `animation`, "" when nothing.
// OGRE takes it from pose tracks only.
std::string meshBaseProblem(const Ogre::Mesh& mesh, const Ogre::Animation& animation) {
    const std::string& named = animation.getBaseKeyFrameAnimationName();
    const std::string& baseName = named.empty() ? animation.getName() : named;
    if (!mesh.hasAnimation(baseName)) return "the mesh has no animation '" + baseName + "'";
    const Ogre::Animation& base = *mesh.getAnimation(baseName);
    for (const auto& entry : animation._getVertexTrackList()) {
        if (entry.second->getAnimationType() != Ogre::VAT_POSE) continue;
        const std::string what = "animation '" + baseName + "' has no ";
        if (!base.hasVertexTrack(entry.first)) return what + "track of " + trackGeometryName(entry.first);
        if (base.getVertexTrack(entry.first)->getNumKeyFrames() == 0)
            return what + "key frame of " + trackGeometryName(entry.first);
    }
    return "";
}

}  // namespace

void checkMeshBaseKeyFrames(Ogre::Mesh& mesh) {
    for (unsigned short index = 0; index < mesh.getNumAnimations(); ++index) {
        Ogre::Animation& animation = *mesh.getAnimation(index);
        if (!animation.getUseBaseKeyFrame()) continue;
        // A time that is no number makes every influence of the animation's
        // poses none either, as a skeleton's would its bones' keys.
        std::string problem = realProblem(animation.getBaseKeyFrameTime(), -kMaxSceneMagnitude, kMaxSceneMagnitude);
        if (!problem.empty()) {
            problem = " time: " + problem;
        } else {
            problem = meshBaseProblem(mesh, animation);
            if (problem.empty()) continue;
            problem = ": " + problem;
        }
        qv::core::reportDataError(mesh.getName(), "animation '" + animation.getName() + "' base key frame" + problem +
                                                      "; the base key frame is left out");
        animation.setUseBaseKeyFrame(false);
    }
}

}  // namespace qv::loader
