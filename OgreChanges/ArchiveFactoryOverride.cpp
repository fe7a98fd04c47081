#include "OgreChanges/ArchiveFactoryOverride.h"

#include <OGRE/OgreArchiveManager.h>

#include <map>

namespace qv::ogre {

namespace {
// The factory table is protected; a derived class may name it through a
// pointer to member, which is the one way to reach it without patching OGRE.
struct ArchiveManagerAccess : Ogre::ArchiveManager {
    static ArchiveFactoryMap& factories(Ogre::ArchiveManager& manager) {
        return manager.*(&ArchiveManagerAccess::mArchFactories);
    }
};

std::map<Ogre::String, Ogre::ArchiveFactory*>& originals() {
    static std::map<Ogre::String, Ogre::ArchiveFactory*> table;
    return table;
}
}  // namespace

void replaceArchiveFactory(Ogre::ArchiveFactory* factory) {
    auto& table = ArchiveManagerAccess::factories(Ogre::ArchiveManager::getSingleton());
    auto found = table.find(factory->getType());
    if (found != table.end() && found->second == factory) return;
    // A new Root registers fresh factories, so the remembered one is renewed.
    if (found != table.end()) originals()[factory->getType()] = found->second;
    table[factory->getType()] = factory;
}

void restoreArchiveFactory(const Ogre::String& type) {
    auto remembered = originals().find(type);
    if (remembered == originals().end()) return;
    ArchiveManagerAccess::factories(Ogre::ArchiveManager::getSingleton())[type] = remembered->second;
}

Ogre::ArchiveFactory* originalArchiveFactory(const Ogre::String& type) {
    auto remembered = originals().find(type);
    if (remembered != originals().end()) return remembered->second;
    auto& table = ArchiveManagerAccess::factories(Ogre::ArchiveManager::getSingleton());
    auto found = table.find(type);
    return found == table.end() ? nullptr : found->second;
}

}  // namespace qv::ogre
