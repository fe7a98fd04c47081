// Files opened below a folder by the confinement rule, where each name leads
// when it is opened: links inside followed, links out refused, whatever was
// there before, and the folder itself looked at again at each open.
#include "Platform/Files/ConfinedFiles.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Outcome = qv::platform::ConfinedFile::Outcome;

std::string realPathOf(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

std::string contentOf(const qv::platform::ConfinedFile& file) {
    std::string text(size_t(file.info.st_size), '\0');
    const ssize_t got = ::pread(file.descriptor.get(), text.data(), text.size(), 0);
    return got < 0 ? std::string() : text.substr(0, size_t(got));
}

class ConfinedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = realPathOf(scratch.path());
        fs::create_directories(game() + "/data/deep");
        fs::create_directories(root + "/outside/deep");
        std::ofstream(game() + "/data/inside.txt") << "inside";
        std::ofstream(game() + "/data/deep/deeper.txt") << "deeper";
        std::ofstream(root + "/outside/secret.txt") << "secret";
        std::ofstream(root + "/outside/deep/deeper.txt") << "secret";
    }
    std::string game() const { return root + "/game"; }
    void link(const std::string& target, const std::string& name) const {
        fs::create_symlink(target, game() + "/" + name);
    }

    const qvtest::ScratchDirectory scratch{"qv-confined-files-"};
    std::string root;
};

// Every kind of name, each opened as the rule places it: the real path of
// what opens, or why nothing does.
TEST_F(ConfinedFiles, EachNameOpensWhereItLeadsOrNothing) {
    link("data", "alias");
    link("data/inside.txt", "filelink.txt");
    link(game() + "/data/inside.txt", "absolute.txt");
    link("../game/data", "backin");
    link("filelink.txt", "chain.txt");
    link("../outside", "out");
    link("../outside/secret.txt", "leaves.txt");
    link(root + "/outside/secret.txt", "leavesAbsolute.txt");
    link("nowhere.txt", "dangling.txt");
    link("../outside/none.txt", "danglingOut.txt");
    link("loop", "loop");
    link("data/deep/../inside.txt", "dotted.txt");
    ASSERT_EQ(::mkfifo((game() + "/pipe").c_str(), 0644), 0);
    const struct {
        const char* name;
        Outcome outcome;
        const char* lies;  // below the game's folder, when opened
    } cases[] = {
        {"data/inside.txt", Outcome::Opened, "data/inside.txt"},
        {"data/deep/deeper.txt", Outcome::Opened, "data/deep/deeper.txt"},
        {"alias/inside.txt", Outcome::Opened, "data/inside.txt"},
        {"alias/deep/deeper.txt", Outcome::Opened, "data/deep/deeper.txt"},
        {"filelink.txt", Outcome::Opened, "data/inside.txt"},
        {"absolute.txt", Outcome::Opened, "data/inside.txt"},
        {"backin/inside.txt", Outcome::Opened, "data/inside.txt"},
        {"chain.txt", Outcome::Opened, "data/inside.txt"},
        {"dotted.txt", Outcome::Opened, "data/inside.txt"},
        {"out/secret.txt", Outcome::Outside, ""},
        {"out/deep/deeper.txt", Outcome::Outside, ""},
        {"leaves.txt", Outcome::Outside, ""},
        {"leavesAbsolute.txt", Outcome::Outside, ""},
        {"danglingOut.txt", Outcome::Missing, ""},
        {"dangling.txt", Outcome::Missing, ""},
        {"loop", Outcome::Missing, ""},
        {"loop/x.txt", Outcome::Missing, ""},
        {"data/none.txt", Outcome::Missing, ""},
        {"data/inside.txt/x", Outcome::Missing, ""},
        {"data/../data/inside.txt", Outcome::Missing, ""},
        {"data", Outcome::NotAFile, ""},
        {"pipe", Outcome::NotAFile, ""},
    };
    const qv::platform::ConfinedFolder folder(game());
    for (const auto& c : cases) {
        const qv::platform::ConfinedFile file = folder.open(c.name);
        EXPECT_EQ(file.outcome, c.outcome) << c.name;
        EXPECT_EQ(bool(file.descriptor), c.outcome == Outcome::Opened) << c.name;
        if (c.outcome != Outcome::Opened) continue;
        EXPECT_EQ(file.realPath, game() + "/" + c.lies) << c.name;
        EXPECT_EQ(contentOf(file), c.lies == std::string("data/inside.txt") ? "inside" : "deeper") << c.name;
    }
}

