#pragma once
// A value made on a thread of its own while the start-up goes on, for an
// owner that will ask for it later on the main thread. Some of what the
// engine sets up costs tens of milliseconds of nothing but zeroed memory
// (the sound context's voices, the collision pools); made ahead, that work
// overlaps the loading of OGRE's render system instead of delaying the
// first frame.
//
// start begins the making unless a value is already being made or waiting;
// take waits for it and hands it over once (empty when nothing was started
// or it was taken already; what the making threw is thrown by take). A value nobody takes is given to the disposer
// when the holder goes (at exit, for the static holders of the engine).
// start, take and the destructor are called from one thread.

#include <functional>
#include <future>
#include <optional>
#include <system_error>
#include <utility>

namespace qv::core {

template <class T>
class MadeAhead {
public:
    explicit MadeAhead(std::function<void(T&)> dispose) : mDispose(std::move(dispose)) {}
    ~MadeAhead() {
        try {
            if (std::optional<T> left = take())
                mDispose(*left);
        } catch (...) {
            // A making that failed left nothing to dispose of.
        }
    }
    MadeAhead(const MadeAhead&) = delete;
    MadeAhead& operator=(const MadeAhead&) = delete;

    void start(std::function<T()> make) {
        if (mPending.valid())
            return;
        try {
            mPending = std::async(std::launch::async, make);
        } catch (const std::system_error&) {
            // No thread to be had (a limit on processes): made by take.
            mPending = std::async(std::launch::deferred, std::move(make));
        }
    }

    std::optional<T> take() {
        if (!mPending.valid())
            return std::nullopt;
        return mPending.get();
    }

private:
    std::function<void(T&)> mDispose;
    std::future<T> mPending;
};

}  // namespace qv::core
