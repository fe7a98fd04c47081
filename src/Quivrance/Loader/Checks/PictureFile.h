#pragma once
// A picture's file is read once, whole, and its check and its decoder both
// take those bytes: the check judges them (TextureHeaderCheck.h) and the
// codec decodes them from memory, so a file rewritten between the two is
// decoded as it was judged (read twice, a file whose header a loop rewrote
// was judged small and decoded at 8192 x 8192). The file is held to a bound
// before it is read whole.

#include <OgreDataStream.h>

#include <cstdint>
#include <string>

#include "OgreChanges/PictureBounds.h"

namespace qv::loader {

// The bytes a picture's file may have: as many as the largest decoding
// (an uncompressed picture of the bound is as large), and 1 MiB besides
// for its headers and what else it holds.
constexpr std::uint64_t kMaxPictureFileBytes = qv::ogre::kMaxPictureDecodingBytes + (std::uint64_t(1) << 20);

struct PictureFile {
    std::string bytes;
    std::string refusal;  // "" for a file read; else why it is not, in words that follow "Data error in FILE: "
};

// The stream's bytes, as many as it announces (OGRE's archives know them:
// a file is read to the size it had when opened), or to its end when it
// announces none; refused, unread, when it announces more than the bound,
// and when it gives more.
PictureFile readPictureFile(Ogre::DataStream& stream);

// A stream over the bytes, which it holds, for the codec: named `name`.
Ogre::DataStreamPtr heldPictureStream(const std::string& name, std::string bytes);

}  // namespace qv::loader
