#pragma once
// Swaps names of a game's folder, in a loop on a thread of its own, between
// the game's file (or folder) and a symbolic link to the same name in an
// outside folder, while the game runs. Each swap is one atomic exchange
// (renameat2's RENAME_EXCHANGE) of the name with a link made beside it under
// a dot name (".alt-" and the name: the game's folder readings list no dot
// name), so that the name is always there, a file or a link.
//
// A pass takes a step a name: the name gets its link in, and its file back
// its share of the pass's steps later (SwappedName::linkShare). Names of one
// round of the game are swapped while the game says it plays that round, so
// that a pass swaps only what the game may read: the fewer the names, the
// more often each is swapped.
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "launcher_trace/ProbeGame.h"

namespace launchertrace {

class NameSwapper {
public:
    // Makes the links beside the names; throws std::runtime_error when one
    // cannot be made.
    NameSwapper(const std::filesystem::path& game, const std::filesystem::path& outside,
                const std::vector<SwappedName>& names);
    // Stops, each name left its game's file.
    ~NameSwapper();
    NameSwapper(const NameSwapper&) = delete;
    NameSwapper& operator=(const NameSwapper&) = delete;

    // Swaps the names swapped from the launch on.
    void start();
    // From now on the names swapped once the game runs too.
    void swapRunningNamesToo() { runningToo = true; }
    // The round the game plays now, whose names are swapped from now on.
    void playRound(int round) { currentRound = round; }
    void stop();

    // Exchanges made so far.
    std::size_t exchanges() const { return made; }

    // The name a path of the game's folder stands for, a swapped name's
    // alternate (a file or folder swapped out) read as the name.
    static std::string nameOf(const std::string& path);

private:
    struct Swapped {
        int folder;                   // the descriptor of the name's folder
        std::string name, alternate;  // in that folder
        SwappedName what;
        bool linkIn = false;  // the link holds the name now
    };
    bool swap(Swapped& name, bool linkIn);
    void run();

    std::map<std::string, int> folders;  // descriptors by path, held while swapping
    std::vector<Swapped> swapped;
    std::thread thread;
    std::atomic<bool> running{false}, runningToo{false};
    std::atomic<int> currentRound{0};
    std::atomic<std::size_t> made{0};
};

}  // namespace launchertrace
