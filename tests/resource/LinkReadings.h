#pragma once

namespace qvtest {

// The links this process has read (readlink, and realpath, which reads one
// at each name of the path it resolves: counted by those names), from its
// start.
long linkReadings();

}  // namespace qvtest
