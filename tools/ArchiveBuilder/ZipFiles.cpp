/*
 * Zips the listed files into out, each entry named by its path relative to root; the first
 * unreadable file or an unfinishable zip ends it with a message and 1.
 */
#include "tools/ArchiveBuilder/ZipFiles.h"

#include <filesystem>
#include <iostream>

#include "tools/ArchiveBuilder/ZipWriter.h"

namespace qv::tools {

int zipFiles(const std::string& out, const std::string& root, const std::vector<std::string>& files, bool compress,
             bool scrambled) {
    namespace fs = std::filesystem;
    ZipWriter zip(out, scrambled);
    for (const std::string& file : files) {
        std::string why;
        // generic_string keeps the '/' separators that entry names use, on every platform.
        if (!zip.addFile(fs::relative(file, root).generic_string(), file, compress, why)) {
            std::cerr << "cannot read " << file << ": " << why << "\n";
            return 1;
        }
    }
    if (std::string why; !zip.finish(why)) {
        std::cerr << out << " cannot be written: " << why << "\n";
        return 1;
    }
    return 0;
}

}  // namespace qv::tools
