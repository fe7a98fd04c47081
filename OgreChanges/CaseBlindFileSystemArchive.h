#pragma once
#include <OGRE/OgreArchive.h>
#include <OGRE/OgreArchiveFactory.h>

#include <cstdint>
#include <atomic>
#include <ctime>

#include "OgreChanges/FolderListings.h"
#include "Platform/Files/ConfinedFiles.h"
#include "Platform/Files/ConfinedNames.h"
#include "Platform/Files/FolderFiles.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace qv::ogre {

// While set, pattern searches in plain folders find nothing, so that OGRE's
// script parsing during a packed-mode index load only sees the packages (and
// OGRE's own media, which holds no game data).
void setFileSystemSearchSuppressed(bool suppressed);
bool fileSystemSearchSuppressed();

// A plain-folder archive for data authored on Windows: names are found
// whatever their letter case and whichever slash separates their folders.
// Listing and searching are the game's own walk of its folders
// (Platform/Files/FolderFiles.h), which the archive tool packs by too:
// OGRE's follows links to folders, and a link back up the folder made it
// walk without end. Lookups and walks answer from one reading of each
// folder (FolderListings.h); a name not there is looked up on disk by its
// exact spelling, as OGRE's own folder archive looks it up: a file written
// since is found. Searches first look at each folder read (one stat each)
// and read again those changed; lookups (exists(), the name a file is opened
// by) answer from the readings as they stand, and what is opened is looked
// at on disk as it is opened (below): a file removed since is missing (the
// readings are then read anew), one replaced by a link is judged where the
// link leads, one added in another letter case is found after the next
// search.
// Streams are named by their full path, so that the opened-files
// recorder can copy them from wherever the game runs (the engine's check of
// scripts hands OGRE's compiler a copy named as OGRE's own archive names a
// stream: OGRE copies the name into every node of a script).
//
// The archive holds to its folder by the names' confinement rule
// (Platform/Files/ConfinedNames.h): every name a data file chooses reaches
// the game's files through an archive (OGRE opens meshes, textures,
// skeletons, fonts and programs by name through its resource groups), so
// this is the one place that keeps them in. A name spelled to leave the
// folder (a "..", an absolute path, a scheme or drive) or a file that a
// symbolic link leads out of it does not exist here: exists() says no (by
// the readings), open() opens nothing (OGRE's file-not-found exception,
// saying why), and listings and searches do not yield it. open() walks to
// the file from the folder without following a link
// (Platform/Files/ConfinedFiles.h), so that a file or folder replaced by a
// link leading out after its folder was read is refused when it is opened.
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
    // matches or the name or file leaves the folder. In a recursive location
    // a bare name is also looked for in the subfolders.
    Ogre::String resolve(const Ogre::String& filename) const;

    // Whether the name leads out of the folder now, through a symbolic link
    // on the disk (so the archive does not have it), whatever the readings
    // say.
    bool reachesOutside(const Ogre::String& filename) const;
    // What the name is on disk now when it is no file (a FIFO, a device, a
    // socket, a folder: its st_mode, so the archive does not have it); 0
    // when it is a file, is not there or leads out.
    mode_t noFileKind(const Ogre::String& filename) const;

    // The paths (relative to the folder) that its listings met and could not
    // read, their path on disk being longer than the system takes, so that
    // neither they nor what lies below them is the location's; each path is
    // given once.
    std::vector<std::string> takePathsPastLength() const;

    // The file a name resolves to, opened where it leads now, as open()
    // opens it (resolved: its path in the folder, as the readings give it);
    // once more after the readings are read anew when it is gone. For the
    // readers that read the descriptor themselves (videos).
    qv::platform::ConfinedFile openOnDisk(const Ogre::String& filename, Ogre::String& resolved) const;

