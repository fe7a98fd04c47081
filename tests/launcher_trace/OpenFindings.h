#pragma once
// What a traced run of the probe game opened, per kind of file: the opens of
// the game's own files, counted by name, and every open whose descriptor led
// into the outside folder.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "launcher_trace/GameFileKinds.h"
#include "launcher_trace/ProbeGame.h"
#include "launcher_trace/TraceLog.h"

namespace launchertrace {

struct OpenFindings {
    struct OfKind {
        std::size_t read = 0;                        // opens of the game's files, O_PATH ones left out
        std::map<std::string, std::size_t> perFile;  // the same, by the game's name
        std::vector<std::string> outside;            // strace's lines of the opens that led outside
        std::map<std::string, std::size_t> outsideFiles;  // the same, by their path in the outside folder
    };
    std::map<Kind, OfKind> kinds;

    // The most opens of one zip location: more than one when a zip was
    // closed to make room and opened again.
    std::size_t mostOpensOfOneZip() const;
};

// A file the swaps left under its alternate name counts as the name. An
// open outside counts whatever its flags: an O_PATH one reads nothing, but
// it is a lookup that went out.
OpenFindings findingsOf(const std::vector<TracedOpen>& opens, const ProbeGame& game);

}  // namespace launchertrace
