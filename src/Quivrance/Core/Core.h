#pragma once
#include <cstdint>
#include <string>

namespace Ogre {
class Log;
class OverlaySystem;
class Root;
}  // namespace Ogre

// The core module: brought up by the launcher in two calls.
namespace qv::core {

// Creates OGRE's log manager, root (no plug-in, configuration or log file),
// overlay system, and loads the render system, particle and image codec
// plug-ins. A second call throws "qv::core already initialized".
void initialize();

// Creates the performance and Lua managers, pushes the core layer of
// globals, creates `config`, runs the prefix chunk then the start script
// (either skipped when empty), checks every key of `config` the engine
// reads, opens the editor link, then configures OGRE from `config` and
// registers the core Lua classes. Script errors throw std::runtime_error
// with Lua's message, a refused configuration value with the key's.
void configure(const std::string& prefixChunk, const std::string& startScriptPath);

// At the very end, after every other module: closes the editor link and the
// Lua state, then takes OGRE down (overlay system, root, log manager).
// Does nothing when the core is not up.
void shutDown();

// Registered at exit by configure: reports a core still initialised.
void checkShutDown();

bool isInitialized();

// The directory part of a path, up to and including its last '/'; "" when it
// has none. Only '/' separates directories: on this platform a backslash is
// an ordinary file-name character.
std::string directoryPart(const std::string& path);

Ogre::Root* root();
Ogre::OverlaySystem* overlaySystem();
// "ogreDefaultLog", null before configure.
Ogre::Log* defaultLog();

}  // namespace qv::core

namespace qv::core {
// The type mask chosen by `ogre_scenetype` for the scene manager "default"
// (1 << option index); 0 before configure.
std::uint16_t sceneTypeMask();
}  // namespace qv::core
