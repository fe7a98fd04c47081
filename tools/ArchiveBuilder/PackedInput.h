#pragma once
#include <string>

#include "Platform/Files/OwnedDescriptor.h"

namespace qv::tools {

// A file the packer reads, opened read-only once it is judged a file: a
// FIFO (whose open would wait for a writer for ever), a device, a socket or
// a folder is refused by what it is before it is opened for reading, as the
// game refuses it: "it is a FIFO, not a file: the packer reads files only".
// An empty descriptor, and why, when it is none or cannot be opened.
qv::platform::OwnedDescriptor openPackedInput(const std::string& path, std::string& why);

}  // namespace qv::tools
