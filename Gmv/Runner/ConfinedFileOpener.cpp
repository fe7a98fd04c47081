#include "ConfinedFileOpener.h"

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GSysFile.h"

GMvConfinedFileOpener::GMvConfinedFileOpener(const char* moviePath, GPtr<GMvLog> log) : Log(log)
{
    // The loader joins a movie's relative URLs to its folder as spelled in
    // the movie's own URL (GMv_ExtractFilePath).
    const std::string path = moviePath ? moviePath : "";
    const size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos)
        Prefix = path.substr(0, separator + 1);
    Folder = std::make_unique<const qv::platform::ConfinedFolder>(Prefix.empty() ? "." : Prefix);
}

qv::platform::ConfinedFile GMvConfinedFileOpener::Opened(const char* url, std::string* path) const
{
    qv::platform::ConfinedFile refused;
    refused.outcome = qv::platform::ConfinedFile::Outcome::Outside;
    const std::string full = url ? url : "";
    // A URL outside the folder's spelling is one the movie gave whole: an
    // absolute path, a scheme.
    if (full.compare(0, Prefix.size(), Prefix) != 0)
        return refused;
    const qv::platform::ConfinedName name = qv::platform::confineName(std::string_view(full).substr(Prefix.size()));
    if (!name)
        return refused;
    *path = Prefix + name.path;
    return Folder->open(name.path);
}

GFile* GMvConfinedFileOpener::OpenFileEx(const char* url, GMvLog* log)
{
    using Outcome = qv::platform::ConfinedFile::Outcome;
    if (!log)
        log = Log;
    std::string path;
    qv::platform::ConfinedFile file = Opened(url, &path);
    const char* refusal = nullptr;
    if (file.outcome == Outcome::Outside)
        refusal = "Error: '%s' lies outside the movie's folder; not opened\n";
    else if (file.outcome == Outcome::Missing)
        refusal = "Error: '%s' does not exist; not opened\n";
    else if (file.outcome == Outcome::NotAFile)
        // A FIFO would block the open for ever, a device never end.
        refusal = "Error: '%s' is not a regular file; not opened\n";
    if (refusal) {
        if (log && url)
            log->LogError(refusal, url);
        return nullptr;
    }
    GSysFile* opened = new GSysFile();
    if (!opened->OpenDescriptor(file.descriptor.release(), path.c_str())) {
        opened->Release();
        return nullptr;
    }
    return opened;
}

SInt64 GMvConfinedFileOpener::GetFileModifyTime(const char* url)
{
    std::string path;
    const qv::platform::ConfinedFile file = Opened(url, &path);
    return file.outcome == qv::platform::ConfinedFile::Outcome::Opened ? SInt64(file.info.st_mtime) : 0;
}
