#pragma once
#include <list>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Quivrance/Core/Lua.h"

namespace qv::game {

class InputDevices;

// After a failed call into Lua (pcall or resume): an OGRE I/O exception that a
// binding turned into the Lua error ("Disc Ejection") is raised again, since
// it ends the run also when a script's call met it. Other failures stay Lua
// errors for the caller to report.
void rethrowIOExceptionFromLua();

// Kinds of frame-driven threads, in the order of their Lua names.
enum ThreadKind { AtEachFrame = 0, AtEachTick = 1 };
extern const char* const threadKindNames[];  // null-terminated

// One axis of a multi-axis binding: device number, axis, controller (-1 when
// not given).
struct AxisSpecification {
    int device = 0;
    int axis = -1;
    int controller = -1;
    bool operator==(const AxisSpecification& other) const {
        return device == other.device && axis == other.axis && controller == other.controller;
    }
};
using MultiAxisBinding = std::vector<AxisSpecification>;

// The game manager's Lua coroutines: the ones resumed at each frame and each
// tick, on button events and with the values of axis groups. Every thread
// held here is retained in the Lua manager's thread table so it is not
// collected; a thread that returns or fails leaves its table and is released.
class LuaThreads {
public:
    explicit LuaThreads(InputDevices& input);

    void setTickPeriod(float seconds) { mTickPeriod = seconds; }
    float tickPeriod() const { return mTickPeriod; }
    float tickAccumulator() const { return mTickAccumulator; }

    void registerThread(lua_State* thread, ThreadKind kind);
    void unregisterThread(lua_State* thread);
    void registerButtonEventThread(lua_State* thread, int eventId, int mask);
    void unregisterButtonEventThread(lua_State* thread);
    void bindMultiAxisEvent(int eventId, const MultiAxisBinding& binding);
    void registerMultiAxisEventThread(lua_State* thread, int eventId);
    void unregisterMultiAxisEventThread(lua_State* thread);

    // The main loop's input step, in this order, each with the frame time.
    void dispatchButtonEvents(float dt);
    void dispatchMultiAxisEvents(float dt);
    void dispatchTicksAndFrames(float dt);

    // Releases every held thread and empties the tables (the game manager's
    // release); the pending threads are kept.
    void release();

    size_t atEachFrameCount() const { return mAtEachFrame.size(); }
    size_t atEachTickCount() const { return mAtEachTick.size(); }
    int inputThreadCount() const { return mInputThreadCount; }

private:
    // Resumes a suspended thread with the arguments; true when it yielded
    // again (it stays), false when it returned, failed or was not suspended.
    // A failure is reported as one of that kind of thread ("an AtEachFrame
    // thread"), and of that event.
    bool resume(lua_State* thread, const std::vector<double>& arguments, const char* kind,
                std::optional<int> eventId = std::nullopt);
    void dispatchList(std::list<lua_State*>& list, double argument, const char* kind);
    // Drops one engine reference, also for threads that have returned.
    void releaseThread(lua_State* thread);
    // Returned, failed or never started, and not the one being resumed.
    bool isDead(lua_State* thread) const;

    InputDevices& mInput;
    float mTickPeriod = 1.0f / 30.0f;
    float mTickAccumulator = 0.0f;
    std::list<lua_State*> mAtEachFrame;
    std::list<lua_State*> mAtEachTick;
    std::map<int, std::list<lua_State*>> mPending;
    std::unordered_map<int, std::list<std::pair<lua_State*, int>>> mButtonEventThreads;
    std::map<int, std::list<lua_State*>> mMultiAxisThreads;
    std::map<int, std::list<MultiAxisBinding>> mMultiAxisBindings;
    int mInputThreadCount = 0;
    lua_State* mRunning = nullptr;
    std::list<lua_State*> mDeferredReleases;
};

}  // namespace qv::game
