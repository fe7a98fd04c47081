// QvDemoAssets <output directory>: writes the demo character's files.
#include "tools/DemoAssets/DemoCharacter.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: QvDemoAssets <output directory>\n";
        return 2;
    }
    std::string error;
    if (!qv::tools::writeDemoCharacter(argv[1], error)) {
        std::cerr << "QvDemoAssets: " << error << "\n";
        return 1;
    }
    return 0;
}
