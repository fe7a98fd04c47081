#include "AddressSpaceLimit.h"
#include "EngineModules.h"
#include "LauncherStartup.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const usageText =
    "usage: QvLauncher [START_SCRIPT [LUA_LINE...]]\n"
    "runs the game whose start script is START_SCRIPT (default qvlauncher.lua); each LUA_LINE\n"
    "is a line of Lua run before it, e.g. demoSeconds=3\n";

}  // namespace

int main(int argc, char* argv[]) {
    qv::launcher::fitAllocatorToAddressSpaceLimit();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usageText, stdout);
        return 0;
    }
    // The scripts' print goes to standard output: a line at a time, so that
    // a game that is killed or crashes keeps its last lines in a pipe or file.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    qv::launcher::installEngineModules();
    return qv::launcher::run(argc, argv);
}
