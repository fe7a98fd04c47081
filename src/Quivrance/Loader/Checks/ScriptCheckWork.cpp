/*
 * Tallies check steps per thread: each thread's count starts at zero and needs no lock.
 */
#include "Quivrance/Loader/Checks/ScriptCheckWork.h"

namespace qv::loader {

namespace {
thread_local std::size_t steps = 0;
}  // namespace

void countScriptCheckWork(std::size_t more) { steps += more; }

std::size_t scriptCheckWork() { return steps; }

}  // namespace qv::loader
