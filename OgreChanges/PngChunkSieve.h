#pragma once
// A PNG handed to libpng without the chunks the decoding passes over: the
// ancillary ones other than tRNS (text, metadata, colour and private
// chunks), after the header chunk. libpng's progressive reader holds each
// chunk whole in memory before it passes over it (twice its length at the
// peak: 100 MB for a private chunk of 50 MB), and warns of one longer than
// its limit on the chunks it keeps (png_set_chunk_malloc_max), kept or not
// (an editor's XMP of 1.1 MB in an iTXt chunk was said as damage). Left out
// here, such a chunk costs no memory and is not said, however long; the
// chunks libpng is handed are held to its limits as before. A chunk whose
// type is not four letters goes to libpng, which refuses it; so does the
// first chunk, whatever it is (past the length below, refused here). A
// chunk left out is left unjudged, its CRC unreckoned.
//
// libpng holds any chunk but the image data whole before it reads it, grown
// a piece at a time (a tRNS chunk of 40 MB took 68 s, its time growing as
// the square of its length), though it reads none longer than 768 bytes: a
// tRNS longer than the 256 bytes libpng passes over as invalid is left out
// too, and a picture with any other chunk but the image data longer than
// kMostBytesHanded is refused here, its chunk said, before libpng holds it.
#include <string>

#include <cstdint>

#include "OgreChanges/PngChunkWalk.h"

namespace qv::ogre {

class PngChunkSieve {
public:
    // The most bytes of a chunk other than the image data libpng is handed:
    // its limit on the chunks it keeps (png_set_chunk_malloc_max).
    static constexpr std::uint32_t kMostBytesHanded = 1 << 20;

    // Hands `feed` the file's next bytes but those of the chunks left out,
    // in pieces; false once `feed` has said stop.
    bool pass(const char* bytes, std::size_t count, const PngChunkWalk::Feed& feed);

    // Whether a chunk of the type (four bytes) and length is left out (after the first).
    static bool passedOver(const unsigned char* type, std::uint32_t length);

    // Why the picture is refused (a chunk handed on longer than kMostBytesHanded); "" for none.
    const std::string& refusal() const { return mRefusal; }

private:
    std::string mRefusal;
    PngChunkWalk mWalk;
    bool mFirstChunk = true;
};

}  // namespace qv::ogre
