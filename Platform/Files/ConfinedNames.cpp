#include "Platform/Files/ConfinedNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace qv::platform {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// "file:", "http:", "C:": a letter, then letters, digits, '+', '-' or '.',
// then a colon.
bool hasScheme(std::string_view name) {
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (name.empty() || !isLetter(name.front())) return false;
    for (char c : name.substr(1)) {
        if (c == ':') return true;
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// The path with its links, "." and ".." resolved; empty when it does not
// lead anywhere.
std::string resolvedPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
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
    const std::string root = resolvedPath(folder.empty() ? "." : folder);
    if (root.empty()) return Placement::Outside;
    const std::string base = folder.empty() ? std::string() : folder + "/";
    const std::string file = resolvedPath(base + relativePath);
    if (!file.empty()) return isWithin(file, root, false) ? Placement::Inside : Placement::Outside;
    // Nothing there: missing when the deepest folder on the way that exists
    // lies inside (a link on the way may still lead out).
    const std::size_t existing = existingPrefixLength(folder.empty() ? "." : folder, relativePath);
    const std::string deepest = existing == 0 ? root : resolvedPath(base + relativePath.substr(0, existing));
    if (deepest.empty()) return Placement::Outside;
    return isWithin(deepest, root, true) ? Placement::Missing : Placement::Outside;
}

}  // namespace qv::platform
