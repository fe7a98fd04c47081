#pragma once
// OGRE parses a group's scripts when the group starts: it announces each
// script, then opens it from the archive whose folder reading listed it, and
// an exception out of that open ends the group's start, and so the game's.
// A script refused at that open (replaced since its folder was read by a
// symbolic link out of the game, a pipe, or removed) would so end the game,
// where the same file refused at the reading is passed over. The archives
// ask here first: the script OGRE announced on this thread is said as
// refused and read as empty, and the group starts without it; any other
// refused open throws as before.

#include <OGRE/OgreDataStream.h>

#include <string>

namespace qv::ogre {

using RefusedScriptReport = void (*)(const std::string& file, const std::string& message);

// Listens to OGRE's announcements of the scripts it parses (on the resource
// group manager of the moment, as listenToResourceGroups does) and says a
// refused one through report.
void installRefusedScripts(RefusedScriptReport report);

// Whether an archive's open of filename is the one OGRE's parse of the
// script it announced on this thread makes: the first open of that name
// after the announcement, whatever its outcome; it takes the announcement,
// so a later open of the name in that parse (an import) is any other open.
// Each archive asks at the start of every open.
bool takeAnnouncedScript(const std::string& filename);

// For an open takeAnnouncedScript took: an empty stream named file, reason
// said of file; null when no report is installed (the archive then throws
// as it does for any other refused open).
Ogre::DataStreamPtr refusedScriptReadEmpty(const std::string& file, const std::string& reason);

}  // namespace qv::ogre
