/*
 * Keeps a stack of nested start-up steps on the main thread and, while any is open, installs
 * handlers for the fault signals that write one line naming the innermost step and end the
 * process. The constructor saves the previous handlers and the outer step, and the destructor puts
 * both back, so steps must end in the reverse of the order they were made. Every change to the
 * handlers and the step name happens with the fault signals blocked, so a handler never sees half
 * a change. A step left while an exception unwinds records itself as the failed one unless an
 * inner step already did.
 */
#include "Quivrance/Core/StartupStep.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <exception>

namespace qv::core {

namespace {
// Written on the main thread only, where the start-up runs.
const char* failedStep = nullptr;

// The step a fault is said for: set and reset with the fault signals held
// back, read by their handler, on whichever thread the fault comes.
const char* volatile faultStep = nullptr;
// Top of the stack of open steps; each step links to the one below through its outer.
const StartupStep* innermost = nullptr;

const int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t faultSignalCount = sizeof faultSignals / sizeof faultSignals[0];

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    default: return "SIGABRT";
    }
}

void writeText(const char* text) {
    for (std::size_t left = std::strlen(text); left > 0;) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        // Stops at the first failed or empty write, since nothing more can be done from inside a
        // handler.
        if (written <= 0) return;
        text += written;
        left -= std::size_t(written);
    }
}

// Only async-signal-safe calls: the line, then the end of the process.
void sayFaultAndEnd(int signal) {
    // Read once, so the name stays the same across the writes below.
    const char* doing = faultStep;
    writeText("The start-up failed ");
    writeText(doing ? doing : "");
    writeText(": a library it called ended on ");
    writeText(signalName(signal));
    writeText(" (as when the memory runs out)\n");
    ::_exit(1);
}

class FaultSignalsHeld {
public:
    FaultSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : faultSignals) sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &previous);
    }
    ~FaultSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }

private:
    sigset_t previous;
};
}  // namespace

StartupStep::StartupStep(const char* doing)
    : doing(doing), exceptionsAtStart(std::uncaught_exceptions()), outer(innermost), before{} {
    static_assert(sizeof before / sizeof before[0] == faultSignalCount);
    FaultSignalsHeld held;
    faultStep = doing;
    innermost = this;
    struct sigaction action {};
    action.sa_handler = &sayFaultAndEnd;
    sigemptyset(&action.sa_mask);
    // The fault signals stay blocked while the handler runs, so a second fault waits behind the
    // exit.
    for (int signal : faultSignals) sigaddset(&action.sa_mask, signal);
    for (std::size_t at = 0; at < faultSignalCount; ++at)
        ::sigaction(faultSignals[at], &action, &before[at]);
}

StartupStep::~StartupStep() {
    {
        FaultSignalsHeld held;
        for (std::size_t at = 0; at < faultSignalCount; ++at)
            ::sigaction(faultSignals[at], &before[at], nullptr);
        innermost = outer;
        faultStep = outer ? outer->doing : nullptr;
    }
    // Only the first step left during the unwinding is kept: the innermost, which ends first.
    if (std::uncaught_exceptions() > exceptionsAtStart && !failedStep) failedStep = doing;
}

std::string StartupStep::failed() { return failedStep ? failedStep : ""; }

void StartupStep::forgetFailure() { failedStep = nullptr; }

}  // namespace qv::core
