#pragma once
// The movie player's log (state type 4) in the game: every message becomes
// one line "[FMovies] <text>" and goes to OGRE's default log, which, like all
// of the engine's logging, writes to no file; errors go to the error stream
// as well.

#include "Gmv/Kernel/GMvLog.h"

#include <string>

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
};

}  // namespace qv::resource
