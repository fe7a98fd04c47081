#pragma once
// What a file given as a zip package is, when the zip reader cannot open it:
// zziplib says "Unknown error" or "Corrupted archive" of an empty file, of a
// package an interrupted copy cut short and of a file that is no zip alike,
// and the game's author needs to know which of these is in front of them.

#include <string>

namespace qv::resource {

// Why the file at `path` cannot be opened as a scrambled zip, in words for
// the author: no such file, an ordinary zip (not scrambled), an empty file,
// one cut short before a zip's closing directory, a file that is no zip.
// Empty when the file begins and ends as a scrambled zip does (zziplib's own
// word stands for damage inside it) or is there but cannot be read.
std::string unopenableZipReason(const std::string& path);

}  // namespace qv::resource
