#pragma once
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv::ogre {

// The names of a folder location, for looking files up whatever their
// letter case: each folder below it is read once, when a lookup first needs
// it, and every later lookup is answered from that reading, as OGRE's own
// index of a group answers a name without going to the disk. A name the
// location lacks so costs no reading of its folder, and a bare name in a
// recursive location one walk of the location, made once.
//
// The readings stay until forget(): files that appear later are for the
// caller to look for on disk (CaseBlindFileSystemArchive does, by their
// exact name) and then to forget the readings.
class FolderListings {
public:
    explicit FolderListings(std::string root);

    struct Found {
        std::string path;  // relative to the root as the disk spells it; empty when none
        bool throughLink = false;  // a symbolic link lies on the way (the file may lie outside)
    };

    // The file a relative name ('/' between names, no "." or "..") leads to:
    // each name found whatever its letter case, the exact name first, else
    // the first in byte order.
    Found file(const std::string& relativeName);

    // The files whose own name is bareName whatever its letter case, in
    // the subfolders (not the root itself), by path in byte order; a link to
    // a folder is not walked, a folder met twice (a bind mount) walked once.
    std::vector<Found> filesBelow(const std::string& bareName);

    // Drops every reading: the next lookups read the folders again.
    void forget();

private:
    enum class Kind { File, Folder, Other };
    struct Item {
        std::string name;
        Kind kind = Kind::Other;
        bool link = false;
        dev_t device = 0;  // a folder's, to walk it once
        ino_t inode = 0;
    };
    struct Listing {
        std::vector<Item> items;  // by name in byte order
        std::unordered_map<std::string, size_t> byExactName;
        std::unordered_map<std::string, std::vector<size_t>> byFoldedName;  // in byte order
    };

    // The reading of a folder below the root ("" the root), made once.
    const Listing& listing(const std::string& relativeFolder);
    void indexBareNames();

    const std::string root;
    std::mutex guard;
    std::unordered_map<std::string, std::unique_ptr<Listing>> listings;
    // Folded bare name: the files of that name below the root, in order.
    std::unique_ptr<std::unordered_map<std::string, std::vector<Found>>> bareNames;
};

}  // namespace qv::ogre
