#include "Quivrance/Game/GameServices.h"

namespace qv::game {

namespace {
// Never destroyed, like the managers it calls: their ends belong to the
// modules' shut-down at the end of the run, not to exit.
GameServices* current = nullptr;
}  // namespace

std::unique_ptr<GameServices> makeDefaultGameServices();

GameServices& gameServices() {
    if (!current)
        current = makeDefaultGameServices().release();
    return *current;
}

void setGameServices(std::unique_ptr<GameServices> services) {
    delete current;
    current = services.release();
}

}  // namespace qv::game
