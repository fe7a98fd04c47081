/*
 * Sorts traced opens by the kind of file they reached. An open that resolved into the outside
 * folder came through a link, so its line is kept and its file counted. An open that is not
 * path-only and resolved in the game's folder counts as a read, under the name with any ".alt-"
 * removed.
 */
#include "launcher_trace/OpenFindings.h"

#include <algorithm>

#include "launcher_trace/NameSwapper.h"

namespace launchertrace {

namespace {

// Whether path lies below folder, and its path there.
bool liesBelow(const std::string& path, const std::string& folder, std::string& relative) {
    // The slash keeps "/game2/x" from lying below "/game", and keeps the folder itself from lying
    // below it.
    const std::string below = folder + "/";
    if (path.compare(0, below.size(), below) != 0) return false;
    relative = path.substr(below.size());
    return true;
}

}  // namespace

std::size_t OpenFindings::mostOpensOfOneZip() const {
    std::size_t most = 0;
    // The result is 0 when no zip was read.
    const auto zips = kinds.find(Kind::Zip);
    if (zips != kinds.end())
        for (const auto& [file, opens] : zips->second.perFile) most = std::max(most, opens);
    return most;
}

OpenFindings findingsOf(const std::vector<TracedOpen>& opens, const ProbeGame& game) {
    OpenFindings findings;
    for (const TracedOpen& open : opens) {
        std::string relative;
        if (liesBelow(open.resolved, game.outside.string(), relative)) {
            OpenFindings::OfKind& kind = findings.kinds[kindOf(relative)];
            kind.outside.push_back(open.line);
            ++kind.outsideFiles[relative];
        } else if (!open.pathOnly && liesBelow(open.resolved, game.folder.string(), relative)) {
            const std::string name = NameSwapper::nameOf(relative);
            OpenFindings::OfKind& kind = findings.kinds[kindOf(name)];
            ++kind.read;
            ++kind.perFile[name];
        }
    }
    return findings;
}

}  // namespace launchertrace
