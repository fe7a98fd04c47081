#pragma once
// JPEG data for bitmap tags, encoded with libjpeg from RGB pixels.
#include "tools/SwfWriter/SwfBitWriter.h"

namespace qv { namespace swf {

// A complete JPEG stream (tables and image) of an RGB image (3 bytes a pixel).
Bytes EncodeJpeg(int width, int height, const Bytes& rgb, int quality = 90);

// The split form of DefineBits: a tables-only stream for JPEGTables and an
// abbreviated image stream that needs those tables.
struct SplitJpeg {
    Bytes tables;
    Bytes image;
};
SplitJpeg EncodeSplitJpeg(int width, int height, const Bytes& rgb, int quality = 90);

}}  // namespace qv::swf
