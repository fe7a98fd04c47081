/*
 * Keeps the engine's Lua coroutines in tables by kind and resumes them from the main loop. There
 * are lists for each frame and each tick, per-event lists of button threads each with a bit mask,
 * and per-event lists of multi-axis threads with their axis bindings. Registering a thread retains
 * it in the Lua manager; each dispatch goes through resume(), and a thread that does not yield
 * again is taken out of its table and released. Each dispatch walks a copy of its table and checks
 * the live table before every resume, since a resumed script may register or unregister threads
 * meanwhile. Afterwards it sets the Lua manager's current state back to the main state.
 */
#include "Quivrance/Game/LuaThreads.h"

#include <algorithm>

#include <OGRE/OgreException.h>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/EndedEventThread.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Game/GameServices.h"
#include "Quivrance/Game/InputDevices.h"

namespace qv::game {

// The entries follow ThreadKind's values, so threadKindNames[AtEachTick] is "AtEachTick"; the null
// ends the list for readers that walk it.
const char* const threadKindNames[] = {"AtEachFrame", "AtEachTick", nullptr};

namespace {

// The instance is dereferenced as is, so the Lua manager must exist before any method here runs.
core::LuaManager& luaManager() { return *core::Manager<core::LuaManager>::getInstance(); }

template <class List, class Value>
bool contains(const List& list, const Value& value) {
    // Compares with operator==, so two MultiAxisBinding values match only when every
    // AxisSpecification matches field by field, in the same order.
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

void rethrowIOExceptionFromLua() {
    // Taking the exception also clears it. Only an Ogre::IOException leaves this function; any
    // other recorded exception is dropped here, and with none recorded nothing happens.
    if (std::exception_ptr exception = core::takeLastBindingException()) {
        try {
            std::rethrow_exception(exception);
        } catch (const Ogre::IOException&) {
            throw;
        } catch (...) {
        }
    }
}

LuaThreads::LuaThreads(InputDevices& input) : mInput(input) {}

bool LuaThreads::isDead(lua_State* thread) const {
    // The thread being resumed is not at a yield either, so it is excluded by pointer; any other
    // thread whose status is not LUA_YIELD (returned, never started, or failed) counts as dead.
    return lua_status(thread) != LUA_YIELD && thread != mRunning;
}

void LuaThreads::releaseThread(lua_State* thread) {
    // Status 0 here means the thread is not suspended: it either returned
    // (dead, its reference can go) or is the one running right now (it
    // unregistered itself; its reference goes once its resume is over).
    if (lua_status(thread) == 0) {
        // A thread that returned gives its reference back here: the Lua
        // manager's own release leaves threads of status 0 alone (they might
        // be running), which would keep every finished coroutine held for
        // the rest of the game.
        if (thread == mRunning)
            mDeferredReleases.push_back(thread);
        else
            luaManager().dropThreadReference(thread);
        return;
    }
    // Only threads with LUA_YIELD or an error status reach the Lua manager's own release.
    luaManager().releaseThread(thread);
}

bool LuaThreads::resume(lua_State* thread, const std::vector<double>& arguments, const char* kind,
                        std::optional<int> eventId) {
    core::LuaManager& lua = luaManager();
    // The current state is switched before the status check, so even a skipped thread leaves it
    // set; every dispatch sets the main state back afterwards.
    lua.setCurrentState(thread);
    const int status = lua_status(thread);
    if (status != LUA_YIELD)
        return false;  // returned, never started, running, or died earlier
    // Values the thread yielded to the engine are ignored.
    lua_settop(thread, 0);
    // One slot more than the arguments; for example, a button event's three numbers need 4.
    if (!lua_checkstack(thread, static_cast<int>(arguments.size()) + 1))
        return false;  // cannot take the arguments: counts as finished
    for (double argument : arguments)
        lua_pushnumber(thread, argument);
    // Cleared so that rethrowIOExceptionFromLua sees only an exception raised during this resume.
    core::clearLastBindingException();
    // Saved and restored rather than cleared, so a nested resume leaves the outer running thread
    // recorded once it returns.
    lua_State* previous = mRunning;
    mRunning = thread;
    const int result = lua_resume(thread, static_cast<int>(arguments.size()));
    mRunning = previous;
    // Result 0 means the coroutine returned and is dropped silently; any other result that is not
    // a yield is an error, with its message on top of the thread's stack.
    bool keep = result == LUA_YIELD;
    if (result != 0 && result != LUA_YIELD) {
        // Named only now: most resumes succeed, and this runs every frame.
        std::string where = kind;
        // For example, kind "a button-event thread" with eventId 7 gives "a button-event thread of
        // event 7".
        if (eventId) where += " of event " + std::to_string(*eventId);
        core::reportScriptErrorOnTop(thread, core::endedEventThread(where));
        // Runs after the error has been reported, so an I/O failure is both reported and then
        // propagated out of the dispatch.
        rethrowIOExceptionFromLua();
    }
    // Releases deferred while this thread ran can happen now.
    for (auto it = mDeferredReleases.begin(); it != mDeferredReleases.end();) {
        if (*it == thread) {
            it = mDeferredReleases.erase(it);
            releaseThread(thread);
        } else {
            ++it;
        }
    }
    return keep;
}

void LuaThreads::registerThread(lua_State* thread, ThreadKind kind) {
    // The thread waits in mPending until the end of dispatchTicksAndFrames, so one registered
    // during a dispatch is not resumed in that pass. Each registration retains once, so
    // registering a thread twice holds two references.
    mPending[kind].push_back(thread);
    luaManager().retainThread(thread);
}

void LuaThreads::unregisterThread(lua_State* thread) {
    // Counts every entry removed across all the lists, duplicates included.
    size_t removed = 0;
    const auto removeFrom = [&](std::list<lua_State*>& list) {
        const size_t before = list.size();
        list.remove(thread);
        removed += before - list.size();
    };
    removeFrom(mAtEachTick);
    removeFrom(mAtEachFrame);
    for (auto& entry : mPending)
        removeFrom(entry.second);
    // A live thread gives back one reference; a dead one every reference
    // these lists held, so it does not stay in the thread table for good.
    const size_t releases = isDead(thread) && removed > 1 ? removed : 1;
    // For example, a returned thread listed both in mAtEachFrame and in a pending list gives
    // removed 2 and two releases. The same live thread gives one release, and a thread not listed
    // at all still gives one.
    for (size_t i = 0; i < releases; ++i)
        releaseThread(thread);
}

void LuaThreads::registerButtonEventThread(lua_State* thread, int eventId, int mask) {
    // Unlike the multi-axis tables, the same thread may be added again for the same event; each
    // entry has its own mask, reference and count.
    mButtonEventThreads[eventId].emplace_back(thread, mask);
    luaManager().retainThread(thread);
    ++mInputThreadCount;
}

void LuaThreads::unregisterButtonEventThread(lua_State* thread) {
    // Every entry of the thread under every event goes, each with one release and one decrement,
    // which balances the retains made by registerButtonEventThread.
    for (auto& entry : mButtonEventThreads) {
        auto& pairs = entry.second;
        for (auto it = pairs.begin(); it != pairs.end();) {
            if (it->first == thread) {
                it = pairs.erase(it);
                --mInputThreadCount;
                releaseThread(thread);
            } else {
                ++it;
            }
        }
    }
}

void LuaThreads::bindMultiAxisEvent(int eventId, const MultiAxisBinding& binding) {
    auto& bindings = mMultiAxisBindings[eventId];
    // A binding already present for the event is ignored; each distinct binding resumes the
    // event's threads with its own values in dispatchMultiAxisEvents.
    if (!contains(bindings, binding))
        bindings.push_back(binding);
}

void LuaThreads::registerMultiAxisEventThread(lua_State* thread, int eventId) {
    auto& threads = mMultiAxisThreads[eventId];
    // A thread is listed once per event: registering it again neither retains it nor counts it
    // again.
    if (contains(threads, thread))
        return;
    threads.push_back(thread);
    luaManager().retainThread(thread);
    ++mInputThreadCount;
}

void LuaThreads::unregisterMultiAxisEventThread(lua_State* thread) {
    for (auto& entry : mMultiAxisThreads) {
        auto it = std::find(entry.second.begin(), entry.second.end(), thread);
        // There is at most one entry per event, so the thread gets one release for each event it
        // was listed under.
        if (it != entry.second.end()) {
            entry.second.erase(it);
            --mInputThreadCount;
            releaseThread(thread);
        }
    }
}

void LuaThreads::dispatchButtonEvents(float dt) {
    // Each entry pairs an event id with that event's state bits for this frame.
    const auto events = mInput.eventTable();
    // The table as it stands now: a thread registered during the dispatch
    // waits for the next frame, whatever event it chose.
    const auto table = mButtonEventThreads;
    for (const auto& [eventId, state] : events) {
        const auto listed = table.find(eventId);
        if (listed == table.end())
            continue;
        for (const auto& pair : listed->second) {
            // For example, state 0b0110 with mask 0b0010 gives bits 2, and the thread is resumed
            // with (2, eventId, dt). A mask that shares no bit with the state skips the thread.
            const int bits = state & pair.second;
            if (bits == 0)
                continue;
            auto& current = mButtonEventThreads[eventId];
            // The live list is searched because an earlier resume in this pass may have
            // unregistered this thread; a thread no longer listed is not resumed.
            auto it = std::find(current.begin(), current.end(), pair);
            if (it == current.end())
                continue;
            if (resume(pair.first, {double(bits), double(eventId), double(dt)}, "a button-event thread", eventId))
                continue;
            // Searched again after the resume, because the thread may have unregistered itself
            // while it ran, and then its entry and reference are already gone.
            auto again = std::find(current.begin(), current.end(), pair);
            if (again != current.end()) {
                current.erase(again);
                --mInputThreadCount;
                releaseThread(pair.first);
            }
        }
    }
    luaManager().setCurrentState(luaManager().getMainState());
}

void LuaThreads::dispatchMultiAxisEvents(float dt) {
    GameServices& services = gameServices();
    const auto table = mMultiAxisThreads;
    for (const auto& entry : table) {
        const int eventId = entry.first;
        // Also a copy, so a binding added while a thread runs takes effect next frame. operator[]
        // creates an empty list for an event with no bindings, and then nothing is resumed for it.
        const auto bindings = mMultiAxisBindings[eventId];
        for (const MultiAxisBinding& binding : bindings) {
            std::vector<double> values;
            bool valid = false;
            // Each axis gives one value, in the binding's order. A keyboard axis always gives 0,
            // and a mouse axis gives 0 while no mouse is present.
            for (const AxisSpecification& spec : binding) {
                const auto device = static_cast<InputDevice>(spec.device);
                bool available = false;
                double value = 0.0;
                if (device == InputDevice::Keyboard) {
                    available = mInput.hasKeyboard();
                } else if (device == InputDevice::Wiimote) {
                    available = spec.controller >= 0 && spec.controller < services.wiiRemoteCount() &&
                                services.wiiRemoteConnected(spec.controller);
                    value = services.wiiAxis(spec.controller, spec.axis);
                } else if (device == InputDevice::Mouse) {
                    available = mInput.hasMouse();
                    if (available)
                        value = mInput.mouseAxis(spec.axis);
                }
                // The binding is delivered when at least one of its devices is available.
                valid = valid || available;
                // Passed through float, so the values carry only float precision.
                values.push_back(static_cast<float>(value));
            }
            if (!valid)
                continue;
            // For example, a mouse binding of two axes for event 3 resumes its threads with (x, y,
            // 3, dt).
            values.push_back(eventId);
            values.push_back(dt);
            for (lua_State* thread : entry.second) {
                auto& live = mMultiAxisThreads[eventId];
                if (!contains(live, thread))
                    continue;
                if (resume(thread, values, "a multi-axis thread", eventId))
                    continue;
                auto it = std::find(live.begin(), live.end(), thread);
                if (it != live.end()) {
                    live.erase(it);
                    --mInputThreadCount;
                    releaseThread(thread);
                }
            }
        }
    }
    luaManager().setCurrentState(luaManager().getMainState());
}

void LuaThreads::dispatchList(std::list<lua_State*>& list, double argument, const char* kind) {
    // The loop walks this copy and skips any thread that has meanwhile left the live list. A
    // thread that stops yielding goes through unregisterThread, which also removes it from the
    // other frame, tick and pending lists.
    const auto snapshot = list;
    for (lua_State* thread : snapshot) {
        if (!contains(list, thread))
            continue;
        if (!resume(thread, {argument}, kind))
            unregisterThread(thread);
    }
}

void LuaThreads::dispatchTicksAndFrames(float dt) {
    mTickAccumulator += dt;
    // Ticks fire from 95% of the period on. With the default 1/30 s period and frames of 1/60 s,
    // the first frame reaches 0.0167 below the 0.0317 limit and waits; the second reaches 0.0333
    // and ticks.
    if (mTickAccumulator > 0.95f * mTickPeriod) {
        // A tick gets the whole accumulated time as its argument, and the accumulator restarts at
        // 0 rather than keeping any remainder.
        dispatchList(mAtEachTick, mTickAccumulator, "an AtEachTick thread");
        mTickAccumulator = 0.0f;
    }
    dispatchList(mAtEachFrame, dt, "an AtEachFrame thread");
    auto& pendingFrame = mPending[AtEachFrame];
    // Pending threads are appended only after both lists have run, so a thread registered during
    // this call is first resumed next frame.
    mAtEachFrame.splice(mAtEachFrame.end(), pendingFrame);
    auto& pendingTick = mPending[AtEachTick];
    mAtEachTick.splice(mAtEachTick.end(), pendingTick);
    // Also drops any other key that registration or operator[] created.
    mPending.clear();
    luaManager().setCurrentState(luaManager().getMainState());
}

void LuaThreads::release() {
    for (lua_State* thread : mAtEachTick)
        releaseThread(thread);
    for (lua_State* thread : mAtEachFrame)
        releaseThread(thread);
    for (const auto& entry : mButtonEventThreads) {
        for (const auto& pair : entry.second) {
            releaseThread(pair.first);
            // One decrement per entry released, matching the increment made for each registration.
            --mInputThreadCount;
        }
    }
    for (const auto& entry : mMultiAxisThreads) {
        for (lua_State* thread : entry.second) {
            releaseThread(thread);
            --mInputThreadCount;
        }
    }
    mButtonEventThreads.clear();
    mAtEachTick.clear();
    mAtEachFrame.clear();
    // The keyboard and Wii bindings held by the input devices are cleared together with the thread
    // tables.
    mInput.clearKeyboardAndWiiBindings();
    mMultiAxisThreads.clear();
    mMultiAxisBindings.clear();
}

}  // namespace qv::game
