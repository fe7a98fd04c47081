#pragma once
// OGRE's log in test programs: silent, and every line kept for the tests
// that check what the engine reported.

#include <string>
#include <vector>

namespace qvtest {

// Makes OGRE's log manager when there is none, with a silent default log
// called logName, and keeps every line logged from then on (once per program;
// later calls only make sure the lines are kept).
void startOgreTestLog(const std::string& logName);

// The lines kept since the last call, oldest first.
std::vector<std::string> takeOgreLogLines();

}  // namespace qvtest
