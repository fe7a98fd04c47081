#pragma once

// The resource module: brought up once per process by the launcher, after
// the core and before the entity module (start-up hook ResourceModule).
namespace qv::resource {

// Registers the resource types and Lua classes of the resource layer in a
// layer of globals of its own, installs the engine's archive readers and
// OGRE changes, and the exit check. A second call throws
// "qv::resource already initialized".
void initialize();

bool isInitialized();

// At the end of the process, after the entity module: drops the resource
// layer of globals (and with it what scripts held), then releases every
// resource manager, users before what they use; the sound device is
// closed. Does nothing when the module is not up.
void shutDown();

// Registered at exit: reports a module still initialised.
void checkShutDown();

}  // namespace qv::resource
