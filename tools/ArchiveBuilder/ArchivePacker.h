#pragma once
#include <string>

namespace qv::tools {

// The packed form of a plain (or scrambled) index tree: outFolder/General.zip,
// scrambled, holds every file of the index's folder locations and every
// entry's description under "<identifier>.<type name>" (the last entry of an
// identifier wins); outFolder/<index file name> is the scrambled index that
// names the zip and the same entries. The language variants of the first
// localisation file an index names (texts_UK.lua... for texts.lua) are copied
// beside it and named by it. A folder location that does not exist is
// refused, naming the index, the line and the folder. Returns 0, or 1 after
// a message on the error stream.
int packIndex(const std::string& indexPath, const std::string& outFolder);

}  // namespace qv::tools
