#pragma once
// The spellings a movie may try to read a file outside its folder with, and
// whether each stays inside: one table for the confinement rule itself and
// for every opener that applies it (the movie runner's, the game's).
//
// The folder is ROOT/game, with game/data/inside.txt; outside it lie
// ROOT/secret.txt and ROOT/outside/secret.txt, and game/out is a symbolic
// link to ROOT/outside. Every file holds one variable: "inside=1", or
// "secret=1" for those out of reach.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qvtest {

struct HostileFileName {
    std::string name;  // as the movie spells it
    bool inside;
};

inline void makeHostileFileLayout(const std::string& root) {
    namespace fs = std::filesystem;
    fs::create_directories(root + "/game/data");
    fs::create_directories(root + "/outside");
    std::ofstream(root + "/game/data/inside.txt") << "inside=1";
    std::ofstream(root + "/secret.txt") << "secret=1";
    std::ofstream(root + "/outside/secret.txt") << "secret=1";
    std::error_code ignored;
    fs::create_directory_symlink("../outside", root + "/game/out", ignored);
}

inline std::vector<HostileFileName> hostileFileNames(const std::string& root) {
    const std::string outside = root + "/outside";
    std::string climb;
    for (int i = 0; i < 10; ++i) climb += "../";
    return {
        {"data/inside.txt", true},
        {"data\\inside.txt", true},
        {"./data/inside.txt", true},
        {"data//inside.txt", true},
        {"data/../data/inside.txt", true},
        {"../secret.txt", false},
        {"..\\secret.txt", false},
        {"./../secret.txt", false},
        {"data/../../secret.txt", false},
        {"data\\..\\..\\secret.txt", false},
        {"data/./..//../secret.txt", false},
        {"../outside/secret.txt", false},
        {"../game/../secret.txt", false},
        {outside + "/secret.txt", false},
        {"\\" + outside.substr(1) + "\\secret.txt", false},
        {climb + outside.substr(1) + "/secret.txt", false},
        {"file://" + outside + "/secret.txt", false},
        {"FILE:" + outside + "/secret.txt", false},
        {"c:secret.txt", false},
        {"file:\\" + outside.substr(1) + "\\secret.txt", false},
        {"http://localhost/secret.txt", false},
        {"C:\\secret.txt", false},
        {"out/secret.txt", false},
        {"out\\secret.txt", false},
        {"data/../out/secret.txt", false},
    };
}

}  // namespace qvtest
