// qvsavefile: reads a save slot file as its Lua text, or builds one from a
// text, for inspecting saves and making save fixtures by hand.
//
//   qvsavefile decode <save file>              the slot text on stdout; a file
//                                              cut short or damaged is refused
//   qvsavefile encode <text file> <save file>  the scrambled slot file, with
//                                              the lines that let the game
//                                              check it is whole
#include <cstring>
#include <iostream>
#include <string>

#include "Quivrance/Entity/SaveFileFormat.h"
#include "Quivrance/Entity/SaveFiles.h"
#include "tools/ToolOptions/HelpOption.h"

namespace {

const char* const usageText = "usage: qvsavefile decode <save file>\n"
                              "       qvsavefile encode <text file> <save file>\n";

} // namespace

int main(int argc, char** argv)
{
    using namespace qv::entity;
    if (qv::tools::asksForHelp(argc, argv)) {
        std::cout << usageText;
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "decode") == 0) {
        std::string bytes;
        if (!readWholeFile(argv[2], bytes)) {
            std::cerr << "qvsavefile: cannot read " << argv[2] << "\n";
            return 1;
        }
        std::string text, problem;
        if (!slotTextOfSaveFile(scrambleSaveText(bytes), text, problem)) {
            std::cerr << "qvsavefile: " << argv[2] << " " << problem << "\n";
            return 1;
        }
        std::cout << text;
        return std::cout.good() ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "encode") == 0) {
        std::string text, error;
        if (!readWholeFile(argv[2], text)) {
            std::cerr << "qvsavefile: cannot read " << argv[2] << "\n";
            return 1;
        }
        if (!writeFileReplacing(argv[3], scrambleSaveText(saveFileText(text)), error)) {
            std::cerr << "qvsavefile: " << error << "\n";
            return 1;
        }
        return 0;
    }
    std::cerr << usageText;
    return 2;
}
