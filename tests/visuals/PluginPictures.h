// The STBI plug-in's codecs beside OGRE's own, as the tests of the picture
// checks read pictures with them: what a check passes, the codec reads.
#pragma once

#include "VisualsTestEnvironment.h"

#include <Ogre.h>
#include <OgreCodec.h>

#include <string>

namespace qvtest {

inline void useStbiPlugin() {
    ensureVisualsEnvironment();
    // (The game's codecs take the plug-in's PNG and JPEG names alone.)
    if (!Ogre::Codec::isCodecRegistered("gif"))
        Ogre::Root::getSingleton().loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/Codec_STBI");
}

// The picture OGRE's codec of the type reads from the bytes; false when it throws.
inline bool codecReads(const std::string& bytes, const std::string& codec, Ogre::Image& image) {
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(const_cast<char*>(bytes.data()), bytes.size()));
    try {
        image.load(stream, codec);
        return true;
    } catch (const Ogre::Exception&) {
        return false;
    }
}

}  // namespace qvtest
