#pragma once

#include <cstddef>
#include <string>

namespace qv {
namespace entity {

// File of a save slot: "_" and the slot number inserted before the file
// name's last "." (a dot in a directory name does not count), or appended
// when the file name has none.
std::string slotFileName(const std::string& pattern, int slot);

// Save files hold the slot text with every byte XORed with the archives' key.
std::string scrambleSaveText(std::string text);

// Writes the bytes to a temporary file beside path and renames it over path,
// so that a crash mid-write leaves the previous file whole. False, with the
// reason in error, when any step fails.
bool writeFileReplacing(const std::string& path, const std::string& bytes, std::string& error);

// The whole file; false when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& bytes);

// The same for a file that must hold at most maxBytes: a larger one is
// refused from its size before any byte is read (tooLarge set, false
// returned), and reading stops there should it grow meanwhile.
bool readWholeFile(const std::string& path, std::string& bytes, std::size_t maxBytes, bool& tooLarge);

bool fileIsReadable(const std::string& path);

} // namespace entity
} // namespace qv
