#pragma once
#include <map>
#include <string>

#include "Platform/Files/ConfinedNames.h"

namespace qv::resource {

// Whether an index's zip location is mounted when the game makes its groups
// on loading (`createGroupOnLoading`): a "Zip" named General.zip, orphans.zip,
// General.sdat, orphans.sdat, General.qvx or orphans.qvx, an "Arc" named
// General.arc, orphans1.arc or orphans2.arc. Any other zip is a package's
// own, which the package mounts when it links. fileName is the location's
// file name without folders.
bool mountedWhenGroupsAreMadeOnLoading(const std::string& kind, const std::string& fileName);

// The zip a package links in a packed game whose groups are made on
// loading, "./<identifier><extension>" as the confinement rule spells it
// ("./a/../L.zip" is "L.zip"): Package::link reads it, the archive tool
// writes it.
qv::platform::ConfinedName packageZip(const std::string& identifier, const std::string& extension);

// The resource groups that hold the game's files apart from the packages'
// own: a package may not be named as one. OGRE's default group is the
// package's identifier while it links or unlinks, and a packed game whose
// groups are made on loading empties and destroys the group of that name to
// mount the package's zip: a package "General" took the packed game's every
// file with it, one named as OGRE's own groups ended the game. The groups are
// OGRE's own ("General", "OgreInternal", "OgreAutodetect"), that of an
// index's folder locations (named by the index path as it is read) and that
// of a zip the game mounts whatever the mode (General.zip, orphans.zip...).
// The group of another zip location is a package's own, which a package of
// its name shares. Nor may a package be named by a spelling the names of the
// game's data may not have (Platform/Files/ConfinedNames.h): a path that
// leads out of the game's folder ("../outside", where its zip would lie), an
// absolute path, a drive or a URL scheme ("C:x", "http://x"), which a packed
// game's zips do not hold its description under. Any other name is taken,
// "Level:1" as well. The index reader and the archive tool refuse alike, by
// the names of the whole index tree.
class PackageGroupNames {
public:
    PackageGroupNames();

    // A location of the index at indexPath: its element name ("Zip", "Arc",
    // any other a folder) and its path as the index writes it.
    void addLocation(const std::string& element, const std::string& path, const std::string& indexPath);

    // Empty when a package may have the identifier; otherwise "line N: the
    // package "ID" is named as the resource group ..." for the index's entry
    // at that line (the caller says what becomes of it).
    std::string refusal(const std::string& identifier, int line) const;

private:
    // Each group by name, with what it holds as the refusal says it.
    std::map<std::string, std::string> held;
};

}  // namespace qv::resource
