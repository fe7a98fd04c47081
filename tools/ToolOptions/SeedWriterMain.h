// The main of a tool that writes a fuzz target's seeds into the folder its
// one argument names (QvMediaSeeds, QvTextureSeeds): the usage read as
// every tool reads it, a scratch folder of its own for the files the seeds
// are made from, gone at the end however the writing went; a failure is
// said on the error stream, exit 1.
#pragma once

#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "tools/ToolOptions/HelpOption.h"

namespace qv::tools {

// The bytes of a file the writer made, to put in a seed.
inline std::string scratchFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

using SeedWriter = std::function<void(const std::filesystem::path& output, const std::filesystem::path& scratch)>;

inline int runSeedWriter(int argc, char** argv, const std::string& tool, const std::string& target,
                         const SeedWriter& write) {
    namespace fs = std::filesystem;
    const std::string usage = "usage: " + tool + " <output directory>\nwrites the " + target +
                              " fuzz target's seeds into <output directory>\n";
    if (const int exitCode = usageExitForOneFolder(argc, argv, usage.c_str()); exitCode >= 0) return exitCode;
    const fs::path scratch = fs::temp_directory_path() / ("qv-" + target + "-seeds-" + std::to_string(::getpid()));
    int status = 0;
    try {
        const fs::path output = argv[1];
        fs::create_directories(output);
        fs::create_directories(scratch);
        write(output, scratch);
    } catch (const std::exception& e) {
        std::cerr << tool << ": " << e.what() << "\n";
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return status;
}

}  // namespace qv::tools
