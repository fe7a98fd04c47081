#pragma once
#include <OGRE/OgreResourceGroupManager.h>

#include <cstdio>
#include <set>
#include <string>

namespace qv::resource {

class FileSystemWithXMLFATArchive;

// The loading listener installed when files are not recorded: every stream
// OGRE opens costs the main thread one millisecond, which keeps loading from
// starving the threads that present frames meanwhile.
class QvSmoothLoader : public Ogre::ResourceLoadingListener {
public:
    Ogre::DataStreamPtr resourceLoading(const Ogre::String&, const Ogre::String&, Ogre::Resource*) override {
        return Ogre::DataStreamPtr();
    }
    void resourceStreamOpened(const Ogre::String& name, const Ogre::String& group, Ogre::Resource* resource,
                              Ogre::DataStreamPtr& stream) override;
    bool resourceCollision(Ogre::Resource*, Ogre::ResourceManager*) override { return false; }
};

// Records every data file the game opens as two shell scripts run afterwards
// from the same folder: "reorganise_datas.sh" copies each file into
// ReorganizedArchive/<group>/ under the name packed mode looks for (making
// the folders of an identifier with folders) and lists it in that folder's
// zipList.txt; "cleanfiles.sh" removes the sources. Each step is a loop that
// repeats its command until the folder or file it makes exists (until the
// file is gone, removing), at most kScriptTries times: then the script stops
// with a message naming the file and exit code 1. Names are written as they
// stand when the shell takes them as one word, and single-quoted otherwise
// (ShellWords.h), so that no file name can break the scripts; a group,
// identifier or file name with a ".." folder part, which would leave
// ReorganizedArchive, is written with "%2E%2E" for it, with a data error.
// Files OGRE opens from its own media folders are not the game's data: the
// script names each in a comment line and copies none.
class QvLoadingListener : public Ogre::ResourceLoadingListener {
public:
    static constexpr const char* kReorganiseScript = "reorganise_datas.sh";
    static constexpr const char* kCleanScript = "cleanfiles.sh";
    static constexpr int kScriptTries = 5;

    explicit QvLoadingListener(FileSystemWithXMLFATArchive* archive);
    ~QvLoadingListener() override;

    Ogre::DataStreamPtr resourceLoading(const Ogre::String&, const Ogre::String&, Ogre::Resource*) override {
        return Ogre::DataStreamPtr();
    }
    void resourceStreamOpened(const Ogre::String& name, const Ogre::String& group, Ogre::Resource* resource,
                              Ogre::DataStreamPtr& stream) override;
    bool resourceCollision(Ogre::Resource*, Ogre::ResourceManager*) override { return false; }

    // Records one opened file: its source path, and the identifier or file
    // name it was opened as. Nothing without the reorganisation script.
    void record(const std::string& resourceName, const std::string& sourcePath);

    // Writes what is buffered (the standard library flushes at exit too).
    void flush();

private:
    void prepareGroup(const std::string& group);
    // Names a file of OGRE's own media in the script, once.
    void leaveOut(const std::string& name);
    static std::string confined(const std::string& name, const std::string& what);

    std::string lastGroup;
    FILE* reorganiseScript = nullptr;
    FILE* cleanScript = nullptr;
    std::set<std::string> preparedGroups;
    std::set<std::string> cleanedPaths;
    std::set<std::string> leftOut;
    FileSystemWithXMLFATArchive* archive;
};

}  // namespace qv::resource
