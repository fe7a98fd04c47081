#include "Quivrance/Resource/FMovies/FMoviesManager.h"

namespace qv::resource {

// Empty until the movie resources land.
FMoviesManager::FMoviesManager() = default;
void FMoviesManager::update(float frameTime) {}
void FMoviesManager::pauseAll() {}
void FMoviesManager::resumeAll() {}
void FMoviesManager::unlinkUnreferenced() {}
void FMoviesManager::createTRCOverlay() {}
std::vector<std::string> FMoviesManager::linkedIdentifiers() const { return {}; }
void FMoviesManager::unlinkOverlayTemplate(const std::string& identifier) {}

}  // namespace qv::resource
