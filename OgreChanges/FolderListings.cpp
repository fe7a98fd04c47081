/*
 * Caches the names of each folder below a root and answers case-blind lookups and bare-name
 * searches from them under one mutex. listing reads a folder on first need and indexes it by exact
 * and folded name. file walks a relative name through those listings. filesBelow builds one index
 * of every file by folded bare name, using the game's walk over reader(). dropChanged and forget
 * discard readings and bump a counter that makes filesBelow build again.
 */
#include "OgreChanges/FolderListings.h"

#include <algorithm>
#include <utility>

namespace qv::ogre {

namespace {
// Only ASCII A to Z are lowered; other bytes, including each byte of a multibyte character, stay
// as they are.
std::string foldedName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return folded;
}

std::string joinedPath(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}
}  // namespace

FolderListings::FolderListings(std::string root, const qv::platform::ConfinedFolder& files)
    : root(std::move(root)), files(files) {}

std::string FolderListings::onDisk(const std::string& relativeFolder) const {
    // Gives root/ for the root and root/a/b/ for "a/b", with a trailing slash either way.
    return root + "/" + (relativeFolder.empty() ? relativeFolder : relativeFolder + "/");
}

const FolderListings::Listing& FolderListings::listing(const std::string& relativeFolder) {
    // operator[] inserts an empty slot for a new folder, which is filled below; callers hold
    // guard.
    std::unique_ptr<Listing>& made = listings[relativeFolder];
    if (made) return *made;
    made = std::make_unique<Listing>();
    qv::platform::ConfinedFile folder = files.openFolder(relativeFolder);
    made->reading = std::make_shared<const qv::platform::FolderReading>(
        qv::platform::readOpenedFolder(std::move(folder.descriptor), onDisk(relativeFolder)));
    const std::vector<qv::platform::FolderReading::Item>& items = made->reading->items;
    for (size_t i = 0; i < items.size(); ++i) {
        made->byExactName.emplace(items[i].name, i);
        // Indices are pushed in the reading's order, so each folded name's list keeps that order.
        made->byFoldedName[foldedName(items[i].name)].push_back(i);
    }
    return *made;
}

FolderListings::Found FolderListings::file(const std::string& relativeName) {
    using Kind = qv::platform::FolderReading::Kind;
    std::lock_guard<std::mutex> lock(guard);
    Found found;
    // An empty name, or one ending in '/', cannot name a file.
    if (relativeName.empty() || relativeName.back() == '/') return found;
    std::string folder;
    size_t start = 0;
    while (start < relativeName.size()) {
        const size_t slash = relativeName.find('/', start);
        const bool last = slash == std::string::npos;
        const std::string component = relativeName.substr(start, last ? std::string::npos : slash - start);
        start = last ? relativeName.size() : slash + 1;
        // Every component but the last must be a folder: for "Tex/a.PNG", "Tex" is sought as a
        // folder in the root, then "a.PNG" as a file in the folder found.
        const Kind wanted = last ? Kind::File : Kind::Folder;
        const Listing& names = listing(folder);
        const std::vector<qv::platform::FolderReading::Item>& items = names.reading->items;
        const qv::platform::FolderReading::Item* item = nullptr;
        auto exact = names.byExactName.find(component);
        if (exact != names.byExactName.end() && items[exact->second].kind == wanted) {
            item = &items[exact->second];
        } else {
            // The first of that name in another case, in byte order, of the kind wanted.
            auto sameName = names.byFoldedName.find(foldedName(component));
            if (sameName != names.byFoldedName.end()) {
                for (size_t i : sameName->second) {
                    if (items[i].kind == wanted) {
                        item = &items[i];
                        break;
                    }
                }
            }
        }
        // A missing component discards the whole result, including any link already noted.
        if (!item) return Found();
        found.throughLink = found.throughLink || item->link;
        // The path is rebuilt from the disk's spelling, not the caller's.
        folder = joinedPath(folder, item->name);
    }
    found.path = folder;
    return found;
}

qv::platform::FolderReader FolderListings::reader() {
    return [this](const std::string& relativeFolder) {
        std::lock_guard<std::mutex> lock(guard);
        // Returning the shared reading keeps it alive for the walk, even if a drop erases the
        // listing meanwhile.
        return listing(relativeFolder).reading;
    };
}

std::vector<std::string> FolderListings::filesBelow(const std::string& bareName) {
    std::unique_lock<std::mutex> lock(guard);
    while (!bareNames) {
        const unsigned long readingsOf = dropped;
        // The walk calls reader(), which takes guard itself, so the lock is released around it.
        lock.unlock();
        // The game's walk, over the readings: the files below the root are
        // listed by path in byte order.
        qv::platform::FolderWalk walk;
        walk.reader = reader();
        auto index = std::make_unique<std::unordered_map<std::string, std::vector<std::string>>>();
        for (qv::platform::FolderEntry& entry : qv::platform::listFolder(root, "", walk)) {
            const size_t slash = entry.path.rfind('/');
            // Entries with no slash lie in the root itself and are left out; "sub/Foo.png" is
            // filed under "foo.png".
            if (entry.isFolder || slash == std::string::npos) continue;
            (*index)[foldedName(entry.path.substr(slash + 1))].push_back(std::move(entry.path));
        }
        lock.lock();
        // If a drop happened while the lock was released, the index may mix old readings, so it is
        // discarded and the loop walks again.
        if (dropped == readingsOf) bareNames = std::move(index);
    }
    auto files = bareNames->find(foldedName(bareName));
    // The list is returned as a copy, so it stays valid after a later drop resets the index.
    return files == bareNames->end() ? std::vector<std::string>() : files->second;
}

bool FolderListings::dropChanged() {
    std::lock_guard<std::mutex> lock(guard);
    bool changed = false;
    for (auto listing = listings.begin(); listing != listings.end();) {
        const qv::platform::FolderReading& reading = *listing->second->reading;
        const struct timespec now = qv::platform::folderChangeTime(onDisk(listing->first));
        // A reading made within a tick of the folder's last change may have
        // missed a change stamped alike since: read again.
        const bool same = qv::platform::sameChangeTime(now, reading.changed) && !reading.racy;
        changed = changed || !same;
        listing = same ? std::next(listing) : listings.erase(listing);
    }
    if (changed) {
        ++dropped;
        bareNames.reset();
    }
    return changed;
}

void FolderListings::forget() {
    std::lock_guard<std::mutex> lock(guard);
    listings.clear();
    ++dropped;
    bareNames.reset();
}

}  // namespace qv::ogre
