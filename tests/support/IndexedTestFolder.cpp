/*
 * Ties a scratch folder to an OGRE resource group and re-registers it after each write so OGRE's
 * index of the folder matches its files.
 */
#include "tests/support/IndexedTestFolder.h"

#include <OgreResourceGroupManager.h>

#include <fstream>
#include <sstream>

namespace qvtest {

IndexedTestFolder::IndexedTestFolder(const std::string& prefix, std::string group)
    : directory_(prefix), group_(std::move(group)) {
    // The folder is indexed while still empty; files appear to OGRE only after reindex.
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(path(), "FileSystem", group_);
}

void IndexedTestFolder::write(const std::string& name, const std::string& bytes) {
    // An existing file of that name is replaced.
    std::ofstream(path() + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    reindex();
}

std::string IndexedTestFolder::read(const std::string& name) const {
    std::ifstream in(path() + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    // A file that could not be opened yields no bytes, so the result is "".
    bytes << in.rdbuf();
    return bytes.str();
}

void IndexedTestFolder::reindex() {
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    // Removing and adding the location again makes OGRE scan the folder anew.
    groups.removeResourceLocation(path(), group_);
    groups.addResourceLocation(path(), "FileSystem", group_);
}

}  // namespace qvtest
