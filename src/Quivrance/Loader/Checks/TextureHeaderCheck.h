#pragma once
// A picture is judged on its file before OGRE's codec reads it, as that
// codec reads it: the codec OGRE picks (PictureCodecChoice.h), then what
// the header claims, read as that codec or the STBI plug-in's decoder reads
// it (PictureReaders.h). A picture is refused when it claims no pixels,
// more than kMaxPictureSide on a side, pixels whose decoding holds more
// than kMaxPictureDecodingBytes at once, or pixels its file cannot hold at
// the fewest bytes its format takes; and where the decoder would read memory it
// never wrote, end the process or read without end on a file of that form
// (each format's reader says which). PNG and JPEG content, under any of the
// STBI plug-in's names, is not judged here: the game's codecs decode it,
// their libraries held to the same bounds (OgreChanges/PictureCodecs.h).

#include <string>

#include "OgreChanges/PictureBounds.h"

namespace qv::loader {

// A picture's side at most, and the bytes its decoding may hold at once:
// the bounds the game's PNG and JPEG codecs hold their libraries to, so
// every format shares them. Where a format does not hold its pixels to its
// file (a GIF's screen, a run-length coded picture) a small file can claim
// the decoding bound, decoded for seconds.
using qv::ogre::kMaxPictureDecodingBytes;
using qv::ogre::kMaxPictureSide;

// "" when a picture that the codec of type `codec` reads (pictureCodecOf)
// may be handed to it; else what its header claims that it should not be
// (or that its file ends before the mark OGRE's own codec reads first).
// `file` is all of the file's bytes (PictureFile.h).
std::string textureHeaderProblem(const std::string& file, const std::string& codec);

}  // namespace qv::loader
