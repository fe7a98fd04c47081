#pragma once

namespace qv::launcher {

// Plugs the engine's libraries into the core's start-up hooks (editor link,
// OGRE bindings, resource and entity modules, game classes, run loop). The
// one place where the executable ties the libraries together.
void installEngineModules();

}  // namespace qv::launcher
