#pragma once
// How the game says a name of its data that is there but is no file: a FIFO
// (whose open would wait for a writer for ever), a device (whose reads may
// never end), a socket or a folder. Zips, sounds and language files are
// each refused in these words, naming what they are read from.

#include <sys/types.h>

#include <string>

namespace qv::platform {

// "a FIFO", "a folder", "a character device", "a block device", "a socket";
// "no regular file" for anything else.
std::string fileKindText(mode_t mode);

// "it is a FIFO, not a file: WHAT are read from files only".
std::string notAFileText(mode_t mode, const std::string& what);

}  // namespace qv::platform
