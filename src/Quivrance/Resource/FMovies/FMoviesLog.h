#pragma once
// The movie player's log (state type 4) in the game: every message becomes
// one line "[FMovies] <text>" and goes to OGRE's default log, which, like all
// of the engine's logging, writes to no file; errors go to the error stream
// as well.

#include "Gmv/Kernel/GMvLog.h"

#include <string>
#include <vector>

namespace qv::resource {

class FMoviesLog : public GMvLog {
public:
    void LogMessageVarg(unsigned messageType, const char* format, va_list args) override;

    // The line a message makes: formatted into 1024 characters; when that
    // fails (nothing written, or a longer text) the failure line with the
    // buffer's characters. Trailing line ends are dropped: the logs it goes
    // to write lines.
    static std::string formatLine(const char* format, va_list args);
    // Error and script-error messages, which are written to the error stream too.
    static bool isError(unsigned messageType);

    // While one lives, the log's error messages are kept in it (without the
    // "[FMovies] " tag) instead of being written to the error stream; they
    // still reach OGRE's log. Whoever made the player load a file says them
    // in its own line, naming what chose the file.
    class KeptErrors {
    public:
        explicit KeptErrors(FMoviesLog& log);
        ~KeptErrors();
        KeptErrors(const KeptErrors&) = delete;
        KeptErrors& operator=(const KeptErrors&) = delete;
        const std::vector<std::string>& lines() const { return mLines; }

    private:
        friend class FMoviesLog;
        FMoviesLog& mLog;
        KeptErrors* mOuter;
        std::vector<std::string> mLines;
    };

private:
    KeptErrors* mKept = nullptr;
};

}  // namespace qv::resource
