#pragma once

namespace qvtest {

// The folders this process has opened for reading their names (opendir,
// which std::filesystem's folder iterators use too), from its start.
long folderOpenings();

}  // namespace qvtest
