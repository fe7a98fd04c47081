// What the movie player's fuzz targets share: the one file the loader can
// open (the input in memory), a log that drops every message, the corpus
// folder to fill with seeds at start-up, and the conformance movies' folder
// some of those seeds come from.
#pragma once

#include "Gmv/Kernel/GMemoryFile.h"
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Loader/GMvLoader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>

namespace qvfuzz {

class MemoryOpener : public GMvFileOpener
{
public:
    explicit MemoryOpener(const char* name) : Name(name) {}
    GFile* OpenFileEx(const char* url, GMvLog*) override
    {
        if (std::strcmp(url, Name) != 0)
            return nullptr;
        return new GMemoryFile(url, pData, static_cast<int>(Size), false);
    }
    SInt64 GetFileModifyTime(const char*) override { return 0; }
    const char* Name;
    const UByte* pData = nullptr;
    size_t Size = 0;
};

class QuietLog : public GMvLog
{
public:
    void LogMessageVarg(unsigned, const char*, va_list) override {}
};

inline bool IsEmptyDir(const char* path)
{
    DIR* d = opendir(path);
    if (!d)
        return false;
    bool empty = true;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            empty = false;
    closedir(d);
    return empty;
}

// The first folder argument when it is empty (a new corpus to seed); null
// when the corpus already holds inputs or there is none.
inline const char* EmptyCorpusArgument(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            continue;
        return IsEmptyDir(argv[i]) ? argv[i] : nullptr;
    }
    return nullptr;
}

// The folder of the conformance movies that seed the loader and script
// targets, as the fuzz stage names it (QV_CONFORMANCE_DIR); null when it
// names none. It is not compiled in: the path would hold the folder the tree
// was built in.
inline const char* ConformanceFolder()
{
    return std::getenv("QV_CONFORMANCE_DIR");
}

// Writes an optional prefix byte, then the bytes.
inline void WriteFile(const std::string& path, const void* data, size_t size, int prefix = -1)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (prefix >= 0)
            std::fputc(prefix, f);
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace qvfuzz
