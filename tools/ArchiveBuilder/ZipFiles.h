#pragma once
#include <string>
#include <vector>

namespace qv::tools {

// "ArchiveBuilder zip": the files as a zip at out, each named by its path
// relative to root, stored or deflated, the zip scrambled or not; written as
// it is made, within the memory ZipWriter.h states, and left nowhere when a
// file cannot be read or the zip cannot hold it. Returns 0, or 1 after a
// message on the error stream.
int zipFiles(const std::string& out, const std::string& root, const std::vector<std::string>& files, bool compress,
             bool scrambled);

}  // namespace qv::tools
