#pragma once
#include <string>

namespace qv::tools {

// The packed form of a plain (or scrambled) index tree, which reads the
// files its plain game reads: outFolder/General.zip, scrambled, holds every
// file of the index's folder locations (a recursive one's by their bare
// names, as the game finds them) and every entry's description under
// "<identifier>.<type name>" (the last entry of an identifier wins); the zip
// locations are copied at their place in the game's folder;
// outFolder/<index file name> is the scrambled index that names the zips and
// the same entries. The language variants of the first localisation file an
// index names (texts_UK.lua... for texts.lua) are copied beside it and named
// by it. The index tree is read by the game's rules (IndexLocations.h,
// IndexIncludes.h): what the game refuses or lacks (a path out of the game's
// folder, a location or an include that is not there) is refused, naming
// the index and the line; a list the game reads none of (it begins with a
// comment) is said, and not packed. Returns 0, or 1 after a message on the
// error stream.
int packIndex(const std::string& indexPath, const std::string& outFolder);

}  // namespace qv::tools
