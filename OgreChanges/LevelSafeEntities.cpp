/*
 * Installs on OGRE's root an entity factory that makes entities of the class below. Each time one
 * of them is queued for drawing at a manual level of detail, it first strips from that level's
 * entity the animation states the full entity lacks. Only then does it run OGRE's own queuing. The
 * factory loads the mesh from the parameters as OGRE's entity factory does, and it is added to a
 * root only while that root's entity factory is not already this one.
 */
#include "OgreChanges/LevelSafeEntities.h"

#include <OgreAnimationState.h>
#include <OgreEntity.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreRoot.h>

#include <string>
#include <vector>

namespace qv::ogre {

namespace {

// Removes the states of `level` that `full` lacks.
void keepStatesWithin(Ogre::AnimationStateSet& level, const Ogre::AnimationStateSet& full) {
    // The names are gathered first and removed afterwards, because removing states while looping
    // would change the map being walked.
    std::vector<std::string> lacking;
    for (const auto& entry : level.getAnimationStates())
        if (!full.hasAnimationState(entry.first)) lacking.push_back(entry.first);
    for (const std::string& name : lacking) level.removeAnimationState(name);
}

class LevelSafeEntity : public Ogre::Entity {
public:
    LevelSafeEntity(const Ogre::String& name, const Ogre::MeshPtr& mesh) : Ogre::Entity(name, mesh) {}

    void _updateRenderQueue(Ogre::RenderQueue* queue) override {
        // OGRE makes the level entities again here when the mesh was
        // reloaded, before it copies: done first, so that the new ones are
        // the ones kept within.
        if (mInitialised && mMesh->getStateCount() != mMeshStateCount) _initialise(true);
        // This applies only at a manual level: a level index of 1 reads mLodEntityList[0]. The
        // size check keeps the index inside that list.
        if (mInitialised && mMeshLodIndex > 0 && mMesh->hasManualLodLevel() && mAnimationState &&
            std::size_t(mMeshLodIndex - 1) < mLodEntityList.size()) {
            Ogre::Entity* level = mLodEntityList[mMeshLodIndex - 1];
            Ogre::AnimationStateSet* states = level->getAllAnimationStates();
            // Skipped when the level is drawn by this entity itself, or when it shares this
            // entity's state set, since then nothing can be lacking.
            if (level != this && states && states != mAnimationState) keepStatesWithin(*states, *mAnimationState);
        }
        Ogre::Entity::_updateRenderQueue(queue);
    }
};

// OGRE's own entity factory, making the entity above.
class LevelSafeEntityFactory : public Ogre::EntityFactory {
protected:
    // The "mesh" parameter is required. "resourceGroup" is optional and falls back to
    // autodetection.
    Ogre::MovableObject* createInstanceImpl(const Ogre::String& name, const Ogre::NameValuePairList* params) override {
        Ogre::MeshPtr mesh;
        if (params) {
            const auto group = params->find("resourceGroup");
            if (const auto meshName = params->find("mesh"); meshName != params->end())
                mesh = Ogre::MeshManager::getSingleton().load(
                    meshName->second, group != params->end() ? group->second : Ogre::RGN_AUTODETECT);
        }
        if (!mesh)
            OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "'mesh' parameter required when constructing an Entity.",
                        "EntityFactory::createInstance");
        return OGRE_NEW LevelSafeEntity(name, mesh);
    }
};

}  // namespace

void installLevelSafeEntities() {
    // The static factory outlives every root. The check stops it from being added twice to the
    // same root.
    static LevelSafeEntityFactory factory;
    Ogre::Root& root = Ogre::Root::getSingleton();
    if (root.getMovableObjectFactory(Ogre::EntityFactory::FACTORY_TYPE_NAME) != &factory)
        root.addMovableObjectFactory(&factory, true);
}

}  // namespace qv::ogre
