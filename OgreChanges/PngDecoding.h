#pragma once
// PNG pictures decoded by libpng, as the STBI plug-in gave them to OGRE:
// eight bits a channel (sixteen-bit samples keep their high byte, samples
// of fewer bits are scaled up), palettes made RGB, transparency given by a
// tRNS chunk made an alpha channel, Adam7's passes put in place, gamma and
// colour chunks left unapplied. A CgBI PNG (a PNG reworked for phones) is
// read through CgbiPng.h and its pixels come out as the plug-in made them:
// RGB, alpha divided out.
//
// libpng reads the file as it comes, in PictureBlocks' blocks, and holds it
// to its limits before any pixel is allocated: kMaxPictureSide on a side
// (png_set_user_limits), pixels within kMaxPictureDecodingBytes, rows whose
// bytes the file can hold (deflate makes at most 1032 bytes of a byte: a
// header claiming rows of more than 1032 times the file's bytes is refused,
// where the stream knows them: OGRE's archives' streams do),
// ancillary chunks other than tRNS not handed to libpng at all, whatever
// their length (PngChunkSieve.h), and libpng's own bounds on the chunks it
// is handed. It stops once
// the picture's rows are whole: compressed data past them is not inflated
// (a stream of a few megabytes can inflate to gigabytes), nor are the
// chunks after the block then read; damage libpng meets in the rest of the
// block, past the rows, is not heeded (as the STBI plug-in's decoder did not
// heed a damaged end chunk), wherever the block ends. A CRC that does not match a critical
// chunk is a warning and its data is used, as the STBI plug-in used it; the
// compressed stream's Adler-32 and the window size its header states are
// not heeded, as the plug-in did not heed them.
//
// Not read: a CgBI PNG of sixteen-bit colour samples, whose bytes the
// plug-in's decoder mixed up (no writer makes one); refused, said.

#include "OgreChanges/DecodedPicture.h"
#include "OgreChanges/PictureBlocks.h"

namespace qv::ogre {

// The PNG from the blocks' first on; throws PictureDataError for one
// libpng refuses, one beyond the bounds, or one whose file ends before its
// rows do.
DecodedPicture decodePng(PictureBlocks& blocks);

}  // namespace qv::ogre
