#pragma once
// Walks a tree of conformance cases for their movies ("test.swf"), for the
// programs that feed them to the loader (bench, fuzz seeds).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace qvtools {

// Calls visit(path, bytes) for each readable "test.swf" under dir no larger
// than maxBytes, in directory order. A missing folder visits nothing.
template <class Visit>
void forEachConformanceMovie(const std::string& dir, std::uintmax_t maxBytes, Visit&& visit)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            forEachConformanceMovie(path, maxBytes, visit);
        } else if (!std::strcmp(e->d_name, "test.swf") && static_cast<std::uintmax_t>(st.st_size) <= maxBytes) {
            if (FILE* f = std::fopen(path.c_str(), "rb")) {
                std::vector<std::uint8_t> bytes(static_cast<size_t>(st.st_size));
                bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
                std::fclose(f);
                visit(path, std::move(bytes));
            }
        }
    }
    closedir(d);
}

}  // namespace qvtools
