/*
 * Reports as data errors the texture units of each loaded material whose texture failed to load.
 * installMaterialTextureCheck registers a resource group listener. For each resource the material
 * manager creates, that listener adds one shared load listener, whose loadingComplete walks every
 * technique, pass and texture unit of the material.
 */
#include "Quivrance/Loader/Checks/MaterialTextureCheck.h"

#include <OgreMaterial.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <string>

#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

namespace {

std::string textureProblem(const Ogre::TextureUnitState& unit) {
    // The reasons are tried in order. Reaching outside comes first, since such a name is still in
    // OGRE's index; then comes a name some group holds that still failed; otherwise the name is in
    // no group.
    const std::string& texture = unit.getTextureName();
    // A file a folder has only through a link that leads out of it, though
    // OGRE's index of the folder holds its name (the link made since).
    const char* why = qv::ogre::someFolderLocationReachesOutside(texture) ? "lies outside the game's data"
                      : Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(texture)
                          ? "cannot be loaded"
                          : "is not in the game's data";
    return "texture '" + texture + "' " + why + "; the layer is drawn blank";
}

void reportFailedTextures(const Ogre::Material& material) {
    // With no origin, the file is given as "material Crate".
    const std::string file = material.getOrigin().empty() ? "material " + material.getName() : material.getOrigin();
    for (const Ogre::Technique* technique : material.getTechniques())
        for (const Ogre::Pass* pass : technique->getPasses())
            for (const Ogre::TextureUnitState* unit : pass->getTextureUnitStates())
                if (unit->isTextureLoadFailing())
                    qv::core::reportDataError(file, "material '" + material.getName() + "': " + textureProblem(*unit));
}

class MaterialLoadCheck : public Ogre::Resource::Listener {
public:
    void loadingComplete(Ogre::Resource* resource) override {
        // The cast relies on this listener being added only to resources the material manager
        // created.
        reportFailedTextures(*static_cast<Ogre::Material*>(resource));
    }
};

// Gives every material the check as soon as OGRE creates it.
class MaterialCreationWatch : public Ogre::ResourceGroupListener {
public:
    void resourceCreated(const Ogre::ResourcePtr& resource) override {
        // One static listener serves every material and outlives them all.
        static MaterialLoadCheck check;
        if (resource && resource->getCreator() == Ogre::MaterialManager::getSingletonPtr())
            resource->addListener(&check);
    }
};

}  // namespace

void installMaterialTextureCheck() {
    static MaterialCreationWatch watch;
    qv::ogre::listenToResourceGroups(watch);
}

}  // namespace qv::loader
