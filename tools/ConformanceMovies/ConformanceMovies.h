#pragma once
// Walks a tree of conformance cases for their movies ("test.swf"), for the
// programs that feed them to the loader (bench, fuzz seeds).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace qvtools {

// Calls visit(path, bytes) for each readable "test.swf" under dir no larger
// than maxBytes, each folder's entries in the order of their names (the
// order a folder lists them in differs from one disk to another, and the
// fuzz targets name their seeds in this order). A missing folder visits
// nothing.
template <class Visit>
void forEachConformanceMovie(const std::string& dir, std::uintmax_t maxBytes, Visit&& visit)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            forEachConformanceMovie(path, maxBytes, visit);
        } else if (name == "test.swf" && static_cast<std::uintmax_t>(st.st_size) <= maxBytes) {
            if (FILE* f = std::fopen(path.c_str(), "rb")) {
                std::vector<std::uint8_t> bytes(static_cast<size_t>(st.st_size));
                bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
                std::fclose(f);
                visit(path, std::move(bytes));
            }
        }
    }
}

}  // namespace qvtools
