#include "Quivrance/Resource/Visual/AnimationBank.h"

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/Resource.h"

#include <Ogre.h>
#include <tinyxml.h>

namespace qv::resource {

using qv::core::Handle;

namespace {

// The text of <animationBank><skeletonName>; empty when either is missing or
// the element has no text (treated as missing).
std::string readSkeletonName(const std::string& xml) {
    TiXmlDocument document;
    document.Parse(xml.c_str());
    TiXmlElement* root = document.FirstChildElement("animationBank");
    TiXmlElement* element = root ? root->FirstChildElement("skeletonName") : nullptr;
    const char* text = element ? element->GetText() : nullptr;
    return text ? std::string(text) : std::string();
}

int luaGet(lua_State* L) {
    std::string identifier = qv::core::luaToString(L, 1);
    lua_settop(L, 0);
    qv::core::luaPushHandle(AnimationBankManager::getInstance()->get(identifier), L);
    return 1;
}

}  // namespace

Handle<AnimationBank> AnimationBankManager::get(const std::string& identifier) {
    auto found = mBanks.find(identifier);
    if (found != mBanks.end()) return found->second;

    Handle<qv::core::Stream> stream = ArchiveManager::fopen(identifier);
    Handle<AnimationBank> bank(new AnimationBank());
    if (ArchiveManager::formatOf(AnimationBank::kTypeId) == FORMAT_XML) {
        std::string skeletonName = readSkeletonName(stream->readAll());
        if (!skeletonName.empty()) {
            bank->setSkeletonName(skeletonName);
            auto& skeletons = Ogre::SkeletonManager::getSingleton();
            skeletons.load(skeletonName, Ogre::RGN_AUTODETECT);
            Ogre::SkeletonPtr skeleton = skeletons.getByName(skeletonName, Ogre::RGN_AUTODETECT);
            // Build every animation's key-frame time index now rather than
            // during the first frame that plays it.
            for (unsigned short i = 0; skeleton && i < skeleton->getNumAnimations(); ++i)
                skeleton->getAnimation(i)->_getTimeIndex(0);
        }
    }
    mBanks[identifier] = bank;
    return bank;
}

void AnimationBankManager::unlink(const std::string& identifier) {
    auto found = mBanks.find(identifier);
    if (found == mBanks.end()) return;
    if (found->second && found->second->referenceCount() > 1) return;
    mBanks.erase(found);
}

void AnimationBankManager::unlinkAll() {
    std::vector<std::string> unused;
    for (const auto& entry : mBanks)
        if (entry.second && entry.second->referenceCount() == 1) unused.push_back(entry.first);
    for (const std::string& identifier : unused) unlink(identifier);
}

std::vector<std::string> AnimationBankManager::linkedIdentifiers() const {
    std::vector<std::string> identifiers;
    for (const auto& entry : mBanks) identifiers.push_back(entry.first);
    return identifiers;
}

void AnimationBankManager::notify(qv::core::Statistics& statistics) {
    statistics.child("Quivrance").child("Animation banks").setValue(std::uint32_t(mBanks.size()));
    qv::core::Statistics::Entry& identifiers = statistics.child("Identifier");
    for (const auto& entry : mBanks) identifiers.child(entry.first).setValue(entry.second->referenceCount());
}

bool AnimationBankManager::release() {
    for (const std::string& identifier : linkedIdentifiers()) unlink(identifier);
    return true;
}

void AnimationBankManager::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<AnimationBankManager>(), "AnimationBankManager");
    registrar.method<&luaGet>("get");
    registrar.publish();
}

ResourceType AnimationBankManager::resourceType() {
    ResourceType type;
    type.id = AnimationBank::kTypeId;
    type.link = [](std::string identifier) { AnimationBankManager::getInstance()->get(identifier); };
    type.unlink = [](std::string identifier) { AnimationBankManager::getInstance()->unlink(identifier); };
    type.unlinkAll = []() { AnimationBankManager::getInstance()->unlinkAll(); };
    type.linkedIdentifiers = []() { return AnimationBankManager::getInstance()->linkedIdentifiers(); };
    type.get = [](std::string identifier) -> Handle<qv::core::AbstractReferenceCounted> {
        return AnimationBankManager::getInstance()->get(identifier);
    };
    return type;
}

}  // namespace qv::resource
