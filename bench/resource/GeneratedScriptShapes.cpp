/*
 * Generates material scripts of one repeated shape for the parse benchmarks. generatedScriptShapes
 * lists each shape's unit and what it imports. writeScriptShape numbers and repeats a unit until
 * the text reaches the size asked, then writes shape.material, and imported.inc when the shape
 * needs it. shapeSizesAsked picks the sizes from the command line or the repetition count, and
 * sizeText labels a size for printing.
 */
#include "bench/resource/GeneratedScriptShapes.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qvbench {

namespace {

// Plain concatenation; a count of zero or less gives the empty string.
std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// Truncates any earlier file; false when the file cannot be opened or the write fails, as the
// stream state shows.
bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

}  // namespace

// Every unit ends in a character the one-long-line case may drop; "#" in a unit becomes the unit's
// index when written.
std::vector<ScriptShape> generatedScriptShapes() {
    return {
        {"bare words", "a\n", ""},
        {"long tokens", "material m#" + std::string(4000, 'x') + "\n{\n}\n", ""},
        {"many small objects", "material m#\n{\n    technique\n    {\n        pass\n        {\n        }\n    }\n}\n", ""},
        // 200 deep, within what the checks let OGRE read.
        {"deep nesting", repeated("a\n{\n", 200) + repeated("}\n", 200), ""},
        {"one long line", "1 ", ""},
        {"a{} repeated", "a{}\n", ""},
        {"{} repeated", "{}", ""},
        {"a:b repeated", "a:b\n", ""},
        {"text commented out", "// a b c d e f g h i j k l m n o p\n", ""},
        {"imports", "import * from \"imported.inc\"\n", "material imported\n{\n}\n"},
        {"variables", "set $v# \"v#.png\"\n", ""},
        {"materials over a base", "material m# : base\n{\n    set $t m#.png\n}\n",
         "material base\n{\n    technique\n    {\n        pass\n        {\n            texture_unit\n            {\n"
         "                texture $t\n            }\n        }\n    }\n}\n"},
    };
}

std::string writeScriptShape(const ScriptShape& shape, std::size_t bytes, const std::string& folder) {
    ::mkdir(folder.c_str(), 0755);
    std::string text;
    // One long line is one property of a pass, its values on one line.
    const bool oneLine = shape.name == "one long line";
    if (oneLine) text = "material m\n{\n    technique\n    {\n        pass\n        {\n            ambient";
    // Appends whole units until the text reaches `bytes`, so the script overshoots by at most one
    // unit, plus the closing braces or import line. Each unit is non-empty, so the loop ends.
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        std::string unit = shape.unit;
        // Replaces every "#", e.g. unit "set $v# \"v#.png\"" at i = 3 gives "set $v3 \"v3.png\"".
        for (std::size_t at; (at = unit.find('#')) != std::string::npos;) unit.replace(at, 1, std::to_string(i));
        // For the long line, "1 " loses its trailing space and gains a leading one, so values join
        // as " 1 1 1" after "ambient".
        text += oneLine ? " " + unit.substr(0, unit.size() - 1) : unit;
    }
    if (oneLine) text += "\n        }\n    }\n}\n";
    // A base OGRE builds first: in a script of its own, imported.
    if (shape.name == "materials over a base") text = "import base from \"imported.inc\"\n" + text;
    if (!writeFile(folder + "/shape.material", text)) return "cannot write " + folder + "/shape.material";
    if (!shape.imported.empty()) {
        // Named so that OGRE parses it only where it is imported.
        if (!writeFile(folder + "/imported.inc", shape.imported)) return "cannot write " + folder + "/imported.inc";
    }
    return "";
}

std::vector<std::size_t> shapeSizesAsked(int argc, char** argv, int reps) {
    std::vector<std::size_t> sizes;
    // The flag counts only with a value after it, and repeated flags add to one list. Entries atol
    // reads as zero or less are dropped, so "--shape-sizes 64,x,256" gives 65536 and 262144 bytes.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--shape-sizes")) continue;
        std::istringstream list(argv[i + 1]);
        for (std::string kib; std::getline(list, kib, ',');)
            if (const long each = std::atol(kib.c_str()); each > 0) sizes.push_back(std::size_t(each) << 10);
    }
    if (!sizes.empty()) return sizes;
    if (reps == 1) return {std::size_t(64) << 10, std::size_t(256) << 10};
    return {std::size_t(256) << 10, std::size_t(1) << 20, std::size_t(4) << 20, std::size_t(8) << 20,
            std::size_t(16) << 20};
}

// 16777216 gives "16 MiB"; 1572864 (1.5 MiB) is no whole MiB, so it gives "1536 KiB"; 1000 gives
// "1000 B". Zero gives "0 KiB".
std::string sizeText(std::size_t bytes) {
    if (bytes >= (std::size_t(1) << 20) && bytes % (std::size_t(1) << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " B";
}

}  // namespace qvbench
