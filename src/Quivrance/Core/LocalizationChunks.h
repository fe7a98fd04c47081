#pragma once
#include <string>

namespace qv::core {

// The built-in localisation chunk of a language number (0 to 9; the two
// English languages share one): Lua source defining _LK with "File Name",
// "Last Modification", "TXT_SND_ERR" (the text of the box shown when no sound
// device opens) and "TXT_TITLE_036" (the game's title, its caption), and an
// empty _LKVariables. Empty for an unknown number.
const std::string& builtInLocalizationChunk(int language);

}  // namespace qv::core
