#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"
#include "Quivrance/Core/PerformanceListings.h"

namespace qv::core {

// Performance figures for scripts: the statistics registry, the process's
// memory, and listings of what OGRE holds loaded. It publishes no figures of
// its own.
class PerformanceManager : public Manager<PerformanceManager> {
public:
    // The timing markers' report; empty while there are none (nothing in
    // the engine adds markers yet).
    std::string markerReport() const;
    std::vector<std::string> ogreLoadedResources() const;
    std::vector<std::string> ogreLoadedResourcesInfo() const;
    // The process's resident memory in bytes; 0 when it cannot be read.
    std::uint64_t osMemory() const;

    const std::vector<TimingMarker>& markers() const { return timingMarkers; }

    // The class table `PerformanceManager` (a global), and the value classes
    // of the statistics registry and of its entries (registry only).
    static void registerLuaClass();

    static const char* const statisticsTypeName;
    static const char* const entryTypeName;

private:
    std::vector<TimingMarker> timingMarkers;
    std::size_t markerNameWidth = 0;
};

}  // namespace qv::core

QV_LUA_TYPENAME(qv::core::PerformanceManager, "class qv::core::PerformanceManager")
