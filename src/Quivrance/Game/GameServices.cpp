#include "Quivrance/Game/GameServices.h"

namespace qv::game {

namespace {
// Never destroyed at exit, like the managers it calls: the run ends with
// exit(0) while handles (the struct "main") are still held.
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
