// Fuzz target: movie creation from memory. Each input is served as the one
// movie file the loader can open; every load must end in a definition or a
// clean failure.
#include "fuzz/gmv_loader/SeedMovies.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvRuntime.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Kernel/GMemoryFile.h"
#include "tools/ConformanceMovies/ConformanceMovies.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

namespace {

class MemoryOpener : public GMvFileOpener
{
public:
    GFile* OpenFileEx(const char* url, GMvLog*) override
    {
        if (std::strcmp(url, "fuzz.swf") != 0)
            return nullptr;
        return new GMemoryFile(url, pData, static_cast<int>(Size), false);
    }
    SInt64 GetFileModifyTime(const char*) override { return 0; }
    const UByte* pData = nullptr;
    size_t Size = 0;
};

class QuietLog : public GMvLog
{
public:
    void LogMessageVarg(unsigned, const char*, va_list) override {}
};

bool IsEmptyDir(const char* path)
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

void WriteBytes(const std::string& path, const void* data, size_t size)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

void CopyConformanceMovies(const std::string& dir, const std::string& corpus, int* count)
{
    qvtools::forEachConformanceMovie(dir, (1 << 20) - 1, [&](const std::string&, const std::vector<uint8_t>& bytes) {
        WriteBytes(corpus + "/conformance-" + std::to_string((*count)++) + ".swf", bytes.data(), bytes.size());
    });
}

}  // namespace

// Fills an empty corpus folder (the first folder argument) with seeds.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (arg[0] == '-' || !IsEmptyDir(arg))
            continue;
        for (const auto& seed : GMvSeedMovies())
            WriteBytes(std::string(arg) + "/" + seed.first, seed.second.data(), seed.second.size());
        int count = 0;
        CopyConformanceMovies(QV_CONFORMANCE_DIR, arg, &count);
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GMvZlibSupport* zlib = new GMvZlibSupport();
    static GMvJpegSupport* jpeg = new GMvJpegSupport();
    static QuietLog* log = new QuietLog();
    static GMvImageCreator* creator = new GMvImageCreator(true);
    static bool runtime = GMv_RegisterRuntime();
    (void)runtime;

    GPtr<MemoryOpener> opener = GPtr<MemoryOpener>::Adopt(new MemoryOpener());
    opener->pData = data;
    opener->Size = size;
    GMvLoader loader(opener, zlib, jpeg);
    loader.SetState(GMvState::State_Log, log);
    loader.SetState(GMvState::State_ImageCreator, creator);
    GMvMovieDefImpl* def = loader.CreateMovie("fuzz.swf", GMvLoader::LoadWaitCompletion | GMvLoader::LoadImageFiles);
    if (def) {
        // Scripts of the first frame run too; a short limit keeps a looping
        // movie from reading as a hang.
        if (GMvMovieRoot* root = def->CreateInstance(false)) {
            root->GetGlobalContext()->ScriptTimeLimitMs = 200;
            root->Advance(0, 0);
            root->Release();
        }
        def->Release();
    }
    return 0;
}
