// <target>_replay [file or folder]...: an engine fuzz target's driver
// (engine_media, engine_textures) without libFuzzer and without sanitizers,
// each input run once in the order given (a folder's files by name), in one
// process. AddressSanitizer sees only the code built with it, the project's:
// a write past a buffer inside libOgreMain goes unseen there. This build runs under a checker of every
// instruction (valgrind's memcheck: tools/ci/lib/replay-under-valgrind.sh)
// and so shows what OGRE's own code does with each input.
//
// Each input's name goes to the error stream before it runs, so that a
// checker's report follows the name of the input that caused it. Every input
// given is run, whatever the time: what a replay covers is the list it is
// given (the caller bounds its time, and fails past it).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> replayInputs(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path given = argv[i];
        std::error_code error;
        if (!fs::is_directory(given, error)) {
            inputs.push_back(given);
            continue;
        }
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(given, error))
            if (entry.is_regular_file(error)) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        inputs.insert(inputs.end(), files.begin(), files.end());
    }
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 0 ? fs::path(argv[0]).filename().string() : "replay";
    const std::vector<fs::path> inputs = replayInputs(argc, argv);
    std::size_t replayed = 0, unreadable = 0;
    for (const fs::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read %s\n", program.c_str(), input.c_str());
            ++unreadable;
            continue;
        }
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::fprintf(stderr, "%s: %s\n", program.c_str(), input.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
    }
    std::fprintf(stderr, "%s: replayed %zu of %zu inputs\n", program.c_str(), replayed, inputs.size());
    return unreadable == 0 ? 0 : 1;
}
