// A throw-away game folder for the benchmarks that run the engine's game
// loop: an XML FAT index naming one script function "main" (main.lua), and,
// when given, a start script (qvlauncher.lua) for the launcher.
#pragma once

#include <string>

namespace qvbench {

// Writes the folder under /tmp and returns its path ("" on failure).
std::string writeBenchGame(const std::string& mainScript, const std::string& startScript = "");

}  // namespace qvbench
