#pragma once

namespace qvtest {

// The folders this process has opened for reading their names (opendir,
// which std::filesystem's folder iterators use too, and fdopendir, by which
// the game's folder locations read the folders they opened), from its start.
long folderOpenings();

// The names this process has looked at on disk by their path (stat and
// lstat), from its start.
long nameLookups();

}  // namespace qvtest
