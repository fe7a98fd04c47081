#pragma once
#include <OGRE/OgreResourceGroupManager.h>

#include <string>

namespace qv::ogre {

// OGRE's resource loading listener as the engine installs it. OGRE holds one
// listener; this one applies the engine's search order ("General" first, the
// orphan report, see ResourceGroups.h) to every file OGRE opens by name
// itself (meshes, textures, skeletons...), and hands every event to the
// listener the engine chose (the opened-files recorder or the smooth loader),
// which sees each opened stream once; a script file parsed already through
// another location is handed to OGRE empty instead (ScriptsReadOnce.h).
// Then the stream check, when one is
// set, sees the stream before whoever opened it reads it.
class SearchOrderListener : public Ogre::ResourceLoadingListener {
public:
    explicit SearchOrderListener(Ogre::ResourceLoadingListener* inner) : inner(inner) {}

    Ogre::DataStreamPtr resourceLoading(const Ogre::String& name, const Ogre::String& group,
                                        Ogre::Resource* resource) override;
    void resourceStreamOpened(const Ogre::String& name, const Ogre::String& group, Ogre::Resource* resource,
                              Ogre::DataStreamPtr& stream) override;
    bool resourceCollision(Ogre::Resource* resource, Ogre::ResourceManager* manager) override;

    Ogre::ResourceLoadingListener* innerListener() const { return inner; }
    void setInnerListener(Ogre::ResourceLoadingListener* listener) { inner = listener; }

private:
    Ogre::ResourceLoadingListener* inner;
};

// While one lives on this thread, the installed listener hands no event to
// the listener the engine chose (the recorder, the smooth loader): the
// engine reads ahead a file that OGRE opens itself afterwards (the scripts a
// script imports), and that is the opening they hear of. The search order
// and the stream check still apply.
class UnheardOpenings {
public:
    UnheardOpenings();
    ~UnheardOpenings();
    UnheardOpenings(const UnheardOpenings&) = delete;
    UnheardOpenings& operator=(const UnheardOpenings&) = delete;
};

// Installs the search order as OGRE's loading listener around inner (null:
// none), which the caller keeps alive while it is installed.
void installLoadingListener(Ogre::ResourceLoadingListener* inner);

// Looks at a stream just opened (name as opened, for the resource being
// loaded or null) before OGRE reads it; it may replace the stream, or throw
// an Ogre::Exception to refuse the file.
using OpenedStreamCheck = void (*)(const std::string& name, Ogre::DataStreamPtr& stream,
                                   const Ogre::Resource* resource);
// Sets the check (null: none) of the listener installed by the two below.
void setOpenedStreamCheck(OpenedStreamCheck check);

// Gives the stream of a file the engine has read already, for OGRE to read
// in place of opening the file again (null: none). A stream given is heard
// by the listener the engine chose as OGRE's opening of the file; the search
// order and the stream check applied where the engine read it.
using HeldStreamLookup = Ogre::DataStreamPtr (*)(const std::string& name, const std::string& group,
                                                 Ogre::Resource* resource);
// Sets the lookup (null: none) of the listener installed by the two below.
void setHeldStreamLookup(HeldStreamLookup lookup);

// Hears a file that OGRE is about to open for a resource (a program's
// source...) and that no group holds: OGRE fails on it next (null: none).
using UnfoundFileReport = void (*)(const std::string& name, const std::string& group, Ogre::Resource* resource);
// Sets the report (null: none) of the listener installed by the two below.
void setUnfoundFileReport(UnfoundFileReport report);

// Installs the search order keeping the listener installed before (none at first).
void installSearchOrder();

}  // namespace qv::ogre
