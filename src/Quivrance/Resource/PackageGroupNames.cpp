/*
 * Builds the set of resource group names that a package identifier may not take, and turns a clash
 * into the index reader's message. The constructor seeds OGRE's own groups. addLocation then adds,
 * for each index location, either the index's folder group or the group of a zip the game always
 * mounts, keyed by the file name without its extension. refusal looks the identifier up in that
 * map first, and failing that asks the confinement rule how the identifier is spelled. packageZip
 * gives the path of the zip a package links in packed mode.
 */
#include "Quivrance/Resource/PackageGroupNames.h"

#include <OGRE/OgreResourceGroupManager.h>

#include <algorithm>
#include <iterator>

#include "Platform/Files/ConfinedNames.h"

namespace qv::resource {

namespace {
// Keeps what follows the last forward or back slash, so "data/General.zip" and "data\General.zip"
// both give "General.zip"; a path with no slash comes back whole.
std::string fileNameOfLocation(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

// Compares the exact file name, case included, with the fixed lists. A kind other than "Zip" or
// "Arc" (a folder) counts as mounted. Example: ("Zip", "L1.zip") gives false, so that zip is a
// package's own.
bool mountedWhenGroupsAreMadeOnLoading(const std::string& kind, const std::string& fileName) {
    static const char* const zips[] = {"General.zip", "orphans.zip", "General.sdat",
                                       "orphans.sdat", "General.qvx", "orphans.qvx"};
    static const char* const arcs[] = {"General.arc", "orphans1.arc", "orphans2.arc"};
    if (kind == "Zip") return std::find(std::begin(zips), std::end(zips), fileName) != std::end(zips);
    if (kind == "Arc") return std::find(std::begin(arcs), std::end(arcs), fileName) != std::end(arcs);
    return true;
}

// emplace never overwrites, so these texts stay if an index later adds a location whose group has
// one of these names.
PackageGroupNames::PackageGroupNames() {
    held.emplace(Ogre::RGN_DEFAULT, "OGRE's default group, which holds the game's files");
    held.emplace(Ogre::RGN_INTERNAL, "a group of OGRE's own");
    held.emplace(Ogre::RGN_AUTODETECT, "a group of OGRE's own");
}

void PackageGroupNames::addLocation(const std::string& element, const std::string& path,
                                    const std::string& indexPath) {
    // Every folder location of one index shares a single group named by the index path; only the
    // first text for that name is kept.
    if (element != "Zip" && element != "Arc") {
        held.emplace(indexPath, "the group of the folder locations of " + indexPath);
        return;
    }
    const std::string fileName = fileNameOfLocation(path);
    // A package's own zip is skipped: its group belongs to the package, and a package of that name
    // may share it.
    if (!mountedWhenGroupsAreMadeOnLoading(element, fileName)) return;
    // The group name drops the last extension: "orphans1.arc" gives "orphans1" and "General.zip"
    // gives "General"; a name with no dot stays whole.
    const size_t dot = fileName.rfind('.');
    held.emplace(dot == std::string::npos ? fileName : fileName.substr(0, dot),
                 "the group of the " + element + " location \"" + path + "\" of " + indexPath);
}

qv::platform::ConfinedName packageZip(const std::string& identifier, const std::string& extension) {
    return qv::platform::confineName("./" + identifier + extension);
}

std::string PackageGroupNames::refusal(const std::string& identifier, int line) const {
    const std::string where = "line " + std::to_string(line) + ": the package \"" + identifier + "\" is named ";
    // The group clash is checked first, so "General" gets the group message even though its
    // spelling would pass.
    const auto found = held.find(identifier);
    if (found != held.end())
        return where + "as the resource group \"" + identifier + "\" (" + found->second +
               "), which a packed game whose groups are made on loading empties when it links the package";
    // The identifier is a name of the game's data twice over in a packed
    // game: its description is "<identifier>.Package" in the zips, and with
    // groups made on loading its zip is "./<identifier>.zip". A name the
    // confinement rule refuses is neither.
    const qv::platform::ConfinedName confined = qv::platform::confineName(identifier);
    const std::string description =
        "a packed game could not open its description \"" + identifier + ".Package\" in its zips";
    // Relative and Empty spellings fall through to the empty result, which means the identifier is
    // accepted.
    switch (confined.spelling) {
    case qv::platform::NameSpelling::ClimbsOut:
        return where + "as a path that leads out of the game's folder, where a packed game whose groups are made on "
                       "loading would read its zip \"./" + identifier + ".zip\"";
    case qv::platform::NameSpelling::Absolute:
        return where + "as an absolute path, which no name of the game's data may be: " + description;
    case qv::platform::NameSpelling::Scheme:
        return where + "with a drive or URL scheme (\"" + identifier.substr(0, identifier.find(':') + 1) +
               "\"), which no name of the game's data may have: " + description;
    case qv::platform::NameSpelling::Relative:
    case qv::platform::NameSpelling::Empty:
        break;
    }
    return std::string();
}

}  // namespace qv::resource
