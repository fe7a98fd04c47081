#include "Platform/DeviceEvents.h"

#include <map>

namespace qv::platform {

namespace {
// Never destroyed: handlers may be removed by objects that outlive static
// destruction order.
std::map<int, DeviceEventHandler>& handlers() {
    static auto* table = new std::map<int, DeviceEventHandler>();
    return *table;
}
int nextId = 1;
}  // namespace

int addDeviceEventHandler(DeviceEventHandler handler) {
    const int id = nextId++;
    handlers().emplace(id, std::move(handler));
    return id;
}

void removeDeviceEventHandler(int id) { handlers().erase(id); }

void raiseDeviceEvent(const std::string& eventName) {
    // A copy, so a handler may remove itself while being called.
    const auto current = handlers();
    for (const auto& entry : current)
        entry.second(eventName);
}

}  // namespace qv::platform