// A folder held and read, then its names replaced: each open finds what is
// there now. A file or folder replaced by a link out is refused, one
// replaced by a link inside opens what it leads to; so for the folder itself:
// another folder in its place is read, a link in its place, or in the place
// of a folder above it, refuses every name.
TEST_F(ConfinedFiles, NamesAreJudgedWhereTheyLeadWhenTheyAreOpened) {
    const qv::platform::ConfinedFolder folder(game() + "/data");
    const auto opened = [&](const std::string& name) {
        const qv::platform::ConfinedFile file = folder.open(name);
        return file.outcome == Outcome::Opened ? contentOf(file) : file.outcome == Outcome::Outside ? "(outside)"
                                                                                                     : "(none)";
    };
    EXPECT_EQ(opened("inside.txt"), "inside");
    EXPECT_EQ(opened("deep/deeper.txt"), "deeper");

    fs::rename(game() + "/data/inside.txt", game() + "/inside-before.txt");
    fs::create_symlink(root + "/outside/secret.txt", game() + "/data/inside.txt");
    fs::rename(game() + "/data/deep", game() + "/deep-before");
    fs::create_directory_symlink("../../outside/deep", game() + "/data/deep");
    EXPECT_EQ(opened("inside.txt"), "(outside)");
    EXPECT_EQ(opened("deep/deeper.txt"), "(outside)");

    fs::remove(game() + "/data/inside.txt");
    fs::create_symlink("deep/deeper.txt", game() + "/data/inside.txt");
    fs::remove(game() + "/data/deep");
    fs::rename(game() + "/deep-before", game() + "/data/deep");
    EXPECT_EQ(opened("inside.txt"), "deeper");
    fs::remove(game() + "/data/inside.txt");
    EXPECT_EQ(opened("inside.txt"), "(none)");

    // The folder replaced by another, as a sync writes it.
    fs::rename(game() + "/data", game() + "/data-before");
    fs::create_directories(game() + "/data");
    std::ofstream(game() + "/data/inside.txt") << "synced";
    EXPECT_EQ(opened("inside.txt"), "synced");
    // By a link out, then through a folder above it replaced by one.
    fs::rename(game() + "/data", game() + "/data-synced");
    fs::create_directory_symlink(root + "/outside", game() + "/data");
    std::ofstream(root + "/outside/inside.txt") << "secret";
    EXPECT_EQ(opened("inside.txt"), "(outside)");
    fs::remove(game() + "/data");
    fs::rename(game() + "/data-synced", game() + "/data");
    EXPECT_EQ(opened("inside.txt"), "synced");
    fs::create_directories(root + "/elsewhere/data");
    std::ofstream(root + "/elsewhere/data/inside.txt") << "secret";
    fs::rename(game(), root + "/game-before");
    fs::create_directory_symlink("elsewhere", game());
    EXPECT_EQ(opened("inside.txt"), "(outside)");
}

// A game of more folder locations than the process may hold files open (a
// thousand, where a process is commonly let hold 1024) opens the files of
// each: a folder is not held open from one open to the next.
TEST_F(ConfinedFiles, MoreFoldersThanTheProcessMayHoldOpenEachOpenTheirFiles) {
    constexpr int folderCount = 64;
    std::vector<std::unique_ptr<qv::platform::ConfinedFolder>> folders;
    for (int i = 0; i < folderCount; ++i) {
        const std::string folder = game() + "/location" + std::to_string(i);
        fs::create_directories(folder);
        std::ofstream(folder + "/file.txt") << "file " << i;
        folders.push_back(std::make_unique<qv::platform::ConfinedFolder>(folder));
    }
    int openNow = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) openNow += entry.is_symlink() ? 1 : 0;
    struct rlimit before;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // Room for what is open and a few more: far fewer than the folders.
    struct rlimit bound = before;
    bound.rlim_cur = rlim_t(openNow + 16);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &bound), 0);
    std::vector<std::string> read;
    for (const auto& folder : folders) {
        const qv::platform::ConfinedFile file = folder->open("file.txt");
        read.push_back(file.outcome == Outcome::Opened ? contentOf(file) : "(not opened)");
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    for (int i = 0; i < folderCount; ++i) EXPECT_EQ(read[size_t(i)], "file " + std::to_string(i));
}

}  // namespace
