#pragma once
// The work the checks of OGRE scripts do before OGRE compiles a script:
// bytes read by OGRE's lexer rules, tokens outlined, nodes and variables
// reckoned, imports followed. It grows in step with the scripts the checks
// read; a test or the fuzz target holds it to that (a bound on work is
// counted, never timed).

#include <cstddef>

namespace qv::loader {

void countScriptCheckWork(std::size_t steps);

// The steps counted on this thread since it began.
std::size_t scriptCheckWork();

}  // namespace qv::loader
