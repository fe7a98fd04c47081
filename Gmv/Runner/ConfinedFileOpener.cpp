#include "ConfinedFileOpener.h"

#include "Gmv/Kernel/GMvLog.h"

#include <sys/stat.h>

GMvConfinedFileOpener::GMvConfinedFileOpener(const char* moviePath, GPtr<GMvLog> log) : Log(log)
{
    // The loader joins a movie's relative URLs to its folder as spelled in
    // the movie's own URL (GMv_ExtractFilePath).
    const std::string path = moviePath ? moviePath : "";
    const size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos)
        Prefix = path.substr(0, separator + 1);
}

qv::platform::Placement GMvConfinedFileOpener::Place(const char* url, std::string* path) const
{
    const std::string full = url ? url : "";
    // A URL outside the folder's spelling is one the movie gave whole: an
    // absolute path, a scheme.
    if (full.compare(0, Prefix.size(), Prefix) != 0)
        return qv::platform::Placement::Outside;
    const qv::platform::ConfinedName name = qv::platform::confineName(std::string_view(full).substr(Prefix.size()));
    if (!name)
        return qv::platform::Placement::Outside;
    *path = Prefix + name.path;
    return qv::platform::placeInFolder(Prefix.empty() ? "." : Prefix, name.path);
}

GFile* GMvConfinedFileOpener::OpenFileEx(const char* url, GMvLog* log)
{
    if (!log)
        log = Log;
    std::string path;
    const qv::platform::Placement placement = Place(url, &path);
    const char* refusal = nullptr;
    struct stat st;
    if (placement == qv::platform::Placement::Outside)
        refusal = "Error: '%s' lies outside the movie's folder; not opened\n";
    else if (placement == qv::platform::Placement::Missing)
        refusal = "Error: '%s' does not exist; not opened\n";
    else if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        // A FIFO would block the open for ever, a device never end.
        refusal = "Error: '%s' is not a regular file; not opened\n";
    if (refusal) {
        if (log && url)
            log->LogError(refusal, url);
        return nullptr;
    }
    return GMvFileOpener::OpenFile(path.c_str());
}

SInt64 GMvConfinedFileOpener::GetFileModifyTime(const char* url)
{
    std::string path;
    return Place(url, &path) == qv::platform::Placement::Inside ? GMvFileOpener::GetFileModifyTime(path.c_str()) : 0;
}
