#pragma once
// What the game's PNG and JPEG decoders give OGRE: the picture's pixels as
// the STBI plug-in gave them (eight bits a channel, rows from the top, one
// to four channels: luminance, luminance and alpha, RGB, RGBA), and what
// the decoder warned of; or, for a picture it refuses, what it says.

#include <OgrePixelFormat.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace qv::ogre {

struct DecodedPicture {
    std::uint32_t width = 0, height = 0;
    Ogre::PixelFormat format = Ogre::PF_UNKNOWN;
    // Allocated as OGRE's images free their pixels (an array of char).
    std::unique_ptr<char[]> pixels;
    // The decoder's first warning about the picture's data ("" for none),
    // and how many it gave.
    std::string firstWarning;
    unsigned warnings = 0;
};

// A picture the decoder does not give: what is wrong with it, in words
// that follow "Data error in FILE: ".
class PictureDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pixel format of eight-bit pixels of 1 to 4 channels.
Ogre::PixelFormat byteFormatOfChannels(unsigned channels);

// A decoder's pixels of 1 to 4 channels, with its warnings.
DecodedPicture decodedPicture(std::uint32_t width, std::uint32_t height, unsigned channels,
                              std::unique_ptr<char[]> pixels, const char* firstWarning, unsigned warnings);

// What a decoder that stopped said ("the PNG decoder stops: ..."), with
// the warnings it gave before.
std::string decoderStopText(const char* decoder, const char* error, const char* firstWarning, unsigned warnings);

}  // namespace qv::ogre
