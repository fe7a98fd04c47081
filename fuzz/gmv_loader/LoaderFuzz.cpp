// Fuzz target: movie creation from memory. Each input is served as the one
// movie file the loader can open; every load must end in a definition or a
// clean failure.
#include "fuzz/common/FuzzClock.h"
#include "fuzz/common/FuzzSupport.h"
#include "fuzz/gmv_loader/SeedMovies.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvRuntime.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASRandom.h"
#include "tools/ConformanceMovies/ConformanceMovies.h"

#include <string>

namespace {

void CopyConformanceMovies(const std::string& dir, const std::string& corpus, int* count)
{
    qvtools::forEachConformanceMovie(dir, (1 << 20) - 1, [&](const std::string&, const std::vector<uint8_t>& bytes) {
        qvfuzz::WriteFile(corpus + "/conformance-" + std::to_string((*count)++) + ".swf", bytes.data(), bytes.size());
    });
}

}  // namespace

// Fills an empty corpus folder (the first folder argument) with seeds.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* corpus = qvfuzz::EmptyCorpusArgument(*argc, *argv);
    if (!corpus)
        return 0;
    for (const auto& seed : GMvSeedMovies())
        qvfuzz::WriteFile(std::string(corpus) + "/" + seed.first, seed.second.data(), seed.second.size());
    int count = 0;
    if (const char* conformance = qvfuzz::ConformanceFolder())
        CopyConformanceMovies(conformance, corpus, &count);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GMvZlibSupport* zlib = new GMvZlibSupport();
    static GMvJpegSupport* jpeg = new GMvJpegSupport();
    static qvfuzz::QuietLog* log = new qvfuzz::QuietLog();
    static GMvImageCreator* creator = new GMvImageCreator(true);
    static bool runtime = GMv_RegisterRuntime();
    (void)runtime;

    GPtr<qvfuzz::MemoryOpener> opener = GPtr<qvfuzz::MemoryOpener>::Adopt(new qvfuzz::MemoryOpener("fuzz.swf"));
    opener->pData = data;
    opener->Size = size;
    GMvLoader loader(opener, zlib, jpeg);
    loader.SetState(GMvState::State_Log, log);
    loader.SetState(GMvState::State_ImageCreator, creator);
    GMvMovieDefImpl* def = loader.CreateMovie("fuzz.swf", GMvLoader::LoadWaitCompletion | GMvLoader::LoadImageFiles);
    if (def) {
        // Scripts of the first frame run too; a short limit keeps a looping
        // movie from reading as a hang.
        GRandomGenerator::Global().Seed(1);
        qvfuzz::UseWorkClock();
        if (GMvMovieRoot* root = def->CreateInstance(false)) {
            GPtr<qvfuzz::FrameClock> clock = GPtr<qvfuzz::FrameClock>::Adopt(new qvfuzz::FrameClock());
            root->SetClock(clock);
            root->GetGlobalContext()->ScriptTimeLimitMs = 200;
            root->Advance(0, 0);
            root->Release();
        }
        def->Release();
    }
    return 0;
}
