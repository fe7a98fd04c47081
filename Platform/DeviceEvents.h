#pragma once
#include <functional>
#include <string>

namespace qv::platform {

// Stand-in for the rendering device's lost/restored notifications. The GL
// render system never loses its device, so the engine's device-loss handling
// also listens here and tests (or tools) raise "DeviceLost" and
// "DeviceRestored" by hand. Main thread only, like the real events.
using DeviceEventHandler = std::function<void(const std::string& eventName)>;

// Returns an id for removeDeviceEventHandler.
int addDeviceEventHandler(DeviceEventHandler handler);
void removeDeviceEventHandler(int id);
// Calls every handler with the event name, in the order they were added.
void raiseDeviceEvent(const std::string& eventName);

}  // namespace qv::platform
