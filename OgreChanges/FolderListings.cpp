#include "OgreChanges/FolderListings.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

namespace qv::ogre {

namespace {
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

FolderListings::FolderListings(std::string root) : root(std::move(root)) {}

const FolderListings::Listing& FolderListings::listing(const std::string& relativeFolder) {
    std::unique_ptr<Listing>& made = listings[relativeFolder];
    if (made) return *made;
    made = std::make_unique<Listing>();
    const std::string onDisk = relativeFolder.empty() ? root : root + "/" + relativeFolder;
    if (DIR* dir = ::opendir(onDisk.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            Item item;
            item.name = entry->d_name;
            if (item.name == "." || item.name == "..") continue;
            unsigned char type = entry->d_type;
            const std::string path = onDisk + "/" + item.name;
            struct stat info;
            if (type == DT_UNKNOWN && ::lstat(path.c_str(), &info) == 0)
                type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : type;
            if (type == DT_LNK) {
                item.link = true;
                if (::stat(path.c_str(), &info) == 0) type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : type;
            }
            item.kind = type == DT_REG ? Kind::File : type == DT_DIR ? Kind::Folder : Kind::Other;
            made->items.push_back(std::move(item));
        }
        ::closedir(dir);
    }
    std::sort(made->items.begin(), made->items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
    for (size_t i = 0; i < made->items.size(); ++i) {
        made->byExactName.emplace(made->items[i].name, i);
        made->byFoldedName[foldedName(made->items[i].name)].push_back(i);
    }
    return *made;
}

FolderListings::Found FolderListings::file(const std::string& relativeName) {
    std::lock_guard<std::mutex> lock(guard);
    Found found;
    if (relativeName.empty() || relativeName.back() == '/') return found;
    std::string folder;
    size_t start = 0;
    while (start < relativeName.size()) {
        const size_t slash = relativeName.find('/', start);
        const bool last = slash == std::string::npos;
        const std::string component = relativeName.substr(start, last ? std::string::npos : slash - start);
        start = last ? relativeName.size() : slash + 1;
        const Kind wanted = last ? Kind::File : Kind::Folder;
        const Listing& names = listing(folder);
        const Item* item = nullptr;
        auto exact = names.byExactName.find(component);
        if (exact != names.byExactName.end() && names.items[exact->second].kind == wanted) {
            item = &names.items[exact->second];
        } else {
            // The first of that name in another case, in byte order, of the kind wanted.
            auto sameName = names.byFoldedName.find(foldedName(component));
            if (sameName != names.byFoldedName.end()) {
                for (size_t i : sameName->second) {
                    if (names.items[i].kind == wanted) {
                        item = &names.items[i];
                        break;
                    }
                }
            }
        }
        if (!item) return Found();
        found.throughLink = found.throughLink || item->link;
        folder = joinedPath(folder, item->name);
    }
    found.path = folder;
    return found;
}

void FolderListings::indexBareNames() {
    bareNames = std::make_unique<std::unordered_map<std::string, std::vector<Found>>>();
    std::set<std::pair<dev_t, ino_t>> walked;
    struct stat own;
    if (::stat(root.c_str(), &own) == 0) walked.insert({own.st_dev, own.st_ino});
    // Folders still to walk; a list, not a recursion: folders nest as deep as the disk lets them.
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        const Listing& names = listing(folder);
        for (const Item& item : names.items) {
            const std::string path = joinedPath(folder, item.name);
            if (item.kind == Kind::File && !folder.empty()) {
                (*bareNames)[foldedName(item.name)].push_back(Found{path, item.link});
            } else if (item.kind == Kind::Folder && !item.link) {
                struct stat info;
                if (::lstat((root + "/" + path).c_str(), &info) == 0 && walked.insert({info.st_dev, info.st_ino}).second)
                    pending.push_back(path);
            }
        }
    }
    for (auto& [name, files] : *bareNames)
        std::sort(files.begin(), files.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
}

std::vector<FolderListings::Found> FolderListings::filesBelow(const std::string& bareName) {
    std::lock_guard<std::mutex> lock(guard);
    if (!bareNames) indexBareNames();
    auto files = bareNames->find(foldedName(bareName));
    return files == bareNames->end() ? std::vector<Found>() : files->second;
}

void FolderListings::forget() {
    std::lock_guard<std::mutex> lock(guard);
    listings.clear();
    bareNames.reset();
}

}  // namespace qv::ogre
