// Files opened below a folder by the confinement rule, where each name leads
// when it is opened: links inside followed, links out refused, whatever was
// there before, and the folder itself looked at again at each open. Each
// way the folder is opened is tried: below the game's folder held open,
// by its own path, and by the walk that stands in where the kernel lacks
// the one call that opens a name below a folder.
#include "Platform/Files/ConfinedFiles.h"
#include "Platform/Files/HeldFolders.h"
#include "Platform/Files/OpenBeneath.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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

// How a folder is opened at each open.
enum class FolderOpening { BelowHeldGame, ByItsPath, Walked };

const char* openingName(FolderOpening opening) {
    switch (opening) {
    case FolderOpening::BelowHeldGame: return "below the game's folder held";
    case FolderOpening::ByItsPath: return "by its path";
    case FolderOpening::Walked: return "walked";
    }
    return "";
}

// The game's folder held, or the call withheld, for as long as it lives.
class OpeningSetUp {
public:
    OpeningSetUp(FolderOpening opening, const std::string& game) {
        if (opening == FolderOpening::BelowHeldGame) held = qv::platform::holdFolder(game);
        if (opening == FolderOpening::Walked) withheld.emplace();
    }

private:
    std::shared_ptr<const qv::platform::HeldFolder> held;
    std::optional<qv::platform::BeneathOpenWithheld> withheld;
};

constexpr FolderOpening everyOpening[] = {FolderOpening::BelowHeldGame, FolderOpening::ByItsPath,
                                          FolderOpening::Walked};

class ConfinedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = realPathOf(scratch.path());
        makeTree();
    }
    // The game and the folder outside it, made anew.
    void makeTree() const {
        for (const char* made : {"/game", "/game-before", "/outside", "/elsewhere"}) fs::remove_all(root + made);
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
// what opens, or why nothing does (and what is there, when it is no file).
TEST_F(ConfinedFiles, EachNameOpensWhereItLeadsOrNothing) {
    link("data", "alias");
    link(game() + "/data", "absoluteAlias");
    link("data/inside.txt", "filelink.txt");
    link(game() + "/data/inside.txt", "absolute.txt");
    link("../game/data", "backin");
    link("filelink.txt", "chain.txt");
    link("absolute.txt", "chainAbsolute.txt");
    link("../outside", "out");
    link(root + "/outside", "outAbsolute");
    link("../outside/secret.txt", "leaves.txt");
    link(root + "/outside/secret.txt", "leavesAbsolute.txt");
    link("nowhere.txt", "dangling.txt");
    link("../outside/none.txt", "danglingOut.txt");
    link("loop", "loop");
    link("data/deep/../inside.txt", "dotted.txt");
    fs::create_directories(game() + "/pièce à part");
    std::ofstream(game() + "/pièce à part/vue d'été.txt") << "inside";
    link(game() + "/pièce à part", "accents");
    ASSERT_EQ(::mkfifo((game() + "/pipe").c_str(), 0644), 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = game() + "/socket";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const struct {
        const char* name;
        Outcome outcome;
        const char* lies;  // below the game's folder, when opened
        mode_t kind;       // what is there, when it is no file
    } cases[] = {
        {"data/inside.txt", Outcome::Opened, "data/inside.txt", 0},
        {"data/deep/deeper.txt", Outcome::Opened, "data/deep/deeper.txt", 0},
        {"alias/inside.txt", Outcome::Opened, "data/inside.txt", 0},
        {"alias/deep/deeper.txt", Outcome::Opened, "data/deep/deeper.txt", 0},
        {"absoluteAlias/deep/deeper.txt", Outcome::Opened, "data/deep/deeper.txt", 0},
        {"filelink.txt", Outcome::Opened, "data/inside.txt", 0},
        {"absolute.txt", Outcome::Opened, "data/inside.txt", 0},
        {"backin/inside.txt", Outcome::Opened, "data/inside.txt", 0},
        {"chain.txt", Outcome::Opened, "data/inside.txt", 0},
        {"chainAbsolute.txt", Outcome::Opened, "data/inside.txt", 0},
        {"dotted.txt", Outcome::Opened, "data/inside.txt", 0},
        {"pièce à part/vue d'été.txt", Outcome::Opened, "pièce à part/vue d'été.txt", 0},
        {"accents/vue d'été.txt", Outcome::Opened, "pièce à part/vue d'été.txt", 0},
        {"out/secret.txt", Outcome::Outside, "", 0},
        {"out/deep/deeper.txt", Outcome::Outside, "", 0},
        {"outAbsolute/secret.txt", Outcome::Outside, "", 0},
        {"leaves.txt", Outcome::Outside, "", 0},
        {"leavesAbsolute.txt", Outcome::Outside, "", 0},
        {"danglingOut.txt", Outcome::Missing, "", 0},
        {"dangling.txt", Outcome::Missing, "", 0},
        {"loop", Outcome::Missing, "", 0},
        {"loop/x.txt", Outcome::Missing, "", 0},
        {"data/none.txt", Outcome::Missing, "", 0},
        {"data/inside.txt/x", Outcome::Missing, "", 0},
        {"data/../data/inside.txt", Outcome::Missing, "", 0},
        {"data", Outcome::NotAFile, "", S_IFDIR},
        {"alias", Outcome::NotAFile, "", S_IFDIR},
        {"pipe", Outcome::NotAFile, "", S_IFIFO},
        {"socket", Outcome::NotAFile, "", S_IFSOCK},
    };
    for (const FolderOpening opening : everyOpening) {
        SCOPED_TRACE(openingName(opening));
        const OpeningSetUp setUp(opening, root);
        const qv::platform::ConfinedFolder folder(game());
        for (const auto& c : cases) {
            const qv::platform::ConfinedFile file = folder.open(c.name);
            EXPECT_EQ(file.outcome, c.outcome) << c.name;
            EXPECT_EQ(bool(file.descriptor), c.outcome == Outcome::Opened) << c.name;
            if (c.outcome == Outcome::NotAFile) {
                EXPECT_EQ(file.info.st_mode & S_IFMT, c.kind) << c.name;
            }
            if (c.outcome != Outcome::Opened) continue;
            EXPECT_EQ(file.realPath, game() + "/" + c.lies) << c.name;
            EXPECT_EQ(contentOf(file), c.lies == std::string("data/deep/deeper.txt") ? "deeper" : "inside")
                << c.name;
        }
    }
    ::close(listening);
}

// A folder held and read, then its names replaced: each open finds what is
// there now. A file or folder replaced by a link out is refused, one
// replaced by a link inside opens what it leads to; so for the folder itself:
// another folder in its place is read, a link in its place, or in the place
// of a folder above it, refuses every name (below the game's folder held,
// the game's folder renamed is still read where it was held).
TEST_F(ConfinedFiles, NamesAreJudgedWhereTheyLeadWhenTheyAreOpened) {
    for (const FolderOpening opening : everyOpening) {
        SCOPED_TRACE(openingName(opening));
        makeTree();
        const OpeningSetUp setUp(opening, game());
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
        // By a link, even to a folder of the game: its place holds no folder.
        fs::rename(game() + "/data", game() + "/data-synced");
        fs::create_directory_symlink("data-synced", game() + "/data");
        EXPECT_EQ(opened("inside.txt"), "(outside)");
        fs::remove(game() + "/data");
        // By a link out, then through a folder above it replaced by one.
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
        // The game's folder held is read where it was held: renamed, not left.
        EXPECT_EQ(opened("inside.txt"), opening == FolderOpening::BelowHeldGame ? "synced" : "(outside)");
        fs::remove(game());
    }
}

// Names swapped, over and over while they are opened, between a file of the
// game and a link out (absolute and relative), and a folder on a name's way
// swapped between a folder of the game and a link out: each open gives the
// game's file or nothing, never what lies outside, however the swaps fall.
TEST_F(ConfinedFiles, NamesSwappedForLinksOutWhileOpenedNeverReadOutside) {
    const std::string data = game() + "/data";
    std::ofstream(data + "/absolute.txt") << "inside";
    std::ofstream(data + "/relative.txt") << "inside";
    fs::create_directories(data + "/folder");
    std::ofstream(data + "/folder/deeper.txt") << "inside";
    fs::create_symlink(root + "/outside/secret.txt", data + "/absolute.swap");
    fs::create_symlink("../../outside/secret.txt", data + "/relative.swap");
    fs::create_directory_symlink("../../outside/deep", data + "/folder.swap");
    const std::vector<std::string> names = {"absolute.txt", "relative.txt", "folder/deeper.txt"};
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (long swaps = 0; !stop; ++swaps) {
            for (const char* name : {"absolute", "relative"})
                ::renameat2(AT_FDCWD, (data + "/" + name + ".txt").c_str(), AT_FDCWD,
                            (data + "/" + name + ".swap").c_str(), RENAME_EXCHANGE);
            ::renameat2(AT_FDCWD, (data + "/folder").c_str(), AT_FDCWD, (data + "/folder.swap").c_str(),
                        RENAME_EXCHANGE);
        }
    });
    for (const FolderOpening opening : everyOpening) {
        SCOPED_TRACE(openingName(opening));
        const OpeningSetUp setUp(opening, game());
        const qv::platform::ConfinedFolder folder(data);
        // Each name until it has been both read and refused, at least 2,000 times.
        std::map<std::string, std::map<std::string, int>> seen;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
            bool eachBoth = true;
            for (const std::string& name : names) {
                const qv::platform::ConfinedFile file = folder.open(name);
                ++seen[name][file.outcome == Outcome::Opened ? contentOf(file) : "(refused)"];
                eachBoth = eachBoth && seen[name].count("inside") && seen[name].count("(refused)");
            }
            if (round >= 2000 && eachBoth) break;
        }
        for (const std::string& name : names) {
            EXPECT_EQ(seen[name]["secret"], 0) << name;
            EXPECT_GT(seen[name]["inside"], 0) << name << ": never read, so never raced";
            EXPECT_GT(seen[name]["(refused)"], 0) << name << ": never refused, so never raced";
        }
    }
    stop = true;
    swapper.join();
}

// A game of more folder locations than the process may hold files open (a
// thousand, where a process is commonly let hold 1024) opens the files of
// each: a folder is not held open from one open to the next.
TEST_F(ConfinedFiles, MoreFoldersThanTheProcessMayHoldOpenEachOpenTheirFiles) {
    constexpr int folderCount = 64;
    // Below the game's folder held, as the game's locations are: one
    // descriptor for them all.
    const auto game = qv::platform::holdFolder(this->game());
    std::vector<std::unique_ptr<qv::platform::ConfinedFolder>> folders;
    for (int i = 0; i < folderCount; ++i) {
        const std::string folder = this->game() + "/location" + std::to_string(i);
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
