#include "Quivrance/Core/StartupStep.h"

#include <exception>

namespace qv::core {

namespace {
// Written on the main thread only, where the start-up runs.
const char* failedStep = nullptr;
}  // namespace

StartupStep::StartupStep(const char* doing) : doing(doing), exceptionsAtStart(std::uncaught_exceptions()) {}

StartupStep::~StartupStep() {
    if (std::uncaught_exceptions() > exceptionsAtStart && !failedStep) failedStep = doing;
}

std::string StartupStep::failed() { return failedStep ? failedStep : ""; }

void StartupStep::forgetFailure() { failedStep = nullptr; }

}  // namespace qv::core
