#pragma once
// JPEG pictures decoded by libjpeg-turbo, as the STBI plug-in gave them to
// OGRE: grey pictures as luminance, colour ones as RGB (three channels
// named R, G and B taken as RGB whatever marker comes with them, CMYK and
// YCCK ones as the plug-in made RGB of them, each channel times black).
//
// libjpeg-turbo reads the file in PictureBlocks' blocks and is held to
// bounds before it allocates for the picture: the sides its header gives
// (kMaxPictureSide), its pixels and its own memory together (the
// coefficients a progressive picture keeps whole) within
// kMaxPictureDecodingBytes, blocks the file can code (8 a byte at most: a
// block's DC takes a bit at least; where the stream knows the file's
// bytes, as OGRE's archives' streams do), the scans of a progressive picture
// (kMaxJpegScans) and the readings of its blocks they take together
// (kMaxJpegBlockReadings: a scan costs a pass over its blocks however few
// bytes it takes), and no marker kept. A file cut short ends in the
// decoder's warning and the picture is given as far as it goes; the
// decoder's other warnings of damaged data likewise. Only the picture's
// rows are read: what follows them is not.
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
