// Loads every conformance movie from memory and, in the same run, only
// inflates and reads their bytes (the floor no loader can beat); prints both
// throughputs and their ratio. Usage: gmv_loader_bench [folder] [rounds]
// (rounds: 5, or QV_BENCH_REPS)
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Kernel/GMemoryFile.h"
#include "Gmv/Kernel/GZLibFile.h"
#include "Gmv/Player/GMvRuntime.h"
#include "bench/common/PairedRuns.h"
#include "tools/ConformanceMovies/ConformanceMovies.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Movie
{
    std::string path;
    std::vector<UByte> bytes;
};

// Appends each movie found under dir with its bytes moved in, so the timed loop never touches the
// disk.
void Collect(const std::string& dir, std::vector<Movie>* out)
{
    qvtools::forEachConformanceMovie(dir, UINTMAX_MAX, [out](const std::string& path, std::vector<UByte> bytes) {
        out->push_back(Movie{path, std::move(bytes)});
    });
}

// Serves only the movie that pMovie points at and answers null for any other url. The file reads
// from that Movie's vector, which stays unchanged after Collect.
class MemoryOpener : public GMvFileOpener
{
public:
    GFile* OpenFileEx(const char* url, GMvLog*) override
    {
        if (!pMovie || pMovie->path != url)
            return nullptr;
        return new GMemoryFile(url, pMovie->bytes.data(), static_cast<int>(pMovie->bytes.size()), false);
    }
    SInt64 GetFileModifyTime(const char*) override { return 0; }
    const Movie* pMovie = nullptr;
};

class QuietLog : public GMvLog
{
public:
    // Drops every message, so the loader's logging never adds to the measured time.
    void LogMessageVarg(unsigned, const char*, va_list) override {}
};

// The floor: the movie's body bytes, inflated when compressed, read once.
size_t ReadOnly(const Movie& m)
{
    // Reads an 8-byte header first and returns 0 for anything shorter. A 'C' first byte means the
    // rest is compressed, so the body is read through GZLibFile from where the header ended. total
    // starts at 8 to count the header. For example, a compressed file whose body inflates to 5000
    // bytes returns 5008.
    GPtr<GFile> file = GPtr<GFile>::Adopt(new GMemoryFile(m.path.c_str(), m.bytes.data(),
                                                         static_cast<int>(m.bytes.size()), false));
    UByte header[8];
    if (file->Read(header, 8) != 8)
        return 0;
    GPtr<GFile> body = file;
    if (header[0] == 'C')
        body = GPtr<GFile>::Adopt(new GZLibFile(file));
    size_t total = 8;
    UByte buffer[16384];
    for (;;) {
        int got = body->Read(buffer, sizeof(buffer));
        // A read of zero or less ends the body, whether that is its end or an error.
        if (got <= 0)
            break;
        total += static_cast<size_t>(got);
    }
    return total;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : QV_CONFORMANCE_DIR;
    // The second argument, when given, overrides the environment's count, whose default is 5.
    int rounds = argc > 2 ? std::atoi(argv[2]) : qvbench::repsFromEnvironment(5);
    std::vector<Movie> movies;
    Collect(dir, &movies);
    if (movies.empty()) {
        std::printf("gmv_loader_bench: no movies under %s; nothing measured\n", dir.c_str());
        return 0;
    }

    // Every tag a movie has is read, as in a host that plays it.
    GMv_RegisterRuntime();
    GPtr<MemoryOpener> opener = GPtr<MemoryOpener>::Adopt(new MemoryOpener());
    GPtr<GMvZlibSupport> zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport());
    GPtr<GMvJpegSupport> jpeg = GPtr<GMvJpegSupport>::Adopt(new GMvJpegSupport());
    GPtr<QuietLog> log = GPtr<QuietLog>::Adopt(new QuietLog());
    GPtr<GMvImageCreator> creator = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator(true));

    // bytes sums file sizes as stored, while floorBytes sums the header plus the inflated body.
    size_t bytes = 0, floorBytes = 0;
    unsigned loaded = 0;
    auto floorTime = std::chrono::steady_clock::duration::zero();
    auto loadTime = floorTime;
    for (int r = 0; r < rounds; ++r) {
        for (const Movie& m : movies) {
            auto t0 = std::chrono::steady_clock::now();
            floorBytes += ReadOnly(m);
            auto t1 = std::chrono::steady_clock::now();
            floorTime += t1 - t0;

            // A loader per movie, so that nothing is shared between loads.
            opener->pMovie = &m;
            t0 = std::chrono::steady_clock::now();
            {
                GMvLoader loader(opener, zlib, jpeg);
                loader.SetState(GMvState::State_Log, log);
                loader.SetState(GMvState::State_ImageCreator, creator);
                loader.SetState(GMvState::State_ParseControl, nullptr);
                // With imports disabled, the only path asked of the opener is the movie's own,
                // which the opener knows.
                GMvMovieDefImpl* def = loader.CreateMovie(m.path.c_str(), GMvLoader::LoadWaitCompletion |
                                                                              GMvLoader::LoadDisableImports);
                if (def) {
                    ++loaded;
                    // Drops the reference the load returned, so the definition is freed inside the
                    // timed span.
                    def->Release();
                }
            }
            t1 = std::chrono::steady_clock::now();
            loadTime += t1 - t0;
            bytes += m.bytes.size();
        }
    }
    // Both rates divide the same inflated MiB, so their ratio is the inverse of the time ratio.
    // For example, 100 MiB read in 0.5 s and loaded in 2 s gives 200 and 50 MiB/s and 4.00x.
    double mb = floorBytes / 1048576.0;
    double floorRate = mb / Seconds(floorTime);
    double loadRate = mb / Seconds(loadTime);
    // loaded counts successful loads out of movies times rounds attempts.
    std::printf("movies: %zu, rounds: %d, loaded: %u of %zu\n", movies.size(), rounds, loaded, movies.size() * rounds);
    std::printf("uncompressed bytes: %.2f MiB (files %.2f MiB)\n", mb, bytes / 1048576.0);
    std::printf("inflate+read floor: %.1f MiB/s (%.3f s)\n", floorRate, Seconds(floorTime));
    std::printf("full load:          %.1f MiB/s (%.3f s)\n", loadRate, Seconds(loadTime));
    std::printf("load / floor time:  %.2fx\n", Seconds(loadTime) / Seconds(floorTime));
    return 0;
}
