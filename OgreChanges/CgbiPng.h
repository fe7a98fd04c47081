#pragma once
// A CgBI PNG (a PNG reworked for phones: a CgBI chunk first, its image
// data a deflate stream without zlib's header and check, its pixels BGR,
// premultiplied by alpha) made a standard PNG for libpng as it is read: the
// CgBI chunk is dropped and an image data chunk holding zlib's header is
// put before the file's first (libpng leaves the stream's check
// unreckoned); the pixels libpng gives are then made what the STBI
// plug-in made of them. Only the chunks' lengths and types are read here:
// their contents and CRCs are libpng's to judge.

#include <cstddef>

#include "OgreChanges/PngChunkWalk.h"

namespace qv::ogre {

class CgbiPng {
public:
    // Whether a PNG's first bytes (its signature checked) have a CgBI chunk first.
    static bool isCgbi(const char* bytes, std::size_t count);

    // What a piece of the standard PNG is handed to: false stops the reading.
    using Feed = PngChunkWalk::Feed;

    // Hands `feed` the standard PNG the file's next bytes make, in pieces;
    // false once `feed` has said stop.
    bool pass(const char* bytes, std::size_t count, const Feed& feed);

private:
    PngChunkWalk mWalk;
    bool mCgbiChunk = true;  // the next head is the CgBI chunk's
    bool mImageDataSeen = false;
};

// The STBI plug-in's pixels of a CgBI PNG of three or four channels as
// libpng gives them (palette pictures and grey ones are kept as stored):
// BGR made RGB and, where there is alpha, divided by it as the plug-in's
// decoder divided (rounded to the nearest, the quotient kept to its low
// eight bits; an alpha of 0 leaves the colour).
void cgbiPixelsAsPlugin(unsigned char* pixels, std::size_t pixelCount, unsigned channels);

}  // namespace qv::ogre
