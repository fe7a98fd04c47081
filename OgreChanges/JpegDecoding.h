#pragma once
// JPEG pictures decoded by libjpeg-turbo, as the STBI plug-in gave them to
// OGRE: grey pictures as luminance, colour ones as RGB (three channels
// named R, G and B taken as RGB whatever marker comes with them, CMYK and
// YCCK ones as the plug-in made RGB of them, each channel times black).
//
// The decoding is the one the movie player's bitmaps share
// (Platform/Pictures/JpegDecoder.h), read from PictureBlocks' blocks and
// held to its bounds with the texture's: kMaxPictureSide on a side, the
// pixels and the decoder's own memory together within
// kMaxPictureDecodingBytes; the blocks and the work of the scans within
// what the file's bytes pay for (where the stream knows them, as OGRE's
// archives' streams do). A file cut short ends in the decoder's warning and
// the picture is given as far as it goes; the decoder's other warnings of
// damaged data likewise. Only the picture's rows are read: what follows
// them is not.
//
// Not read: an arithmetic-coded JPEG, which the STBI plug-in did not read
// either; refused, said.

#include "OgreChanges/DecodedPicture.h"
#include "OgreChanges/PictureBlocks.h"

namespace qv::ogre {

// The JPEG from the blocks' first on; throws PictureDataError for one
// libjpeg-turbo refuses, or one beyond the bounds.
DecodedPicture decodeJpeg(PictureBlocks& blocks);

}  // namespace qv::ogre
