#pragma once
#include <string>

namespace qv::tools {

// The packed form of a plain (or scrambled) index tree, which reads the
// files its plain game reads: scrambled zips beside the packed index hold
// every entry's description under "<identifier>.<type name>" (the last entry
// of an identifier wins) and every file of the index's folder locations
// under its path in the location, as the game finds them by that path and
// by its bare name (the zips are recursive locations, which OGRE indexes
// both ways). A script the game reaches by several names (a symbolic link
// to it) is packed under its first name, its other names entries holding
// the same bytes again that the game parses once (ScriptsParsedOnce.h). The game's zip reader finds an
// entry by its file name alone, so a zip holds each name once: the first
// file of a name, in the order the game searches the locations (a recursive
// one's top first, then the smallest path), goes into outFolder/General.zip,
// one of that name found again (in another subfolder or location, whose
// scripts the game parses too) into General2/General.zip, and so on. The
// zip locations are copied at their place in the game's folder;
// outFolder/<index file name> is the scrambled index that names the zips
// and the same entries; each package has <identifier>.zip beside it, which
// a packed game whose groups are made on loading adds when it links the
// package. Every language's file of each index's localisation
// file (texts_UK.lua... for texts.lua) is copied, loaded in the game's
// order: the last beside the packed index, which names it, each one before
// it beside an index of its own that the packed index includes. The index
// tree is read by the game's rules (IndexLocations.h, IndexIncludes.h; an
// include that is not XML is an index kept in a zip, read with the game's
// zip reader): what the game refuses or lacks (a path out of the game's
// folder, a location, an include or a description that is not there, a
// damaged index), an identifier by which the packed game could not open its
// description ("../v", "C:v"), and what the packed game could not tell apart (two files
// whose names differ only in case, a package named as a resource group that
// holds the game's other files, PackageGroupNames.h) is refused, naming the
// index and the line; a list the game reads none of (it begins with a comment) is said,
// and not packed. The output folder is never packed, and may not be the
// game's own; nor may it hold a file the game reads: one the packing would
// write over (an index, a zip location, a description, a localisation
// file) or one a location reads there (the packed game would lack it),
// unless it is a file of an earlier packing that the new one replaces.
// Nothing is written then. Returns 0, or 1 after a message on the error
// stream.
int packIndex(const std::string& indexPath, const std::string& outFolder);

}  // namespace qv::tools
