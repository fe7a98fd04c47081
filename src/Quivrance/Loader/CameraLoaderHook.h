#pragma once
// Plugs the animated-camera file reader into the camera manager.

namespace qv::loader {

// Installs the reader as the camera manager's animated-camera loader. A file
// that cannot be found or parsed makes the load throw std::runtime_error, and
// any animation the reader created for that camera is destroyed first, so a
// failed link leaves nothing behind.
void installAnimatedCameraLoader();

}  // namespace qv::loader
