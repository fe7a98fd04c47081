#pragma once
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::resource {

// Index files include others, which are read recursively before the
// including file's entries. A chain that comes back to a file would never
// end, and a chain of thousands of files would exhaust the stack: both are
// refused. Header-only: the archive tool walks includes by the same rules.
constexpr std::size_t kMaxIndexIncludeDepth = 64;

// Puts the index (its canonical path, and the path as written for messages)
// on the chain of index files being read; throws std::runtime_error when it
// is already there or the chain is full. The caller pops it when done.
inline void enterIndexFile(std::vector<std::string>& chain, const std::string& canonical, const std::string& path) {
    if (std::find(chain.begin(), chain.end(), canonical) != chain.end())
        throw std::runtime_error("index file includes itself: " + path);
    if (chain.size() >= kMaxIndexIncludeDepth) {
        throw std::runtime_error("index file " + path + ": includes nested deeper than " +
                                 std::to_string(kMaxIndexIncludeDepth) + " files");
    }
    chain.push_back(canonical);
}

// Whether a file name ends with the extension (without its dot), whatever
// the case: index and package files are found whatever the case of their
// names, so "INDEX.XML" is as much an XML index as "index.xml".
inline bool hasExtension(const std::string& fileName, const std::string& extension) {
    std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || fileName.size() - dot - 1 != extension.size()) return false;
    return std::equal(extension.begin(), extension.end(), fileName.begin() + dot + 1, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace qv::resource
