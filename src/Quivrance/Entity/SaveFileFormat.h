#pragma once

#include <string>

namespace qv {
namespace entity {

// What a save file holds around its slot text, so that a file cut short or
// damaged outside the game is refused instead of loading part of a save.
// The game replaces its files whole (temporary file and rename), so a file
// that fails these checks was changed by something else.
//
// The file is scrambled (scrambleSaveText) and reads, once unscrambled:
//
//   -- QvLauncher save, format 2
//   <the slot text>
//   -- end of save: <length of the slot text> bytes, CRC-32 <8 hex digits>
//
// each line ending in "\n" (the slot text's own last line end, if any, is
// followed by the one before the closing line). Both lines are Lua comments,
// so a decoded file still runs as its slot text.
//
// Files written before this format are the bare slot text, whose every line
// begins "self": they are read whole as before, when they end with a line
// end (a file cut at a line end cannot be told from a whole one there).

// The unscrambled file text of a slot text.
std::string saveFileText(const std::string& slotText);

// The slot text of a save file's unscrambled text. False, with why the file
// is not a save as a phrase after its name ("is cut short (...)"), when it is
// empty, damaged, cut short or not a save at all.
bool slotTextOfSaveFile(const std::string& fileText, std::string& slotText, std::string& problem);

} // namespace entity
} // namespace qv
