#pragma once
// Links visual templates by identifier, creates visuals from them, advances
// every living visual's animator once per frame from an OGRE frame listener,
// and loads a template's materials while its mesh loads.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Resource/LinkedResourceManager.h"
#include "Quivrance/Resource/Visual/AnimatorSchedule.h"
#include "Quivrance/Resource/Visual/Visual.h"

#include <OgreDataStream.h>
#include <OgreFrameListener.h>
#include <OgreMeshSerializer.h>

#include <string>
#include <vector>

namespace qv::resource {

class Animator;

class VisualManager : public LinkedResourceManager<VisualManager, Visual::Template>,
                      public Ogre::FrameListener,
                      public Ogre::MeshSerializerListener {
public:
    VisualManager();
    ~VisualManager() override;

    qv::core::Handle<Visual::Template> loadTemplate(const std::string& identifier) { return getOrLink(identifier); }
    qv::core::Handle<Visual> createVisual(const std::string& templateIdentifier, const std::string& name,
                                          Ogre::SceneManager* sceneManager);
    qv::core::Handle<Visual> instantiate(const std::string& templateIdentifier, const std::string& name,
                                         const Ogre::Vector3& position, const Ogre::Vector3& axis, double angle);
    // The game reset's entry: empties every animator's queue, then unlinks
    // the templates that only the table references.
    void unlinkAll();
    void setVisible(bool visible);

    bool isPaused() const { return mPaused; }
    void setPaused(bool paused) { mPaused = paused; }

    // Advances every animator by the frame time (with the floor and cap of a
    // rendered frame); frameStarted calls it.
    void advance(double seconds);

    // Stops listening to frames, then unlinks every template that no visual holds.
    bool release() override;

    bool frameStarted(const Ogre::FrameEvent& event) override;
    void processMaterialName(Ogre::Mesh* mesh, Ogre::String* name) override;
    void processSkeletonName(Ogre::Mesh* mesh, Ogre::String* name) override {}
    void processMeshCompleted(Ogre::Mesh* mesh) override {}

    // Called by a visual's destructor.
    void removeAnimator(Animator* animator);
    void adoptOrphanedAnimator(Animator* animator);
    size_t animatorCount() const;
    const AnimatorSchedule& schedule() const { return mSchedule; }

    static void registerLuaClass();
    // Resource type 3 "Visual" with this manager's operations.
    static ResourceType resourceType() { return registryOperations(TypeIds::Visual); }

private:
    qv::core::Handle<Visual::Template> createResource(const std::string& identifier) override;
    void deleteOrphans();

    // In creation order. A removal while the animators run leaves a null
    // entry, compacted once the frame's updates are done.
    std::vector<Animator*> mAnimators;
    bool mAnimatorRemoved = false;
    std::vector<Animator*> mOrphans;
    Ogre::SceneManager* mSceneManager = nullptr;
    bool mPaused = false;
    bool mAdvancing = false;  // walking mAnimators: removals leave a null entry
    AnimatorSchedule mSchedule;
    template <class F> void forEachAnimator(F&& apply, size_t from = 0);
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::VisualManager, "class qv::resource::VisualManager")
