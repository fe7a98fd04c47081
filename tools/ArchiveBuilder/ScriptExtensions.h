#pragma once
#include <string>
#include <vector>

namespace qv::tools {

// The extensions of the scripts OGRE parses from every location as the game
// sets it up ("material" for "*.material"...). The plain game's folders
// match them in their case only, the zip reader whatever the case: a file
// "a.MATERIAL" is no script for the plain game and would be one packed.
const std::vector<std::string>& scriptExtensions();
// The extension of a file name whose case differs from a script's, or empty.
std::string scriptExtensionInAnotherCase(const std::string& fileName);
// The script extension (in any case) of a file name, or empty.
std::string scriptExtensionOf(const std::string& fileName);

}  // namespace qv::tools
