#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Files/ConfinedFiles.h"
#include "Platform/Files/FolderFiles.h"
#include "Platform/Files/FolderReading.h"

namespace qv::ogre {

// The names of a folder location, read once for lookups and searches alike:
// each folder below it is read (Platform/Files/FolderReading.h) when a lookup
// or a walk first needs it, and every later one is answered from that
// reading, as OGRE's own index of a group answers a name without going to
// the disk. A name the location lacks so costs no reading of its folder, a
// bare name in a recursive location one walk of the location, made once, and
// the searches' walks (reader()) read no folder the lookups read before.
//
// The readings stay until refreshed or forgotten: files that appear later
// are for the caller to look for on disk (CaseBlindFileSystemArchive does,
// by their exact name) and then to forget the readings, or to refresh them
// before a search. What a reading answers is a name to open, not a file: the
// caller opens it where it leads then (Platform/Files/ConfinedFiles.h). Each
// folder is itself opened to be read so (a folder reached through a link
// leading out of the root, or the root replaced by one, is read as one that
// cannot be read), so that no folder outside is listed.
class FolderListings {
public:
    // files: the root's, which its folders are opened by; it outlives the
    // listings.
    FolderListings(std::string root, const qv::platform::ConfinedFolder& files);

    struct Found {
        std::string path;  // relative to the root as the disk spells it; empty when none
        bool throughLink = false;  // a symbolic link lies on the way (the file may lie outside)
    };

    // The file a relative name ('/' between names, no "." or "..") leads to:
    // each name found whatever its letter case, the exact name first, else
    // the first in byte order.
    Found file(const std::string& relativeName);

    // The files whose own name is bareName whatever its letter case, in the
    // subfolders (not the root itself), by path in byte order, as the game's
    // walk lists them (hidden names too): a link to a folder is not walked,
    // a folder met twice (a bind mount) walked once, a link to a file
    // outside the root left out.
    std::vector<std::string> filesBelow(const std::string& bareName);

    // The readings, for the game's walk of the location (FolderWalk::reader):
    // a folder not read yet is read, once.
    qv::platform::FolderReader reader();

    // Looks at each folder read (one stat, no reading) and drops the readings
    // of those whose names changed since (or changed within a tick of their
    // reading, FolderReading::racy), which the next lookup or walk reads
    // again: whether any did.
    bool dropChanged();

    // Drops every reading: the next lookups read the folders again.
    void forget();

private:
    struct Listing {
        std::shared_ptr<const qv::platform::FolderReading> reading;
        std::unordered_map<std::string, size_t> byExactName;
        std::unordered_map<std::string, std::vector<size_t>> byFoldedName;  // in byte order
    };

    // The reading of a folder below the root ("" the root), made once; the
    // guard held.
    const Listing& listing(const std::string& relativeFolder);
    std::string onDisk(const std::string& relativeFolder) const;

    const std::string root;
    const qv::platform::ConfinedFolder& files;
    std::mutex guard;
    std::unordered_map<std::string, std::unique_ptr<Listing>> listings;
    // Counts the droppings, so that an index of bare names made meanwhile
    // from older readings is not kept.
    unsigned long dropped = 0;
    // Folded bare name: the files of that name below the root, in order.
    std::unique_ptr<std::unordered_map<std::string, std::vector<std::string>>> bareNames;
};

}  // namespace qv::ogre
