/*
 * Small helpers that package a decoder's output as a DecodedPicture and phrase a decoder's stop as
 * text.
 */
#include "OgreChanges/DecodedPicture.h"

#include <utility>

#include "Platform/Pictures/DecoderWords.h"

namespace qv::ogre {

Ogre::PixelFormat byteFormatOfChannels(unsigned channels) {
    switch (channels) {
    case 1: return Ogre::PF_BYTE_L;
    case 2: return Ogre::PF_BYTE_LA;
    case 3: return Ogre::PF_BYTE_RGB;
    case 4: return Ogre::PF_BYTE_RGBA;
    // Any other channel count, 0 or 5 say, gives PF_UNKNOWN rather than a guess.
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
    char text[2048];
    // The message is written into a fixed 2048-byte buffer and copied into the returned string up
    // to its first zero byte.
    platform::writeDecoderStop(text, sizeof text, decoder, error, firstWarning, warnings);
    return text;
}

}  // namespace qv::ogre
