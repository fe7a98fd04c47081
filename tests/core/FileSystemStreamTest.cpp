// Local files read by the engine itself by the path it is given (the start
// script the command line names): only regular files open, a FIFO without
// waiting for a writer; anything else says why instead of being read.
#include <gtest/gtest.h>

#include <sys/stat.h>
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
    // A FIFO held the open until a writer came.
    ASSERT_EQ(::mkfifo((dir / "fifo.lua").c_str(), 0644), 0);
    // Sparse: a byte past a Lua script's bound costs no disk, and is not read.
    const std::uint64_t bound = qv::platform::kLuaScriptBytes;
    std::ofstream(dir / "vast.lua").close();
    fs::resize_file(dir / "vast.lua", bound + 1);

    FileSystemStream file((dir / "script.lua").string(), qv::platform::DataKind::LuaScript);
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.failure(), "");
    EXPECT_EQ(file.readAll(), "x = 1");

    const struct {
        std::string path, failure;
    } refused[] = {
        {(dir / "folder.lua").string(), "Is a directory"},
        {(dir / "absent.lua").string(), "No such file or directory"},
        {"/dev/null", "Not a regular file"},
        {(dir / "fifo.lua").string(), "Not a regular file"},
        {(dir / "vast.lua").string(), "it has " + std::to_string(bound + 1) + " bytes, more than the " +
                                          std::to_string(bound) + " a Lua script may have"},
    };
    for (const auto& c : refused) {
        FileSystemStream stream(c.path, qv::platform::DataKind::LuaScript);
        EXPECT_FALSE(stream.isOpen()) << c.path;
        EXPECT_EQ(stream.failure(), c.failure) << c.path;
        EXPECT_TRUE(stream.readAll().empty()) << c.path;
    }
    fs::remove_all(dir);
}

}  // namespace
