/*
 * Builds animation banks for the manager: createResource opens the bank's stream and, when the
 * archive stores bank descriptions as XML, reads the skeleton name from the description, loads
 * that OGRE skeleton and prepares its animations. A description that is not XML, fails to parse or
 * names no skeleton gives a bank with an empty skeleton name, not an error. The manager's get is
 * also published to Lua, taking the identifier from the first argument and pushing the resulting
 * handle.
 */
#include "Quivrance/Resource/Visual/AnimationBank.h"

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/DescriptionSource.h"

#include <Ogre.h>
#include <tinyxml.h>

namespace qv::resource {

using qv::core::Handle;

namespace {

// The text of <animationBank><skeletonName>; empty when either is missing,
// the element has no text (treated as missing) or the description is not
// XML, said naming the description: such a bank has no skeleton.
std::string readSkeletonName(const std::string& xml, const std::string& source) {
    TiXmlDocument document;
    qv::core::parseXml(document, xml, source);
    // A parse failure is reported rather than thrown, so a broken description still yields a
    // usable bank.
    if (document.Error()) {
        qv::core::reportDataError(source, qv::core::xmlErrorText(document) + "; the bank has no skeleton");
        return std::string();
    }
    TiXmlElement* root = document.FirstChildElement("animationBank");
    TiXmlElement* element = root ? root->FirstChildElement("skeletonName") : nullptr;
    const char* text = element ? element->GetText() : nullptr;
    // Only reports: an empty text still reaches the return below and becomes an empty name.
    if (!text || !*text)
        qv::core::reportDataError(source, "<animationBank><skeletonName> is missing or empty; the bank has no skeleton");
    return text ? std::string(text) : std::string();
}

int luaGet(lua_State* L) {
    std::string identifier = qv::core::luaToString(L, 1);
    // Emptying the stack leaves the pushed handle as the single return value.
    lua_settop(L, 0);
    qv::core::luaPushHandle(AnimationBankManager::getInstance()->get(identifier), L);
    return 1;
}

}  // namespace

Handle<AnimationBank> AnimationBankManager::createResource(const std::string& identifier) {
    Handle<qv::core::Stream> stream = ArchiveManager::fopen(identifier);
    Handle<AnimationBank> bank(new AnimationBank());
    // Other formats skip the description entirely, leaving the bank without a skeleton name.
    if (ArchiveManager::formatOf(AnimationBank::kTypeId) == FORMAT_XML) {
        const std::string source = descriptionSource("animation bank", identifier, *stream);
        std::string skeletonName = readSkeletonName(stream->readAll(), source);
        if (!skeletonName.empty()) {
            bank->setSkeletonName(skeletonName);
            auto& skeletons = Ogre::SkeletonManager::getSingleton();
            skeletons.load(skeletonName, Ogre::RGN_AUTODETECT);
            // Looked up after the load; the loop below guards against a null pointer before
            // touching animations.
            Ogre::SkeletonPtr skeleton = skeletons.getByName(skeletonName, Ogre::RGN_AUTODETECT);
            // Build every animation's key-frame time index now rather than
            // during the first frame that plays it.
            for (unsigned short i = 0; skeleton && i < skeleton->getNumAnimations(); ++i)
                skeleton->getAnimation(i)->_getTimeIndex(0);
        }
    }
    return bank;
}

void AnimationBankManager::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<AnimationBankManager>(), "AnimationBankManager");
    registrar.method<&luaGet>("get");
    registrar.publish();
}

}  // namespace qv::resource
