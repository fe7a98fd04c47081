#pragma once
#include <mutex>

namespace qv::core {

// The one process-wide render lock: held by the main loop around OGRE's frame
// and the sound update, and by the loading-screen thread, video texture
// updates and package linking around their own work. Recursive, because the
// thread holding it may take it again.
std::recursive_mutex& renderLock();

// The exit flag and the video-refresh flag are read and written only under
// the render lock; these take it themselves.
bool exitRequested();
void requestExit();
// Tests and a restarted loop start from a clear flag.
void clearExitRequest();

bool videoRefreshRequested();
void setVideoRefreshRequested(bool requested);

}  // namespace qv::core
