#pragma once
// The values of `config`, each read by its key's description (ConfigKeys.h)
// through the Lua manager's checking readers: a value the key cannot hold
// throws std::runtime_error naming the key, what it holds and what it must
// hold ("config.window_width is a string (\"800px\"): it must be a whole
// number from 1 to 16384"). Reading a key as another kind than its own is a
// programming error (std::logic_error).
#include <array>
#include <string>

namespace qv::core {

bool configSwitch(const std::string& key);
int configWholeNumber(const std::string& key);
double configNumber(const std::string& key);
// For a key whose default the use computes (the window's aspect ratio).
double configNumber(const std::string& key, double defaultValue);
std::string configText(const std::string& key);
// The option's index in its key's list, and its text.
int configOption(const std::string& key);
std::string configOptionText(const std::string& key);
// A vector that must lie above another key's is refused when it does not,
// on any axis.
std::array<float, 3> configVector(const std::string& key);

// The global __CONFIG_DIR_PATH as text, which relative paths of the
// configuration start from ("" when it is not text). A global the scripts
// made unreadable (a metatable on the globals that fails for it) throws
// std::runtime_error ("the global __CONFIG_DIR_PATH cannot be read: ...").
std::string configDirectory();

// Reads every key the engine reads, so that a mistaken value ends the
// start-up at once, before any game script has run, instead of when the
// part of the engine that uses it first comes up (the physics world after
// the game's main has run, a save file's name at the first save). The
// first refused value throws.
void checkConfiguration();

}  // namespace qv::core
