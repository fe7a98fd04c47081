#pragma once

namespace qv::core {

// The engine's own threads that share the processor with the main loop (the
// intro and the loading screen) hold a scope while they run. The main loop
// gives them the processor between its phases while one runs, and spares
// itself the yields the rest of the time.
class BackgroundThreadScope {
public:
    BackgroundThreadScope();
    ~BackgroundThreadScope();
    BackgroundThreadScope(const BackgroundThreadScope&) = delete;
    BackgroundThreadScope& operator=(const BackgroundThreadScope&) = delete;
};

bool backgroundThreadsRunning();

}  // namespace qv::core
