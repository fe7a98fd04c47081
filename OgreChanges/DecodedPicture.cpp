#include "OgreChanges/DecodedPicture.h"

#include <utility>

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

DecodedPicture decodedPicture(std::uint32_t width, std::uint32_t height, unsigned channels,
                              std::unique_ptr<char[]> pixels, const char* firstWarning, unsigned warnings) {
    DecodedPicture picture;
    picture.width = width;
    picture.height = height;
    picture.format = byteFormatOfChannels(channels);
    picture.pixels = std::move(pixels);
    picture.firstWarning = firstWarning;
    picture.warnings = warnings;
    return picture;
}

std::string decoderStopText(const char* decoder, const char* error, const char* firstWarning, unsigned warnings) {
    std::string text = std::string("the ") + decoder + " decoder stops: " + error;
    if (warnings > 0)
        text += std::string(" (after the warning: ") + firstWarning +
                (warnings > 1 ? ", of " + std::to_string(warnings) + " warnings" : std::string()) + ")";
    return text;
}

}  // namespace qv::ogre
