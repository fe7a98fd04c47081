#include "tools/ArchiveBuilder/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "Platform/Files/OwnedDescriptor.h"

namespace qv::tools {

namespace {

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The paths the handlers remove. Changed with the signals held back only, so
// that a handler never meets a list half changed.
std::vector<std::unique_ptr<char[]>>& noted() {
    static std::vector<std::unique_ptr<char[]>> paths;
    return paths;
}

// The folders made, in the order they were made.
std::vector<std::unique_ptr<char[]>>& madeFolders() {
    static std::vector<std::unique_ptr<char[]>> folders;
    return folders;
}

std::unique_ptr<char[]> copyOf(const std::string& path) {
    std::unique_ptr<char[]> copy(new char[path.size() + 1]);
    path.copy(copy.get(), path.size());
    copy[path.size()] = '\0';
    return copy;
}

void forget(const std::string& path) {
    std::vector<std::unique_ptr<char[]>>& paths = noted();
    for (auto at = paths.begin(); at != paths.end(); ++at)
        if (path == at->get()) {
            paths.erase(at);
            return;
        }
}

// Only async-signal-safe calls: unlink, then the signal's own ending.
void removeAndEnd(int signal) {
    for (const std::unique_ptr<char[]>& path : noted()) ::unlink(path.get());
    for (auto folder = madeFolders().rbegin(); folder != madeFolders().rend(); ++folder) ::rmdir(folder->get());
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The pid of a name "<file name>.tmp<pid>-<n>", or 0.
pid_t leftoverPid(const std::string& name, const std::string& fileName) {
    const std::string prefix = fileName + ".tmp";
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    const char* digits = name.c_str() + prefix.size();
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(digits, &end, 10);
    if (errno || end == digits || *end != '-' || pid <= 0 || !*(end + 1)) return 0;
    for (const char* attempt = end + 1; *attempt; ++attempt)
        if (*attempt < '0' || *attempt > '9') return 0;
    return pid_t(pid);
}

}  // namespace

EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : endingSignals) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &before);
}

EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }

void removeTemporaryFilesOnSignals() {
    // Both lists made before a handler can run: made first in a handler,
    // a list would register its destructor there, which allocates, and a
    // signal that came inside malloc then broke the heap (glibc aborted).
    noted();
    madeFolders();
    for (int signal : endingSignals) {
        struct sigaction action {};
        action.sa_handler = &removeAndEnd;
        sigemptyset(&action.sa_mask);
        for (int other : endingSignals) sigaddset(&action.sa_mask, other);
        ::sigaction(signal, &action, nullptr);
    }
}

int createTemporaryFile(const std::string& path) {
    std::unique_ptr<char[]> copy = copyOf(path);
    EndingSignalsHeld held;
    noted().reserve(noted().size() + 1);
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) noted().push_back(std::move(copy));
    return descriptor;
}

bool renameTemporaryFile(const std::string& path, const std::string& target) {
    EndingSignalsHeld held;
    if (::rename(path.c_str(), target.c_str()) != 0) return false;
    forget(path);
    return true;
}

void removeTemporaryFile(const std::string& path) {
    EndingSignalsHeld held;
    ::unlink(path.c_str());
    forget(path);
}

bool createFolders(const std::string& folder) {
    // The folders missing, the outermost first.
    std::vector<std::string> missing;
    struct stat info {};
    for (std::string at = folder; !at.empty() && at != "/" && at != "." && ::stat(at.c_str(), &info) != 0;) {
        missing.insert(missing.begin(), at);
        const std::size_t slash = at.find_last_of('/', at.size() - 2);
        at = slash == std::string::npos ? std::string() : at.substr(0, slash);
    }
    for (const std::string& made : missing) {
        std::unique_ptr<char[]> copy = copyOf(made);
        EndingSignalsHeld held;
        madeFolders().reserve(madeFolders().size() + 1);
        if (::mkdir(made.c_str(), 0777) != 0) {
            if (errno != EEXIST) return false;
            continue;
        }
        madeFolders().push_back(std::move(copy));
    }
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> removeLeftoversOf(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string fileName = slash == std::string::npos ? target : target.substr(slash + 1);
    std::vector<std::string> removed;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return removed;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        const pid_t pid = leftoverPid(name, fileName);
        // A process that runs (EPERM: of another user) may still write it.
        if (pid == 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        const std::string path = (slash == std::string::npos ? std::string() : folder) + name;
        if (::unlink(path.c_str()) == 0) removed.push_back(path);
    }
    ::closedir(listing);
    return removed;
}

}  // namespace qv::tools
