#pragma once
// OGRE brought up with the GL render system and the game's window
// ("Quivrance/Game", where videos draw), its default scene manager and the
// "General" group over one folder location read as the game reads its
// folders: what the tests that draw videos share. Needs a display.

#include <string>

namespace Ogre {
class RenderWindow;
}

namespace qvtest {

Ogre::RenderWindow* startVideoRenderWindow(const std::string& logName, const std::string& folder);

}  // namespace qvtest
