#pragma once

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

bool fileIsReadable(const std::string& path);

} // namespace entity
} // namespace qv
