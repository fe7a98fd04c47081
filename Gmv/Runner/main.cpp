// gmvrun: loads a movie headless. `gmvrun --info MOVIE` prints the movie's
// header and a summary of its tags; `gmvrun MOVIE --frames N` plays N
// frames through a movie root (actions are not run: there is no script
// machine); with `--image OUT.png [--size WxH]` it writes the last frame
// drawn by the movie renderer instead (MovieImage.h). Exit 0 when the movie
// loaded, 2 with a message on the error stream when it did not.
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvStream.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Player/GMvRuntime.h"
#include "Gmv/Runner/MovieImage.h"
#include "Gmv/Runner/MovieInfo.h"
#include "Gmv/Runner/MoviePlay.h"
#include "Gmv/Kernel/GStd.h"

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Keeps the last error for the failure message; warnings and errors go to
// the error stream, parse traces nowhere.
class RunnerLog : public GMvLog
{
public:
    void LogMessageVarg(unsigned type, const char* fmt, va_list args) override
    {
        char buffer[2048];
        G_vsprintf(buffer, sizeof(buffer), fmt, args);
        if ((type & 0xF0) == GMvLogConstants::Log_Channel_Parse)
            return;
        if (type == GMvLogConstants::Log_Error)
            LastError = buffer;
        std::fputs(buffer, stderr);
        UPInt n = std::strlen(buffer);
        if (n && buffer[n - 1] != '\n')
            std::fputc('\n', stderr);
    }
    std::string LastError;
};

class TagCounter : public GMvProgressHandler
{
public:
    void ProgressUpdate(const Info&) override {}
    void LoadTagUpdate(const char*, const GMvTagInfo& info) override
    {
        ++Counts.ByCode[info.TagType];
        ++Counts.Total;
    }
    GMvTagCounts Counts;
};

int Usage()
{
    std::fprintf(stderr, "usage: gmvrun --info MOVIE\n       gmvrun MOVIE --frames N [--image OUT.png [--size WxH]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* url = nullptr;
    long frames = -1;  // -1: print the movie's information
    GMvImageOptions image;
    if (argc == 3 && std::strcmp(argv[1], "--info") == 0) {
        url = argv[2];
    } else if (argc >= 4 && std::strcmp(argv[2], "--frames") == 0) {
        url = argv[1];
        char* end = nullptr;
        errno = 0;
        frames = std::strtol(argv[3], &end, 10);
        if (errno || !end || *end || end == argv[3] || frames < 1 || frames > 1000000) {
            std::fprintf(stderr, "gmvrun: --frames wants a whole number from 1 to 1000000, not '%s'\n", argv[3]);
            return 2;
        }
        if (!GMv_ParseImageOptions(argc - 4, argv + 4, &image))
            return 2;
        if (!image.OutputPath.empty()) {
            if (!GMv_ImageOutputAvailable())
                return GMv_WriteMovieImage(nullptr, 0, image, nullptr);
            GMv_FindDisplay(argc, argv);
        }
    } else {
        return Usage();
    }

    GPtr<GMvFileOpener> opener = GPtr<GMvFileOpener>::Adopt(new GMvFileOpener());
    GPtr<GMvZlibSupport> zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport());
    GPtr<GMvJpegSupport> jpeg = GPtr<GMvJpegSupport>::Adopt(new GMvJpegSupport());
    GPtr<RunnerLog> log = GPtr<RunnerLog>::Adopt(new RunnerLog());
    GPtr<TagCounter> counter = GPtr<TagCounter>::Adopt(new TagCounter());
    // No renderer here: images are kept decoded.
    GPtr<GMvImageCreator> creator = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator(true));

    // The loader keeps the reason of a failed open to itself; say it here.
    if (std::FILE* probe = std::fopen(url, "rb")) {
        std::fclose(probe);
    } else {
        std::fprintf(stderr, "gmvrun: cannot open '%s': %s\n", url, std::strerror(errno));
        return 2;
    }

    GMv_RegisterRuntime();
    int status = 0;
    {
        GMvLoader loader(opener, zlib, jpeg);
        loader.SetState(GMvState::State_Log, log);
        loader.SetState(GMvState::State_ProgressHandler, counter);
        loader.SetState(GMvState::State_ImageCreator, creator);
        GMvMovieDefImpl* def = loader.CreateMovie(url, GMvLoader::LoadWaitCompletion | GMvLoader::LoadImageFiles);
        if (!def) {
            std::fprintf(stderr, "gmvrun: cannot load movie '%s'%s%s", url, log->LastError.empty() ? "" : ": ",
                         log->LastError.empty() ? "\n" : log->LastError.c_str());
            if (!log->LastError.empty() && log->LastError.back() != '\n')
                std::fputc('\n', stderr);
            status = 2;
        } else {
            if (frames < 0) {
                GMv_PrintMovieInfo(stdout, def, counter->Counts);
            } else if (!image.OutputPath.empty()) {
                status = GMv_WriteMovieImage(def, static_cast<unsigned>(frames), image, log);
            } else if (!GMv_PlayMovie(stdout, def, static_cast<unsigned>(frames))) {
                std::fprintf(stderr, "gmvrun: cannot create an instance of '%s'\n", url);
                status = 2;
            }
            def->Release();
        }
    }
    return status;
}
