// Until movie calls reach Lua, the manager's handler answers every
// ExternalInterface.call with the movie player's default value and keeps
// no Lua thread (there is no way yet to register one).
#include "Quivrance/Resource/FMovies/FMovieEventsHandler.h"

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Player/GMvExternalInterface.h"

namespace qv::resource {

namespace {

class SilentExternalInterface : public GMvExternalInterface {
public:
    void Callback(GMvMovieRoot*, const char*, const GMvValue*, unsigned) override {}
};

class SilentEventsHandler : public FMovieEventsHandler {
public:
    GMvState* externalInterface() override { return mExternalInterface.GetPtr(); }
    GMvState* userEventHandler() override { return nullptr; }
    void unregisterFMovieThreads(GMvMovieRoot*) override {}
    void unregisterAllFMovieThreads() override {}

private:
    GPtr<SilentExternalInterface> mExternalInterface = GPtr<SilentExternalInterface>::Adopt(new SilentExternalInterface());
};

}  // namespace

std::unique_ptr<FMovieEventsHandler> makeFMovieEventsHandler() { return std::make_unique<SilentEventsHandler>(); }

}  // namespace qv::resource
