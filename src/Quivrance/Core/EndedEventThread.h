#pragma once
#include <string>

namespace qv::core {

// A coroutine the engine resumes for events (frames, ticks, buttons, axis
// groups, collisions, a movie's calls) that fails is not resumed again: from
// then on its events pass in silence. Its error line says so, before Lua's
// message, which a long text could otherwise push past the line's end:
// "Script error in WHERE (the thread has ended: ...): MESSAGE".
inline std::string endedEventThread(const std::string& where) {
    return where + " (the thread has ended: the events it was registered for wake nothing now)";
}

}  // namespace qv::core
