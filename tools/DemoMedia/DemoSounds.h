#pragma once
// The demo's sounds, synthesised: a thud for crates that land, two short
// music pieces for the play list and a voice-like line for the dialog.

#include <string>

namespace qv::tools {

// Writes demoThud.ogg, demoMusicA.ogg, demoMusicB.ogg and demoVoice.ogg
// into the existing directory; throws std::runtime_error on failure.
void writeDemoSounds(const std::string& directory);

}  // namespace qv::tools
