/*
 * Makes a fresh folder from the mkdtemp template, which mkdtemp rewrites in place (so the array
 * must be writable), then writes index.xml, main.lua and, only when a start script is given,
 * qvlauncher.lua into it.
 */
#include "bench/common/BenchGame.h"

#include <stdlib.h>

#include <fstream>

namespace qvbench {

std::string writeBenchGame(const std::string& mainScript, const std::string& startScript) {
    char folder[] = "/tmp/qv-bench-game-XXXXXX";
    if (!mkdtemp(folder))
        return "";
    const std::string dir = folder;
    std::ofstream(dir + "/index.xml") << "<resources><ogre><FileSystem type=\"flat\">.</FileSystem></ogre>"
                                         "<quivrance><scriptFunction identifier=\"main\" path=\"main.lua\"/>"
                                         "</quivrance></resources>\n";
    std::ofstream(dir + "/main.lua") << mainScript;
    if (!startScript.empty())
        std::ofstream(dir + "/qvlauncher.lua") << startScript;
    return dir;
}

}  // namespace qvbench
