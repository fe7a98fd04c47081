#pragma once
// What a file given as a zip package is, when the zip reader cannot open it:
// zziplib says "Unknown error" or "Corrupted archive" of an empty file, of a
// package an interrupted copy cut short and of a file that is no zip alike,
// and the game's author needs to know which of these is in front of them. A
// FIFO given as a zip held the game at its opening for ever.

#include <sys/types.h>

#include <cstdint>

#include <string>

namespace qv::resource {

// Why the file open at fd, shown as `shown`, cannot be opened as a
// scrambled zip, in words for the author: not a file (a FIFO, a folder...),
// an ordinary zip (not scrambled), an empty file, one cut short before a
// zip's closing directory, a file that is no zip. Empty when the file begins
// and ends as a scrambled zip does (zziplib's own word stands for damage
// inside it) or cannot be read. It reads through the descriptor alone and
// never waits on the file.
std::string unopenableZipReason(int fd, const std::string& shown);

// What is said of a zip given as something that is no file: "it is a FIFO,
// not a file: zips are read from files only".
std::string notAFileReason(mode_t mode);

}  // namespace qv::resource
