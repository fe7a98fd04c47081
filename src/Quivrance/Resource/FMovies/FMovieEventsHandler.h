#pragma once
// What the movie manager needs of the movie calls into Lua: the two states
// it installs on its loader (the external interface, type 9, and the
// user-event handler, type 7), and the unregistering of the Lua threads
// registered for a movie, which an overlay's destruction, the game reset and
// the manager's release ask for.

#include <memory>

class GMvMovieRoot;
class GMvState;

namespace qv::resource {

class FMovieEventsHandler {
public:
    virtual ~FMovieEventsHandler() = default;

    // The states to install on the loader; null installs none.
    virtual GMvState* externalInterface() = 0;
    virtual GMvState* userEventHandler() = 0;

    // Releases every thread registered for the movie and forgets the movie.
    virtual void unregisterFMovieThreads(GMvMovieRoot* view) = 0;
    // The same for every movie that has registered threads.
    virtual void unregisterAllFMovieThreads() = 0;
};

// The handler the manager's set-up makes.
std::unique_ptr<FMovieEventsHandler> makeFMovieEventsHandler();

}  // namespace qv::resource
