#include "Platform/Files/ConfinedNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "Platform/Files/RealPaths.h"

namespace qv::platform {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// A drive, "C:" (one letter and a colon, whatever follows: "C:x" is a
// place on drive C too), or a URL scheme, "file:/", "http://" (a letter,
// then letters, digits, '+', '-' or '.', a colon and a slash of either
// kind). Any other colon is a character of a name, as the system reads it
// ("Level:1", "intro:menu").
bool hasScheme(std::string_view name) {
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (name.empty() || !isLetter(name.front())) return false;
    if (name.size() >= 2 && name[1] == ':') return true;
    for (std::size_t at = 1; at < name.size(); ++at) {
        const char c = name[at];
        if (c == ':') return at + 1 < name.size() && isSeparator(name[at + 1]);
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// Whether path is folder or lies below it (both resolved).
bool isWithin(const std::string& path, const std::string& folder, bool folderItself) {
    if (path == folder) return folderItself;
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

// The length of the longest run of relativePath's first names ("a/b" of
// "a/b/c/f.txt") that exists below folder, links followed. Walked forward
// one name at a time, each opened from the handle of the one before: one
// system call per name, so a long name of missing folders costs no more
// than its length (climbing back from its end would resolve the whole rest
// at every step).
std::size_t existingPrefixLength(const std::string& folder, const std::string& relativePath) {
    int at = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return 0;
    std::size_t existing = 0;
    std::size_t start = 0;
    while (start < relativePath.size()) {
        const std::size_t slash = relativePath.find('/', start);
        const std::size_t end = slash == std::string::npos ? relativePath.size() : slash;
        const std::string part = relativePath.substr(start, end - start);
        const int next = openat(at, part.c_str(), O_PATH | O_CLOEXEC);
        if (next < 0) break;
        close(at);
        at = next;
        existing = end;
        start = end + 1;
    }
    close(at);
    return existing;
}

// Whether every name on relativePath's way below folder is there and none is
// a symbolic link: then, the path holding no "..", the file lies in the
// folder without resolving it (one lstat per name below the folder, where
// resolving costs a link read per name of the whole path).
bool existsWithoutLinks(const std::string& folder, const std::string& relativePath) {
    std::string path = folder;
    std::size_t start = 0;
    while (start < relativePath.size()) {
        const std::size_t slash = relativePath.find('/', start);
        const std::size_t end = slash == std::string::npos ? relativePath.size() : slash;
        const std::string_view part = std::string_view(relativePath).substr(start, end - start);
        // Not a path confineName gives: resolved in full.
        if (part.empty() || part == "." || part == "..") return false;
        path.append("/").append(part);
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

ConfinedName confineName(std::string_view name) {
    ConfinedName result;
    if (name.empty()) return result;
    if (isSeparator(name.front())) {
        result.spelling = NameSpelling::Absolute;
        return result;
    }
    if (hasScheme(name)) {
        result.spelling = NameSpelling::Scheme;
        return result;
    }
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        const std::string_view part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) {
                result.spelling = NameSpelling::ClimbsOut;
                return result;
            }
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    if (parts.empty()) return result;
    for (std::string_view part : parts) {
        if (!result.path.empty()) result.path += '/';
        result.path += part;
    }
    result.spelling = NameSpelling::Relative;
    return result;
}

bool spelledToLeave(std::string_view name) { return confineName(name).leaves(); }

Placement placeInFolder(const std::string& folder, const std::string& relativePath) {
    return FolderPlacement(folder).place(relativePath);
}

FolderPlacement::FolderPlacement(const std::string& folder)
    : folder(folder.empty() ? "." : folder), root(realPath(this->folder)) {}

std::string FolderPlacement::realFolder() const { return root.empty() ? realPath(folder) : root; }

Placement FolderPlacement::place(const std::string& relativePath) const {
    // A folder made after the placement was is found when it is asked.
    const std::string root = this->root.empty() ? realPath(folder) : this->root;
    if (root.empty()) return Placement::Outside;
    if (!this->root.empty() && !relativePath.empty() && existsWithoutLinks(folder, relativePath))
        return Placement::Inside;
    const std::string base = folder + "/";
    const std::string file = realPath(base + relativePath);
    if (!file.empty()) return isWithin(file, root, false) ? Placement::Inside : Placement::Outside;
    // Nothing there: missing when the deepest folder on the way that exists
    // lies inside (a link on the way may still lead out).
    const std::size_t existing = existingPrefixLength(folder, relativePath);
    const std::string deepest = existing == 0 ? root : realPath(base + relativePath.substr(0, existing));
    if (deepest.empty()) return Placement::Outside;
    return isWithin(deepest, root, true) ? Placement::Missing : Placement::Outside;
}

}  // namespace qv::platform
