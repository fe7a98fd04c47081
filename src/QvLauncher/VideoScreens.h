#pragma once

namespace qv::launcher {

// Hands the intro player to the game manager and installs the loading
// screen as the loading manager's implementation (the default one goes).
void installVideoScreens();

}  // namespace qv::launcher
