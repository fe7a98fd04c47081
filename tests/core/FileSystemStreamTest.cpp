// Local files read by the engine itself (start script, localisation files):
// only regular files open; anything else says why instead of being read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Quivrance/Core/InputStream.h"

namespace fs = std::filesystem;
using qv::core::FileSystemStream;

namespace {

TEST(FileSystemStreamTest, OnlyRegularFilesOpenAndTheOthersSayWhy) {
    const fs::path dir = fs::temp_directory_path() / ("qv-fsstream-" + std::to_string(getpid()));
    fs::create_directories(dir / "folder.lua");
    std::ofstream(dir / "script.lua") << "x = 1";

    FileSystemStream file((dir / "script.lua").string());
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.failure(), "");
    EXPECT_EQ(file.readAll(), "x = 1");

    const struct {
        std::string path, failure;
    } refused[] = {
        {(dir / "folder.lua").string(), "Is a directory"},
        {(dir / "absent.lua").string(), "No such file or directory"},
        {"/dev/null", "Not a regular file"},
    };
    for (const auto& c : refused) {
        FileSystemStream stream(c.path);
        EXPECT_FALSE(stream.isOpen()) << c.path;
        EXPECT_EQ(stream.failure(), c.failure) << c.path;
        EXPECT_EQ(stream.readAll(), "") << c.path;
    }
    fs::remove_all(dir);
}

}  // namespace
