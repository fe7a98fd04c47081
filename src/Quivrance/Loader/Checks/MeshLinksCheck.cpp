#include "Quivrance/Loader/Checks/MeshLinksCheck.h"

#include <OgreMesh.h>
#include <OgreAnimation.h>
#include <OgreMeshManager.h>
#include <OgrePose.h>
#include <OgreResourceGroupManager.h>
#include <OgreSkeleton.h>
#include <OgreSubMesh.h>

#include <string>

#include "OgreChanges/LevelSafeEntities.h"
#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/AnimatedGeometryCheck.h"
#include "Quivrance/Loader/Checks/MeshBaseKeyFrameCheck.h"

namespace qv::loader {

namespace {

const char* const kPoseNormalsAnimation = "qv::loader::leaveOutPoseNormals";

std::string whyNotLoaded(const std::string& name) {
    return Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(name) ? "which cannot be loaded"
                                                                                     : "which is not in the game's data";
}

// What is wrong with a manual level's mesh, "" when nothing. OGRE loads it
// here as it would for the mesh's first entity.
std::string levelProblem(const Ogre::Mesh& mesh, unsigned short level) {
    const Ogre::MeshLodUsage& usage = mesh.getLodLevel(level);
    if (usage.manualName.empty()) return "";
    const std::string what = "level of detail " + std::to_string(level) + " names ";
    if (usage.manualName == mesh.getName()) return what + "the mesh itself";
    if (!usage.manualMesh) return what + "the mesh '" + usage.manualName + "', " + whyNotLoaded(usage.manualName);
    if (usage.manualMesh->getNumLodLevels() > 1)
        return what + "the mesh '" + usage.manualName + "', which has levels of detail of its own";
    return "";
}

// The level becomes a generated one drawing each submesh's full indices:
// an entity then draws the mesh itself at that distance.
void drawLevelInFull(Ogre::Mesh& mesh, unsigned short level) {
    auto& usage = const_cast<Ogre::MeshLodUsage&>(mesh.getLodLevel(level));
    usage.manualName.clear();
    usage.manualMesh.reset();
    usage.edgeData = nullptr;  // the level's mesh's, not the mesh's own
    for (unsigned short index = 0; index < mesh.getNumSubMeshes(); ++index) {
        Ogre::SubMesh* subMesh = mesh.getSubMesh(index);
        if (subMesh->mLodFaceList.size() < level) continue;
        OGRE_DELETE subMesh->mLodFaceList[level - 1];
        subMesh->mLodFaceList[level - 1] = subMesh->indexData->clone(false);
    }
}

void checkLevels(Ogre::Mesh& mesh) {
    if (!mesh.hasManualLodLevel()) return;
    for (unsigned short level = 1; level < mesh.getNumLodLevels(); ++level) {
        const std::string problem = levelProblem(mesh, level);
        if (problem.empty()) continue;
        qv::core::reportDataError(mesh.getName(), problem + "; the level is drawn in full detail");
        drawLevelInFull(mesh, level);
    }
}

// The first bone assignment to a bone past the skeleton's, "" when none.
std::string boneProblem(const Ogre::Mesh& mesh, const Ogre::Skeleton& skeleton) {
    const unsigned short bones = skeleton.getNumBones();
    auto firstPast = [bones](const Ogre::Mesh::VertexBoneAssignmentList& assignments) {
        for (const auto& entry : assignments)
            if (entry.second.boneIndex >= bones) return int(entry.second.boneIndex);
        return -1;
    };
    std::string owner;
    int bone = firstPast(mesh.getBoneAssignments());
    if (bone >= 0) owner = "the shared geometry";
    for (unsigned short index = 0; bone < 0 && index < mesh.getNumSubMeshes(); ++index) {
        bone = firstPast(mesh.getSubMesh(index)->getBoneAssignments());
        if (bone >= 0) owner = "submesh " + std::to_string(index);
    }
    if (bone < 0) return "";
    return "a bone assignment of " + owner + " names bone " + std::to_string(bone) + ", but the skeleton '" +
           skeleton.getName() + "' has " + std::to_string(bones) + " bones";
}

void checkSkeleton(Ogre::Mesh& mesh) {
    const std::string name = mesh.getSkeletonName();
    if (name.empty()) return;
    const Ogre::SkeletonPtr& skeleton = mesh.getSkeleton();
    if (!skeleton) {
        qv::core::reportDataError(mesh.getName(), "the mesh names the skeleton '" + name + "', " + whyNotLoaded(name) +
                                                      "; the mesh is not animated");
        mesh.setSkeletonName("");  // so that nothing asks for it again
        return;
    }
    std::string problem = boneProblem(mesh, *skeleton);
    if (problem.empty()) problem = skinnedGeometryProblem(mesh);
    if (problem.empty()) {
        leaveOutBlendWeightsWithoutIndices(mesh);
        return;
    }
    qv::core::reportDataError(mesh.getName(), problem + "; the mesh is not animated");
    mesh.setSkeletonName("");
}

class MeshLinksListener : public Ogre::Resource::Listener {
public:
    void loadingComplete(Ogre::Resource* resource) override { checkMeshLinks(static_cast<Ogre::Mesh&>(*resource)); }
};

// Gives every mesh the check as soon as OGRE creates it.
class MeshLinksWatch : public Ogre::ResourceGroupListener {
public:
    void resourceCreated(const Ogre::ResourcePtr& resource) override {
        static MeshLinksListener listener;
        if (resource && resource->getCreator() == Ogre::MeshManager::getSingletonPtr())
            resource->addListener(&listener);
    }
};

}  // namespace

// OGRE 1.12 animating poses in software renormalises the normals they give
// by locking the geometry's positions twice when no pose moved it that
// frame (none playing): the lock throws out of the frame and ends the game.
// Poses move positions only: the normals stay the mesh's own.
void leaveOutPoseNormals(Ogre::Mesh& mesh) {
    bool had = false;
    for (Ogre::Pose* pose : mesh.getPoseList()) {
        had = had || pose->getIncludesNormals();
        pose->_getNormals().clear();
    }
    if (!had) return;
    // Makes OGRE determine again what the animations of each geometry move.
    mesh.createAnimation(kPoseNormalsAnimation, 0);
    mesh.removeAnimation(kPoseNormalsAnimation);
    mesh._determineAnimationTypes();
}

void checkMeshLinks(Ogre::Mesh& mesh) {
    // The game draws texture shadows, which take no edge list.
    mesh.setAutoBuildEdgeLists(false);
    leaveOutPoseNormals(mesh);
    checkLevels(mesh);
    checkSkeleton(mesh);
    checkVertexAnimatedGeometry(mesh);
    checkMeshBaseKeyFrames(mesh);
}

void installMeshLinksCheck() {
    static MeshLinksWatch watch;
    qv::ogre::listenToResourceGroups(watch);
    qv::ogre::installLevelSafeEntities();
}

}  // namespace qv::loader
