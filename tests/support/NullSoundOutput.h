#pragma once
// Sound in test programs goes to OpenAL Soft's null output, also when a test
// program is run by hand outside CTest. Call before the first sound device
// opens (OpenAL Soft reads its configuration then).

#include <cstdlib>

namespace qvtest {

inline void useNullSoundOutput() { setenv("ALSOFT_DRIVERS", "null", 1); }

}  // namespace qvtest
