// The real paths of Platform/Files, with and without a memory of the
// folders found, against the C library's realpath and std::filesystem's
// weakly_canonical on a tree of folders, files and links of every kind, and
// again after remembered folders are replaced.
#include "Platform/Files/RealPaths.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string libraryRealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// A game folder with plain folders and files, links inside it, out of it,
// dangling and in a loop, and the names to resolve, relative to the scratch
// folder (the working folder while they are resolved) and absolute.
std::vector<std::string> makeTree(const std::string& root) {
    fs::create_directories(root + "/game/data/deep/er");
    fs::create_directories(root + "/outside/sub");
    std::ofstream(root + "/game/data/file.txt") << "file";
    std::ofstream(root + "/outside/secret.txt") << "secret";
    fs::create_directory_symlink("data/deep", root + "/game/alias");
    fs::create_directory_symlink("../outside", root + "/game/out");
    fs::create_directory_symlink("nowhere", root + "/game/dangling");
    fs::create_symlink("loop", root + "/game/loop");
    fs::create_symlink("data/file.txt", root + "/game/filelink");
    const std::vector<std::string> names = {
        "game", "game/", "game/data", "game/data/file.txt", "game/data/deep/er", "game/./data//deep/",
        "game/data/../data/deep", "game/data/deep/../../data", "game/..", "..", ".", "./game",
        "game/alias", "game/alias/er", "game/alias/..", "game/alias/../file.txt", "game/out", "game/out/secret.txt",
        "game/out/../game/data", "game/dangling", "game/dangling/x", "game/loop", "game/loop/x", "game/filelink",
        "game/filelink/x", "game/missing", "game/missing/deeper/x.txt", "game/missing/..", "game/missing/../data",
        "missing", "missing/x", "./missing", "../missing", "game/data/file.txt/", "game/data/file.txt/x",
        "game/data/file.txt/..", "game/data/file.txt/.", "game/out/missing", "game/alias/missing/..",
        std::string(PATH_MAX + 10, 'x'), "game/" + std::string(300, 'n'), "game/data/" + std::string(5000, '/'),
    };
    std::vector<std::string> all = names;
    for (const std::string& name : names) all.push_back(root + "/" + name);
    return all;
}

TEST(RealPaths, ResolveAsTheLibraryDoesWithAndWithoutMemory) {
    const qvtest::ScratchDirectory scratch("qv-real-paths-");
    const std::string root = libraryRealPath(scratch.path());
    const std::vector<std::string> names = makeTree(root);
    const fs::path working = fs::current_path();
    fs::current_path(root);
    const auto check = [&](const char* when) {
        for (const std::string& name : names) {
            const std::string shown = std::string(when) + ": " + name.substr(0, 100);
            EXPECT_EQ(qv::platform::realPath(name), libraryRealPath(name)) << shown;
            std::error_code ours, theirs;
            const fs::path expected = fs::weakly_canonical(name, theirs);
            const fs::path got = qv::platform::weaklyRealPath(name, ours);
            EXPECT_EQ(got, expected) << shown;
            EXPECT_EQ(bool(ours), bool(theirs)) << shown;
        }
    };
    check("without memory");
    {
        const qv::platform::RealPathMemory memory;
        check("first with memory");
        check("again with memory");
        // Remembered folders replaced meanwhile, by another folder and by a
        // link out of the game: each path resolves to where it leads now.
        fs::rename(root + "/game/data/deep", root + "/game/deep-before");
        fs::create_directories(root + "/game/data/deep/er");
        check("a remembered folder replaced by another");
        std::ofstream(root + "/outside/file.txt") << "outside";
        fs::rename(root + "/game/data", root + "/game/data-before");
        fs::create_directory_symlink("../outside", root + "/game/data");
        check("a remembered folder replaced by a link out");
        fs::remove(root + "/game/data");
        fs::rename(root + "/game/data-before", root + "/game/data");
        check("the folder back");
        // A second memory adds nothing; the first stays the thread's.
        {
            const qv::platform::RealPathMemory inner;
            EXPECT_EQ(qv::platform::RealPathMemory::current(), &memory);
        }
        EXPECT_EQ(qv::platform::RealPathMemory::current(), &memory);
    }
    EXPECT_EQ(qv::platform::RealPathMemory::current(), nullptr);
    fs::current_path(working);
}

}  // namespace
