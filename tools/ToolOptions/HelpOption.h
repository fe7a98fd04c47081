// The tools' shared reading of a request for their usage: `--help` or `-h`
// as the only argument. The usage then goes to standard output, exit 0.
#pragma once

#include <cstring>

namespace qv::tools {

inline bool asksForHelp(int argc, char** argv) {
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

}  // namespace qv::tools
