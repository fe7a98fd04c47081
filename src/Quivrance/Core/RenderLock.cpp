/*
 * Holds the process-wide recursive render lock and the exit and video-refresh flags, which each
 * accessor reads or writes under that lock. A flag set on one thread is therefore seen by any
 * thread that takes the lock afterwards.
 */
#include "Quivrance/Core/RenderLock.h"

namespace qv::core {

namespace {
bool exitFlag = false;
bool videoRefreshFlag = false;
}  // namespace

std::recursive_mutex& renderLock() {
    // A function-local static is built on its first call, so every caller gets the same mutex
    // however early it asks.
    static std::recursive_mutex lock;
    return lock;
}

bool exitRequested() {
    std::lock_guard<std::recursive_mutex> guard(renderLock());
    return exitFlag;
}

void requestExit() {
    std::lock_guard<std::recursive_mutex> guard(renderLock());
    exitFlag = true;
}

void clearExitRequest() {
    std::lock_guard<std::recursive_mutex> guard(renderLock());
    exitFlag = false;
}

bool videoRefreshRequested() {
    std::lock_guard<std::recursive_mutex> guard(renderLock());
    return videoRefreshFlag;
}

void setVideoRefreshRequested(bool requested) {
    std::lock_guard<std::recursive_mutex> guard(renderLock());
    videoRefreshFlag = requested;
}

}  // namespace qv::core
