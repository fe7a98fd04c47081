#pragma once
#include <string>

namespace qv::core {

// A step of the start-up, named for the line that says what failed: memory
// that runs out, or a thread that cannot be started, deep inside OGRE or a
// driver comes as a bare std::bad_alloc or std::system_error, which names no
// step. A step left by an exception is noted as the one that failed (the
// innermost, which is left first); the launcher says it with the error.
class StartupStep {
public:
    // doing: how the step is said after "The start-up failed ", e.g.
    // "while the game window was made".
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
};

}  // namespace qv::core
