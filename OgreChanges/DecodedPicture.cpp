#include "OgreChanges/DecodedPicture.h"

namespace qv::ogre {

Ogre::PixelFormat byteFormatOfChannels(unsigned channels) {
    switch (channels) {
    case 1: return Ogre::PF_BYTE_L;
    case 2: return Ogre::PF_BYTE_LA;
    case 3: return Ogre::PF_BYTE_RGB;
    case 4: return Ogre::PF_BYTE_RGBA;
    default: return Ogre::PF_UNKNOWN;
    }
}

}  // namespace qv::ogre
