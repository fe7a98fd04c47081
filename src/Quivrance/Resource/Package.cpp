#include "Quivrance/Resource/Package.h"

#include <OGRE/OgreMovableObject.h>
#include <OGRE/OgreParticleSystemManager.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <tinyxml.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "OgreChanges/ResourceGroups.h"
#include "OgreChanges/ScriptsReadOnce.h"
#include "OgreChanges/UnreferencedSweep.h"
#include "Platform/Files/ConfinedNames.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LoadingScreenPulse.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/MessageBuilder.h"
#include "Quivrance/Core/RenderLock.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/PackageManager.h"

namespace qv::resource {

namespace {
// Each item waits while another thread presents a frame, without holding the
// lock while the item is processed; a loading screen gets its frames drawn
// between the items.
void waitForFrame() {
    std::lock_guard<std::recursive_mutex> pass(qv::core::renderLock());
    qv::core::keepLoadingScreenMoving();
}

void collectGarbage() {
    if (lua_State* L = qv::core::LuaManager::getInstance()->getMainState()) lua_gc(L, LUA_GCCOLLECT, 0);
}

bool packedGroups() {
    return qv::core::configSwitch("packedQuivrenceResources") && qv::core::configSwitch("createGroupOnLoading");
}

void destroyGroup(const std::string& group) {
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    if (!groups.resourceGroupExists(group)) return;
    // Particle templates are not resources of their group: OGRE's end of the
    // group leaves those its scripts made behind.
    if (Ogre::ParticleSystemManager* particles = Ogre::ParticleSystemManager::getSingletonPtr())
        particles->removeTemplatesByResourceGroup(group);
    groups.clearResourceGroup(group);
    groups.destroyResourceGroup(group);
}

// A nested package already in the running pass would include itself.
qv::core::Handle<Package> enterNested(const std::string& item, std::vector<std::string>& chain) {
    if (std::find(chain.begin(), chain.end(), item) != chain.end()) {
        throw std::runtime_error((qv::core::MessageBuilder() << "package includes itself:" << item).str());
    }
    chain.push_back(item);
    return PackageManager::getInstance()->loadPackage(item);
}

int luaPackageLink(lua_State* L) {
    qv::core::Handle<Package> package = qv::core::luaCheckHandle<Package>(L, 1);
    lua_settop(L, 0);
    package->link();
    return 0;
}

int luaPackageUnlink(lua_State* L) {
    qv::core::Handle<Package> package = qv::core::luaCheckHandle<Package>(L, 1);
    lua_settop(L, 0);
    package->unlink();
    return 0;
}

int luaPackageManagerGet(lua_State* L) {
    std::string identifier = qv::core::luaToString(L, 1);
    lua_settop(L, 0);
    qv::core::luaPushHandle(PackageManager::getInstance()->loadPackage(identifier), L);
    return 1;
}
}  // namespace

Package::Package(const std::string& identifier) : ownIdentifier(identifier) {}

void Package::readDescription(const std::string& text, const std::string& source) {
    TiXmlDocument document;
    qv::core::parseXml(document, text, source);
    // TinyXML keeps what it read before the error: those identifiers stay listed.
    if (document.Error())
        qv::core::reportDataError(source,
                                  qv::core::xmlErrorText(document) + "; the package lists the identifiers before it");
    TiXmlNode* root = document.FirstChild();
    if (!root) return;
    TiXmlElement* first = root->FirstChildElement("identifier");
    for (TiXmlElement* item = first; item; item = item->NextSiblingElement()) {
        // An element without text names nothing.
        if (const char* itemText = item->GetText()) listed.push_back(itemText);
    }
}

void Package::hold(const qv::core::Handle<qv::core::AbstractReferenceCounted>& resource) {
    if (resource) held.push_back(resource);
}

void Package::link() {
    // The previous default group comes back also when a pass throws.
    qv::ogre::DefaultResourceGroupScope group(ownIdentifier);
    if (packedGroups()) {
        std::string kind = qv::core::configText("archiveType");
        destroyGroup(ownIdentifier);
        std::string extension;
        if (kind == "Zip") {
            extension = ".zip";
        } else if (kind == "Arc") {
            extension = ".arc";
        } else if (kind == "Sdata") {
            extension = ".sdat";
            kind = "Zip";
        }
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup(ownIdentifier, true);
        // The identifier is the index's word: its zip is held to the folder
        // the game runs in, as every name data choose.
        const std::string zip = "./" + ownIdentifier + extension;
        const qv::platform::ConfinedName confined = qv::platform::confineName(zip);
        if (confined.leaves() ||
            (confined && qv::platform::placeInFolder(".", confined.path) == qv::platform::Placement::Outside))
            qv::core::reportDataError("package " + ownIdentifier, "its zip \"" + zip +
                                                                      "\" lies outside the game's folder; the "
                                                                      "package links without it");
        else
            groups.addResourceLocation(zip, kind, ownIdentifier, false);
        // The zip is a location of the game's like the index's: its scripts
        // (materials, particle systems, overlays...) are parsed as those are
        // at start, through the same checks, before the items that use them
        // link; the group's end at unlink takes what they made.
        qv::ogre::ScriptsReadOnce readOnce;
        groups.initialiseResourceGroup(ownIdentifier);
    }
    std::vector<std::string> chain{ownIdentifier};
    linkPass(chain);
    chain.assign(1, ownIdentifier);
    onLinkPass(chain);
}

void Package::unlink() {
    qv::ogre::DefaultResourceGroupScope group(ownIdentifier);
    // This package may be released by the passes; keep it alive until done.
    qv::core::Handle<Package> self(this);
    std::vector<std::string> chain{ownIdentifier};
    onUnlinkPass(chain);
    chain.assign(1, ownIdentifier);
    unlinkPass(chain);
    collectGarbage();
    Resource::unlinkAll();
    collectGarbage();
    qv::ogre::unloadAllUnreferenced();
    if (packedGroups()) destroyGroup(ownIdentifier);
}

bool Package::listsPackage(const std::string& item) const {
    try {
        return ArchiveManager::typeOf(item) == TypeIds::Package;
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("package " + ownIdentifier + ": " + e.what());
    }
}

void Package::linkPass(std::vector<std::string>& chain) {
    for (const std::string& item : std::vector<std::string>(listed)) {
        waitForFrame();
        if (listsPackage(item)) {
            enterNested(item, chain)->linkPass(chain);
            chain.pop_back();
        } else {
            Resource::link(item);
        }
    }
}

void Package::onLinkPass(std::vector<std::string>& chain) {
    for (const std::string& item : std::vector<std::string>(listed)) {
        waitForFrame();
        if (listsPackage(item)) {
            enterNested(item, chain)->onLinkPass(chain);
            chain.pop_back();
        } else {
            Resource::onLink(item);
        }
        hold(Resource::get(item));
    }
}

void Package::onUnlinkPass(std::vector<std::string>& chain) {
    held.clear();
    std::vector<std::string> items(listed);
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        waitForFrame();
        if (listsPackage(*item)) {
            enterNested(*item, chain)->onUnlinkPass(chain);
            chain.pop_back();
        } else {
            Resource::onUnlink(*item);
        }
    }
    collectGarbage();
}

void Package::unlinkPass(std::vector<std::string>& chain) {
    std::vector<std::string> items(listed);
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        waitForFrame();
        if (listsPackage(*item)) {
            enterNested(*item, chain)->unlinkPass(chain);
            chain.pop_back();
            PackageManager::getInstance()->unlink(*item);
        } else {
            Resource::unlink(*item);
        }
    }
}

void Package::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    {
        auto registrar = qv::core::LuaClassRegistrar::forHandleClass<Package>(L, "Package");
        registrar.method<&luaPackageLink>("link");
        registrar.method<&luaPackageUnlink>("unlink");
        registrar.publish();
    }
    qv::core::LuaClassRegistrar manager(L, qv::core::luaTypeName<PackageManager>(), "PackageManager");
    manager.method<&luaPackageManagerGet>("get");
    manager.publish();
}

}  // namespace qv::resource
