// QvDemoAssets <output directory>: writes the demo character's files.
#include "tools/DemoAssets/DemoCharacter.h"
#include "tools/ToolOptions/HelpOption.h"

#include <iostream>

int main(int argc, char** argv) {
    const char* const usage = "usage: QvDemoAssets <output directory>\n"
                              "writes the demo character's files into <output directory>\n";
    // A nonnegative result is the exit code to stop with at once; otherwise argv[1] is the output
    // folder.
    if (const int exitCode = qv::tools::usageExitForOneFolder(argc, argv, usage); exitCode >= 0) return exitCode;
    std::string error;
    // On failure, prints the message and exits with code 1.
    if (!qv::tools::writeDemoCharacter(argv[1], error)) {
        std::cerr << "QvDemoAssets: " << error << "\n";
        return 1;
    }
    return 0;
}
