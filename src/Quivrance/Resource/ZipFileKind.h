#pragma once
// What a file given as a zip package is, when the zip reader cannot open it:
// zziplib says "Unknown error" or "Corrupted archive" of an empty file, of a
// package an interrupted copy cut short and of a file that is no zip alike,
// and the game's author needs to know which of these is in front of them. A
// FIFO given as a zip held the game at its opening for ever.

#include <string>

namespace qv::resource {

// Why the file at `path` cannot be opened as a scrambled zip, in words for
// the author: no such file, not a file (a FIFO, a folder...), an ordinary
// zip (not scrambled), an empty file, one cut short before a zip's closing
// directory, a file that is no zip. Empty when the file begins and ends as a
// scrambled zip does (zziplib's own word stands for damage inside it) or is
// there but cannot be read. It never waits on the file.
std::string unopenableZipReason(const std::string& path);

// Opens a file given as a zip for reading (open(2)'s flags besides), without
// waiting: a FIFO or a device would hold the open, or the reads, until
// another process wrote. What is not a regular file is refused: -1, errno
// EINVAL. The descriptor is a blocking one, as the reads expect.
int openZipFile(const char* path, int flags);

}  // namespace qv::resource
