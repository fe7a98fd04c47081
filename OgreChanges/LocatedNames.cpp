/*
 * Turns the spelling that confineName finds for a name into the reason a reader gives for refusing
 * it. The reason is empty for names OGRE can look up below a location.
 */
#include "OgreChanges/LocatedNames.h"

#include "Platform/Files/ConfinedNames.h"

namespace qv::ogre {

std::string unlocatableNameReason(std::string_view name) {
    switch (qv::platform::confineName(name).spelling) {
        case qv::platform::NameSpelling::Relative:
        case qv::platform::NameSpelling::Empty:
            return "";
        case qv::platform::NameSpelling::ClimbsOut:
            return "climbs above its location with \"..\": files are found by their path below a location of the "
                   "game's index, not from the folder of the file that names them; write that path (the bare name "
                   "when the file's folder is a location)";
        case qv::platform::NameSpelling::Absolute:
            // Said alike wherever it leads: a file of the game named so is
            // not found either.
            return "is a place on the disk: files are found by their path below a location of the game's index, "
                   "not by their place on the disk; write that path (the bare name when the file's folder is a "
                   "location)";
        // A scheme breaks out of the switch to the final reason. Any spelling not listed here ends
        // there too.
        case qv::platform::NameSpelling::Scheme:
            break;
    }
    return "lies outside the game's data";
}

}  // namespace qv::ogre
