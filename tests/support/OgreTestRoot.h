#pragma once
// OGRE with its GL render system and a small visible window, for the test
// programs that render on a real GL context (under Xvfb).

#include <string>

namespace Ogre {
class RenderWindow;
}

namespace qvtest {

// Writes a file into an indexed "General" location and makes OGRE see it.
void writeIndexedAsset(const std::string& directory, const std::string& fileName, const std::string& text);

// Starts OGRE with the GL render system (and the particle plug-in when asked),
// a small visible window, the "default" scene manager and the asset folder
// indexed in "General". Returns the window.
Ogre::RenderWindow* startOgreTestRoot(const std::string& logName, const std::string& assetDirectory,
                                      bool withParticles);

}  // namespace qvtest
