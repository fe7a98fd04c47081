#pragma once
// The game the trace test runs, written into a scratch folder: the text
// files of tests/launcher_trace/game (start script, indexes, descriptions,
// scripts, main.lua, language files) and what the writers make: pictures of
// each format, the demo's skinned figure and box, sounds, videos (the
// intro's and the loading screen's among them, with its picture), movies,
// GLSL programs, six scrambled zips and the packages Pack1, Pack2...; beside
// an outside folder that holds a file of each kind under the same names,
// where the links the test swaps in lead. The game's video `playlist` is an
// HLS play list naming a video of the outside folder.
#include <filesystem>
#include <string>
#include <vector>

namespace launchertrace {

// The game's rounds, each of which reads pictures, zips' pictures (four of
// each zip) and a GLSL program of its own (its main.lua is given
// probeRounds).
constexpr int probeRounds = 8;
// The packages each round links for the first time (Pack1, Pack2...; its
// main.lua is given probePackagesPerRound).
constexpr int packagesPerRound = 20;

// A name the test swaps between the game's file (or folder) and a link to
// the same name in the outside folder.
struct SwappedName {
    enum class From {
        Launch,   // from the launch on: the start goes on without one refused
        Running,  // once the game's main runs: one refused at start-up is passed over (a script,
                  // a zip location), so the game would miss what it holds, or leaves a folder unread
    };
    std::string path;  // relative to the game's folder
    From from = From::Launch;
    // The link holds the name for this share of the time (1 in linkShare):
    // a half for files a read opens alone (a language file, a zip, a video,
    // a picture), a quarter for those a resource is read from in turn (its
    // description, then its mesh, then its skeleton), so that such a chain
    // is read whole now and then.
    unsigned linkShare = 4;
    // The round of the game that alone reads it (0: any), in which alone it
    // is swapped.
    int round = 0;
};

struct ProbeGame {
    std::filesystem::path folder;   // the game's: its start script and index
    std::filesystem::path outside;  // where the links lead, and the play list's video
    std::vector<SwappedName> swapped;
};

// Writes the plain game into `scratch`/game and its outside folder into
// `scratch`/outside. `fixture` is tests/launcher_trace/game. Throws
// std::runtime_error when a file cannot be written.
ProbeGame writePlainGame(const std::filesystem::path& fixture, const std::filesystem::path& scratch);

// Packs the plain game as ArchiveBuilder does into `scratch`/game (its start
// script, intro and loading media copied beside it) with its outside folder
// in `scratch`/outside. The names swapped are the packed game's files: its
// zips, its packages' zips, the language files, the videos and the loading
// screen's picture.
ProbeGame writePackedGame(const ProbeGame& plain, const std::filesystem::path& scratch);

}  // namespace launchertrace
