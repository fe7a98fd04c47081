#include "ConfinedFileOpener.h"

#include "Gmv/Kernel/GMvLog.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

std::string Resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

}  // namespace

GMvConfinedFileOpener::GMvConfinedFileOpener(const char* moviePath, GPtr<GMvLog> log) : Log(log)
{
    std::string path = moviePath ? moviePath : "";
    const size_t slash = path.rfind('/');
    Folder = Resolved(slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash)));
    if (!Folder.empty() && Folder.back() != '/')
        Folder += '/';
}

bool GMvConfinedFileOpener::IsInside(const char* url) const
{
    if (!url || Folder.empty())
        return false;
    const std::string file = Resolved(url);
    return !file.empty() && file.compare(0, Folder.size(), Folder) == 0;
}

bool GMvConfinedFileOpener::IsMissingInside(const char* url) const
{
    if (!url || Folder.empty() || !Resolved(url).empty())
        return false;
    const std::string path = url;
    const size_t slash = path.rfind('/');
    std::string parent = Resolved(slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash)));
    if (!parent.empty() && parent.back() != '/')
        parent += '/';
    return !parent.empty() && parent.compare(0, Folder.size(), Folder) == 0;
}

GFile* GMvConfinedFileOpener::OpenFileEx(const char* url, GMvLog* log)
{
    struct stat st;
    if (IsInside(url) && ::stat(url, &st) == 0 && !S_ISREG(st.st_mode)) {
        // A FIFO would block the open for ever, a device never end.
        if (!log)
            log = Log;
        if (log)
            log->LogError("Error: '%s' is not a regular file; not opened\n", url);
        return nullptr;
    }
    if (!IsInside(url)) {
        if (!log)
            log = Log;
        if (log && url)
            log->LogError(IsMissingInside(url) ? "Error: '%s' does not exist; not opened\n"
                                               : "Error: '%s' lies outside the movie's folder; not opened\n",
                          url);
        return nullptr;
    }
    return GMvFileOpener::OpenFile(url);
}

SInt64 GMvConfinedFileOpener::GetFileModifyTime(const char* url)
{
    return IsInside(url) ? GMvFileOpener::GetFileModifyTime(url) : 0;
}
