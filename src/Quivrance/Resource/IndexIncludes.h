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
// refused. A file may be included by several others and is then read each
// time (the last entry read wins), but files that each include the next
// twice would be read 2^n times: the reads of one game's index files are
// bounded too. Header-only: the archive tool walks includes by the same
// rules.
constexpr std::size_t kMaxIndexIncludeDepth = 64;
constexpr std::size_t kMaxIndexFileReads = 4096;

// The game's index opened, but what it names cannot be read (a zip
// location or an include that is not there, includes that cannot end): the
// game cannot start, and the error names the index and what it lacks
// ("index.xml: line 1: the Zip location \"General.zip\" does not exist;
// ..."), not the index as one that cannot be opened.
class IndexContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The index files of one game being read.
struct IndexReading {
    std::vector<std::string> chain;  // the files being read, outermost first (canonical paths)
    std::size_t filesRead = 0;       // the files read so far, each time it was read
    bool exhaustionReported = false;
};

// Thrown when the game's index files have been read kMaxIndexFileReads
// times: the file is not read, the rest of the including one still is.
class IndexReadsExhausted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The name by which an index file is known on the chain: the same file
// reached by two spellings (another letter case, Windows slashes, "a/../")
// is one file, since files are found whatever their case.
inline std::string canonicalIndexPath(const std::string& path) {
    std::string normal = path;
    std::replace(normal.begin(), normal.end(), '\\', '/');
    std::transform(normal.begin(), normal.end(), normal.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= normal.size()) {
        std::size_t slash = normal.find('/', start);
        std::string part = normal.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? normal.size() + 1 : slash + 1;
        if (part == "." || (part.empty() && !parts.empty())) continue;
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "/" : "") + parts[i];
    return joined;
}

// Puts the index (its canonical path, and the path as written for messages)
// on the chain of index files being read; throws IndexContentError when it
// is already there or the chain is full, IndexReadsExhausted when the
// game's index files have been read too often. The caller pops it when done.
inline void enterIndexFile(IndexReading& reading, const std::string& canonical, const std::string& path) {
    std::vector<std::string>& chain = reading.chain;
    if (std::find(chain.begin(), chain.end(), canonical) != chain.end())
        throw IndexContentError("index file includes itself: " + path);
    if (chain.size() >= kMaxIndexIncludeDepth) {
        throw IndexContentError("index file " + path + ": includes nested deeper than " +
                                 std::to_string(kMaxIndexIncludeDepth) + " files");
    }
    if (reading.filesRead >= kMaxIndexFileReads) {
        throw IndexReadsExhausted("the include " + path + " and those after it are not read: the game's index files " +
                                  "were read " + std::to_string(kMaxIndexFileReads) +
                                  " times already (files that include each other over and over)");
    }
    ++reading.filesRead;
    chain.push_back(canonical);
}

// Reads an include (read()); once the reads are exhausted, says so once
// (report(message)) and goes on with the including file.
template <class Read, class Report>
void readIncluded(IndexReading& reading, Read read, Report report) {
    try {
        read();
    } catch (const IndexReadsExhausted& exhausted) {
        if (!reading.exhaustionReported) report(exhausted.what());
        reading.exhaustionReported = true;
    }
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