private:
    // The name opened where it leads now, by its path in the readings or its
    // own spelling (nothing for a name spelled to leave).
    qv::platform::ConfinedFile openedAsNamed(const Ogre::String& filename) const;
    // The file on disk for a confined name, wherever it lies; empty when none.
    FolderListings::Found resolveOnDisk(const Ogre::String& confinedName) const;
    // The files (or, with dirs, the folders) that OGRE's pattern finds, by
    // the game's listing of its folders (Platform/Files/FolderFiles.h): no
    // link to a folder followed, each file once; hidden names passed over
    // as OGRE's own folder archive does.
    std::vector<qv::platform::FolderEntry> listed(const Ogre::String& pattern, bool recursive, bool dirs) const;
    // The walk of a folder of the location (relative, with its slash; empty
    // for the top), made once over the folders' readings that the lookups
    // share (FolderListings.h): OGRE searches each location once per script
    // type and per group initialisation. Before each search every folder read
    // is looked at (a stat of each, no reading), and those changed since are
    // read again: a file written or removed since is found or gone, as OGRE's
    // own search finds it.
    struct Walk {
        std::vector<qv::platform::FolderEntry> entries;
        std::vector<std::string> pastLength;
        // When the folder searched changed, for a walk that found nothing:
        // a folder made since is walked.
        struct timespec emptyChanged = {-1, -1};
    };
    Walk walked(const std::string& folder, bool recursive, bool skipHidden) const;
    // A file's size, taken when a search's FileInfo first asks for it (most
    // files no search returns with its size); kept with the walks.
    std::uint64_t fileSize(const std::string& path) const;
    // Drops the readings of the folders changed since they were read (and
    // with them the walks and sizes): the next lookups and searches read
    // those again.
    void dropChangedReadings() const;
    // Drops the readings of the folders, names and walks alike: the next
    // lookups and searches read them again.
    void forgetReadings() const;
    Ogre::StringVectorPtr names(const Ogre::String& pattern, bool recursive, bool dirs) const;
    Ogre::FileInfoListPtr infos(const Ogre::String& pattern, bool recursive, bool dirs) const;

    // Whether a resource group uses this archive as a recursive location.
    bool servesRecursiveLocation() const;
    // Whether OGRE searched all its names recursively, as it does when it
    // adds a recursive location: else it serves none.
    mutable std::atomic<bool> searchedRecursively{false};
    // A bare file name found in a subfolder of a recursive location.
    Ogre::String resolveBelow(const Ogre::String& bareName) const;

    Ogre::Archive* listing;
    // Where the names lie (the folder resolved once), and their files and
    // folders opened there.
    const qv::platform::ConfinedFolder files;
    // The folders' names, read once for every lookup and search (a name asked
    // of many locations, most of which lack it, costs none of them a reading).
    mutable FolderListings folderNames;
    mutable std::mutex walksGuard;
    // By folder, recursion and hidden names skipped.
    mutable std::map<std::tuple<std::string, bool, bool>, std::shared_ptr<const Walk>> walks;
    // By path relative to the folder.
    mutable std::unordered_map<std::string, std::uint64_t> sizes;
    mutable std::mutex pastLengthGuard;
    mutable std::set<std::string> pastLengthMet;
    mutable std::vector<std::string> pastLengthUntold;
    // A folder of OGRE's media, whose scripts are parsed whatever the mode.
    const bool ogreMedia;
};

class CaseBlindFileSystemArchiveFactory : public Ogre::ArchiveFactory {
public:
    const Ogre::String& getType() const override;
    using Ogre::ArchiveFactory::createInstance;
    Ogre::Archive* createInstance(const Ogre::String& name, bool readOnly) override;
    void destroyInstance(Ogre::Archive* archive) override;
};

// Serves the "FileSystem" location kind with the case-blind archive, and
// moves onto it the folder locations added before (OGRE's media, which the
// core adds as it starts), each group keeping its locations' order.
void installCaseBlindFileSystem();

// Whether a folder location of any resource group has a file of that name
// that a symbolic link leads out of its folder: the name is out of reach
// rather than missing.
bool someFolderLocationReachesOutside(const std::string& name);

// What a folder location of any resource group (in the game's search order)
// holds under that name when it is no file (CaseBlindFileSystemArchive::
// noFileKind): the name is there, but not as a file; 0 when none does.
mode_t someFolderLocationNoFileKind(const std::string& name);

// A path on disk spelled as the disk spells it: each folder and file name
// found whatever its letter case (the exact name wins). A path that does not
// lead anywhere is returned unchanged.
std::string resolveCaseBlindPath(const std::string& path);

}  // namespace qv::ogre
