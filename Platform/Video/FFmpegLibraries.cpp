/*
 * Loads FFmpeg's five shared libraries by their major-version sonames on first use, and fills the
 * FFmpegLibraries table by looking up each function QV_FFMPEG_FUNCTIONS lists. The attempt runs
 * once in a function-local static, so every caller shares its table or its error. ffmpeg() hands
 * the table to code that runs only after a load succeeded.
 */
#include "Platform/Video/FFmpegLibraries.h"

#include <dlfcn.h>

#include <cstdlib>

namespace qv::platform {

namespace {

// Two levels let a macro argument such as a version major expand to its number before # turns it
// into text; one level would give the macro's name.
#define QV_STRINGIFY2(x) #x
#define QV_STRINGIFY(x) QV_STRINGIFY2(x)

// The sonames of the versions whose headers we were built with.
struct Library {
    const char* soname;
    void* handle;
};

struct Loaded {
    FFmpegLibraries table;
    std::string error;
    bool ok = false;

    Loaded() {
        // With LIBAVUTIL_VERSION_MAJOR defined as N, this names "libavutil.so.N".
        Library avutil{"libavutil.so." QV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), nullptr};
        Library avcodec{"libavcodec.so." QV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), nullptr};
        Library avformat{"libavformat.so." QV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), nullptr};
        Library swscale{"libswscale.so." QV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR), nullptr};
        Library swresample{"libswresample.so." QV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR), nullptr};
        for (Library* library : {&avutil, &avcodec, &avformat, &swscale, &swresample}) {
            // RTLD_NOW binds every symbol now, so a missing one fails here rather than at a later
            // call. RTLD_LOCAL keeps the libraries' symbols out of the global namespace, so they
            // are reached only through dlsym on these handles.
            library->handle = dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
            if (!library->handle) {
                // dlerror may return null, and then the error names only the library.
                const char* why = dlerror();
                error = std::string("cannot load ") + library->soname + (why ? std::string(": ") + why : "");
                return;
            }
        }
// For each entry this looks the name up in its own library's handle and casts the result to the
// field's type. The first missing name ends the constructor, and ok stays false.
#define QV_FFMPEG_RESOLVE(library, name)                                                             \
    table.name = reinterpret_cast<decltype(table.name)>(dlsym(library.handle, #name));              \
    if (!table.name) {                                                                               \
        error = std::string(library.soname) + " has no " #name;                                      \
        return;                                                                                      \
    }
        // Expands once per entry of the list, so a function added there gets both its field and
        // its lookup.
        QV_FFMPEG_FUNCTIONS(QV_FFMPEG_RESOLVE)
#undef QV_FFMPEG_RESOLVE
        // The libraries stay loaded for the rest of the process.
        ok = true;
    }
};

const Loaded& loaded() {
    // A failed load is kept, not retried, so later calls give the same error.
    static const Loaded libraries;  // loaded once, thread-safely
    return libraries;
}

}  // namespace

const FFmpegLibraries* FFmpegLibraries::load(std::string* error) {
    const Loaded& libraries = loaded();
    if (!libraries.ok) {
        // error is written only on failure and only when the caller passes it.
        if (error)
            *error = libraries.error;
        return nullptr;
    }
    return &libraries.table;
}

const FFmpegLibraries& ffmpeg() {
    const FFmpegLibraries* table = FFmpegLibraries::load();
    if (!table)
        std::abort();  // only reached after a video was opened, i.e. after a successful load
    return *table;
}

}  // namespace qv::platform
