#include "Quivrance/Resource/Package.h"

#include <OGRE/OgreMovableObject.h>
#include <OGRE/OgreParticleSystemManager.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <tinyxml.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_set>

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
#include "Quivrance/Resource/PackageGroupNames.h"
#include "Quivrance/Resource/PackageManager.h"
#include "Quivrance/Resource/ZipArchive.h"
#include "Quivrance/Resource/ZipFileOpening.h"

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

void reportZipOutside(const std::string& identifier, const std::string& zip) {
    qv::core::reportDataError("package " + identifier,
                              "its zip \"" + zip + "\" lies outside the game's folder; the package links without it");
}

// The zip of the name the identifier comes to ("a/../L" to "./L.zip"), as
// the archive tool writes it: the system would look for a folder "a" first.
// It is opened below the folder the game runs in, where its name leads
// then (ZipFileOpening.h): a link there out of the folder is not followed.
void addPackageZip(const std::string& identifier, const std::string& inFolder, const std::string& kind) {
    const std::string zip = "./" + inFolder;
    placeZip(zip, ZipPlace{std::make_shared<const qv::platform::ConfinedFolder>("."), "the game's folder", inFolder});
    try {
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(zip, kind, identifier, false);
    } catch (const ZipLiesOutside&) {
        reportZipOutside(identifier, zip);
    } catch (const Ogre::Exception& error) {
        throw std::runtime_error("package " + identifier + ": its zip \"" + zip + "\" cannot be read (" +
                                 error.getDescription() + ")");
    }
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

// The packages whose pass is running, so that a package reached again through
// its own items is not walked again (recursing for ever), and those whose
// pass has run, so that a package reached again through another path is not
// walked (nor, as the unlink pass removes it, read from its description) again.
// A link refuses such a cycle; an unlink passes over it, releasing what the
// refused link made (a script may catch the refusal and go on, or reset).
class Package::Walk {
public:
    enum class Cycles { Refused, PassedOver };
    explicit Walk(Cycles cycles) : cycles(cycles) {}

    // Whether the pass of a package the walk starts from is to run: not when
    // the walk ran it already.
    bool start(const std::string& top) {
        if (walked.count(top)) return false;
        running.insert(top);
        return true;
    }

    // The nested package whose pass is to run now; null when it ran already.
    qv::core::Handle<Package> enter(const std::string& item) {
        if (running.count(item)) {
            if (cycles == Cycles::PassedOver) return qv::core::Handle<Package>();
            throw std::runtime_error((qv::core::MessageBuilder() << "package includes itself:" << item).str());
        }
        if (walked.count(item)) return qv::core::Handle<Package>();
        running.insert(item);
        return PackageManager::getInstance()->loadPackage(item);
    }
    void leave(const std::string& item) {
        running.erase(item);
        walked.insert(item);
    }

private:
    Cycles cycles;
    std::unordered_set<std::string> running;
    std::unordered_set<std::string> walked;
};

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
        const qv::platform::ConfinedName confined = packageZip(ownIdentifier, extension);
        if (confined.leaves())
            reportZipOutside(ownIdentifier, zip);
        else
            addPackageZip(ownIdentifier, confined.path, kind);
        // The zip is a location of the game's like the index's: its scripts
        // (materials, particle systems, overlays...) are parsed as those are
        // at start, through the same checks, before the items that use them
        // link; the group's end at unlink takes what they made.
        qv::ogre::ScriptsReadOnce readOnce;
        groups.initialiseResourceGroup(ownIdentifier);
    }
    Walk linking(Walk::Cycles::Refused);
    walkFrom(linking, &Package::linkPass);
    Walk holding(Walk::Cycles::Refused);
    walkFrom(holding, &Package::onLinkPass);
}

void Package::unlink() {
    Walk releasing(Walk::Cycles::PassedOver);
    Walk unlinking(Walk::Cycles::PassedOver);
    unlinkWithin(releasing, unlinking);
}

void Package::unlinkEach(const std::vector<qv::core::Handle<Package>>& packages) {
    Walk releasing(Walk::Cycles::PassedOver);
    Walk unlinking(Walk::Cycles::PassedOver);
    for (const qv::core::Handle<Package>& package : packages) package->unlinkWithin(releasing, unlinking);
}

void Package::unlinkWithin(Walk& releasing, Walk& unlinking) {
    qv::ogre::DefaultResourceGroupScope group(ownIdentifier);
    // This package may be released by the passes; keep it alive until done.
    qv::core::Handle<Package> self(this);
    walkFrom(releasing, &Package::onUnlinkPass);
    walkFrom(unlinking, &Package::unlinkPass);
    collectGarbage();
    Resource::unlinkAll();
    collectGarbage();
    qv::ogre::unloadAllUnreferenced();
    if (packedGroups()) destroyGroup(ownIdentifier);
}

void Package::walkFrom(Walk& walk, void (Package::*pass)(Walk&)) {
    if (!walk.start(ownIdentifier)) return;
    (this->*pass)(walk);
    walk.leave(ownIdentifier);
}

bool Package::walkNested(Walk& walk, const std::string& item, void (Package::*pass)(Walk&)) {
    qv::core::Handle<Package> nested = walk.enter(item);
    if (!nested) return false;
    (nested.get()->*pass)(walk);
    walk.leave(item);
    return true;
}

bool Package::listsPackage(const std::string& item) const {
    try {
        return ArchiveManager::typeOf(item) == TypeIds::Package;
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("package " + ownIdentifier + ": " + e.what());
    }
}

std::optional<bool> Package::listsKnownPackage(const std::string& item) const {
    try {
        return ArchiveManager::typeOf(item) == TypeIds::Package;
    } catch (const std::runtime_error&) {
        // The link said it; nothing was linked by that name.
        return std::nullopt;
    }
}

void Package::linkPass(Walk& walk) {
    for (const std::string& item : std::vector<std::string>(listed)) {
        waitForFrame();
        if (listsPackage(item)) {
            walkNested(walk, item, &Package::linkPass);
        } else {
            Resource::link(item);
        }
    }
}

void Package::onLinkPass(Walk& walk) {
    for (const std::string& item : std::vector<std::string>(listed)) {
        waitForFrame();
        if (listsPackage(item)) {
            walkNested(walk, item, &Package::onLinkPass);
        } else {
            Resource::onLink(item);
        }
        // Once per listing: a shared package is held by each package listing it.
        hold(Resource::get(item));
    }
}

void Package::onUnlinkPass(Walk& walk) {
    held.clear();
    std::vector<std::string> items(listed);
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        waitForFrame();
        const std::optional<bool> package = listsKnownPackage(*item);
        if (!package) continue;
        if (*package) {
            walkNested(walk, *item, &Package::onUnlinkPass);
        } else {
            Resource::onUnlink(*item);
        }
    }
    collectGarbage();
}

void Package::unlinkPass(Walk& walk) {
    std::vector<std::string> items(listed);
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        waitForFrame();
        const std::optional<bool> package = listsKnownPackage(*item);
        if (!package) continue;
        if (*package) {
            if (walkNested(walk, *item, &Package::unlinkPass)) {
                PackageManager::getInstance()->unlink(*item);
            }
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
