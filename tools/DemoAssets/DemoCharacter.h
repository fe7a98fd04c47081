#pragma once
// The demo character: a two-bone skinned figure with the animations "Walk"
// and "Idle" on its own skeleton, and "Jump" and "Wave" on two more skeletons
// of the same bone layout (animation banks borrow them).

#include <string>

namespace qv::tools {

struct DemoCharacterFiles {
    std::string mesh = "demoCharacter.mesh";
    std::string skeleton = "demoCharacter.skeleton";
    std::string bankSkeleton = "demoCharacterJump.skeleton";
    std::string waveSkeleton = "demoCharacterWave.skeleton";  // "Wave", for a second bank
    std::string material = "demoCharacter.material";
    std::string materialName = "Demo/Character";
};

// Also writes the compositor "Demo/Tint" (demoEffects.compositor and
// demoEffects.material) and the descriptions demoCharacter.visual.xml and
// demoCharacterJump.bank.xml.
// Writes the files into `directory` (which must exist). Needs OGRE's Root to
// exist without a render system, or creates and destroys one itself. Returns
// false with a message on failure.
bool writeDemoCharacter(const std::string& directory, std::string& error);

}  // namespace qv::tools
