#pragma once
#include <signal.h>

#include <string>
#include <vector>

namespace qv::tools {

// The temporary files the tool writes beside their targets
// ("OUT.zip.tmp<pid>-<n>", OutputFile.h), none of which outlives the tool:
// each is made, renamed into place or removed with SIGINT, SIGTERM and SIGHUP
// held back, and one still there when such a signal comes is removed before
// the tool ends by it (removeTemporaryFilesOnSignals). One a killed run left
// (SIGKILL) is removed by the next run that writes the same target.

// Installs the handlers; called by the tool's main, before anything is
// written. The tool runs on one thread.
void removeTemporaryFilesOnSignals();

// open(2) of a new temporary file (O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC),
// noted for the handlers; -1 with errno when it cannot be made.
int createTemporaryFile(const std::string& path);
// rename(2) of a temporary file into place, no longer noted once renamed.
bool renameTemporaryFile(const std::string& path, const std::string& target);
void removeTemporaryFile(const std::string& path);
// create_directories of folder, each folder it makes noted for the handlers,
// which remove those left empty (the deepest first); false when it cannot.
bool createFolders(const std::string& folder);

// SIGINT, SIGTERM and SIGHUP held back for its lifetime: one that comes
// meanwhile is taken once it ends.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t before;
};

// The temporary files of target ("<target>.tmp<pid>-<n>") whose process no
// longer runs, removed; their paths, for the caller to say.
std::vector<std::string> removeLeftoversOf(const std::string& target);

}  // namespace qv::tools
