#pragma once
// A picture is judged on its file before OGRE's codec reads it, as that
// codec reads it: the codec OGRE picks (PictureCodecChoice.h), then what
// the header claims, read as that codec or the STBI plug-in's decoder reads
// it (PictureReaders.h). A picture is refused when it claims no pixels,
// more than kMaxPictureSide on a side, pixels whose decoding holds more
// than kMaxPictureDecodingBytes at once, or more pixels than its file's
// bytes give at the densest its format codes them (run-length and LZW
// codes at their longest; a GIF's screen, beyond kPixelsBeyondTheBytes);
// and where the decoder would read memory it never wrote, end the process
// or read without end on a file of that form (each format's reader says
// which). PNG and JPEG content, under any of the
// STBI plug-in's names, is not judged here: the game's codecs decode it,
// their libraries held to the same bounds (OgreChanges/PictureCodecs.h).

#include <string>

#include "OgreChanges/PictureBounds.h"

namespace qv::loader {

// A picture's side at most, and the bytes its decoding may hold at once:
// the bounds the game's PNG and JPEG codecs hold their libraries to, so
// every format shares them.
using qv::ogre::kMaxPictureDecodingBytes;
using qv::ogre::kMaxPictureSide;

// The pixels a picture may have beyond what its file's bytes give at its
// format's densest coding (a GIF's screen beyond its frames, which takes
// no bytes): a picture of 4096 x 4096 pixels or fewer (64 MiB as RGBA,
// 144 MiB of the decoder's) is not held to its bytes so. Writers give a
// logical screen larger than the picture they code: an animation's frames
// optimised to what changes leave a first frame of 32 x 32 on a screen of
// 2048 x 2048 in a file of 141 bytes. A few bytes claiming a screen past
// the floor are refused: a GIF of 35 bytes claiming 7700 x 7700.
constexpr double kPixelsBeyondTheBytes = 16777216;

// "" when a picture that the codec of type `codec` reads (pictureCodecOf)
// may be handed to it; else what its header claims that it should not be
// (or that its file ends before the mark OGRE's own codec reads first).
// `file` is all of the file's bytes (PictureFile.h).
std::string textureHeaderProblem(const std::string& file, const std::string& codec);

}  // namespace qv::loader
