// The tools' shared reading of a request for their usage: `--help` or `-h`
// as the only argument. The usage then goes to standard output, exit 0.
#pragma once

#include <cstring>
#include <iostream>

namespace qv::tools {

inline bool asksForHelp(int argc, char** argv) {
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

// For a tool whose one argument is a folder: -1 when the arguments are that
// folder, else the code to exit with once the usage is written (0 for
// `--help`, to standard output; 2 for anything else, to the error stream).
inline int usageExitForOneFolder(int argc, char** argv, const char* usage) {
    if (asksForHelp(argc, argv)) {
        std::cout << usage;
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::cerr << usage;
        return 2;
    }
    return -1;
}

}  // namespace qv::tools
