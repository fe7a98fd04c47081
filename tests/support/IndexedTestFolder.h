#pragma once
// A scratch folder in one of OGRE's resource groups: the files a test writes
// into it are found by name, as the engine finds its media.

#include "tests/support/ScratchDirectory.h"

#include <string>

namespace qvtest {

class IndexedTestFolder {
public:
    // Makes the folder and adds it to the group (OGRE's resource groups must exist).
    explicit IndexedTestFolder(const std::string& prefix, std::string group = "General");

    const std::string& path() const { return directory_.path(); }
    // Writes bytes under name (no folder) and indexes the folder again.
    void write(const std::string& name, const std::string& bytes);
    // The bytes of the file of that name in it ("" when there is none).
    std::string read(const std::string& name) const;
    // OGRE indexes a folder when it is added: files made by other means are
    // only found once the folder is added again.
    void reindex();

private:
    ScratchDirectory directory_;
    std::string group_;
};

}  // namespace qvtest
