#pragma once
#include <signal.h>

#include <string>

namespace qv::core {

// A step of the start-up, named for the line that says what failed: memory
// that runs out, or a thread that cannot be started, deep inside OGRE or a
// driver comes as a bare std::bad_alloc or std::system_error, which names no
// step. A step left by an exception is noted as the one that failed (the
// innermost, which is left first); the launcher says it with the error.
// A driver may instead end the process on a fault where its memory ran out
// (Mesa's software renderer dereferences what malloc refused): while a step
// runs, such a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) is said as
// "The start-up failed <doing>: a library it called ended on SIGSEGV (as
// when the memory runs out)" and the launcher ends with exit code 1.
class StartupStep {
public:
    // doing: how the step is said after "The start-up failed ", e.g.
    // "while the game window was made". Made and ended on the main thread.
    explicit StartupStep(const char* doing);
    ~StartupStep();
    StartupStep(const StartupStep&) = delete;
    StartupStep& operator=(const StartupStep&) = delete;

    // The step the last failure left, "" when none did.
    static std::string failed();
    static void forgetFailure();

private:
    const char* doing;
    int exceptionsAtStart;
    // The step that ran before this one, whose words a fault said.
    const StartupStep* outer;
    // The fault handlers before this step's, put back as it ends.
    struct sigaction before[5];
};

}  // namespace qv::core
