#pragma once
#include "Quivrance/Core/DebuggerTransport.h"

// Process-wide debugger state shared by the entry points and the debugger.
namespace ldb {

// The transport the active debugger talks through, or null.
UserCommunicationInterface_impl* heldTransport();
// Calls the installed timer pause function, if any.
void pauseGameTimer(bool paused);

}  // namespace ldb
