#pragma once
#include <OGRE/OgreArchive.h>
#include <OGRE/OgreArchiveFactory.h>

namespace qv::ogre {

// While set, pattern searches in plain folders find nothing, so that OGRE's
// script parsing during a packed-mode index load only sees the packages.
void setFileSystemSearchSuppressed(bool suppressed);
bool fileSystemSearchSuppressed();

// A plain-folder archive for data authored on Windows: names are found
// whatever their letter case and whichever slash separates their folders.
// Listing is OGRE's own file-system archive's; opening resolves the name on
// disk first. Streams are named by their full path, so that the opened-files
// recorder can copy them from wherever the game runs.
class CaseBlindFileSystemArchive : public Ogre::Archive {
public:
    CaseBlindFileSystemArchive(const Ogre::String& name, Ogre::Archive* listing);
    ~CaseBlindFileSystemArchive() override;

    bool isCaseSensitive() const override { return false; }
    void load() override;
    void unload() override;
    Ogre::DataStreamPtr open(const Ogre::String& filename, bool readOnly = true) const override;
    Ogre::StringVectorPtr list(bool recursive = true, bool dirs = false) const override;
    Ogre::FileInfoListPtr listFileInfo(bool recursive = true, bool dirs = false) const override;
    Ogre::StringVectorPtr find(const Ogre::String& pattern, bool recursive = true,
                               bool dirs = false) const override;
    Ogre::FileInfoListPtr findFileInfo(const Ogre::String& pattern, bool recursive = true,
                                       bool dirs = false) const override;
    bool exists(const Ogre::String& filename) const override;
    time_t getModifiedTime(const Ogre::String& filename) const override;

    // The name relative to the folder as it is on disk, or empty when no file
    // matches. In a recursive location a bare name is also looked for in the
    // subfolders.
    Ogre::String resolve(const Ogre::String& filename) const;

private:
    // Whether a resource group uses this archive as a recursive location.
    bool servesRecursiveLocation() const;
    // A bare file name found in a subfolder of a recursive location.
    Ogre::String resolveBelow(const Ogre::String& bareName) const;

    Ogre::Archive* listing;
};

class CaseBlindFileSystemArchiveFactory : public Ogre::ArchiveFactory {
public:
    const Ogre::String& getType() const override;
    using Ogre::ArchiveFactory::createInstance;
    Ogre::Archive* createInstance(const Ogre::String& name, bool readOnly) override;
    void destroyInstance(Ogre::Archive* archive) override;
};

// Serves the "FileSystem" location kind with the case-blind archive.
void installCaseBlindFileSystem();

// A path on disk spelled as the disk spells it: each folder and file name
// found whatever its letter case (the exact name wins). A path that does not
// lead anywhere is returned unchanged.
std::string resolveCaseBlindPath(const std::string& path);

}  // namespace qv::ogre
