#pragma once
// OGRE's compiler holds many times a script's bytes while it parses it (a
// material library of 60 MB, within its bound, took more than 1.4 GB), and
// OGRE lets nothing it throws end only that script: memory running out in
// its parse left the group's set-up, and the launch ended blaming the
// game's index. Put in the place of OGRE's compiler (and of the overlay
// and font managers, which hand their scripts to it) among the resource
// groups' script loaders, this hands every script on to it, and says
// std::bad_alloc out of one parse as that script's data error (what it
// defined before stays); the group goes on with its other scripts.

namespace qv::loader {

// Again after a new ScriptCompilerManager: the one of the moment is taken.
void installScriptParseMemoryGuard();

}  // namespace qv::loader
