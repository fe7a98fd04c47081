#pragma once
// The codec OGRE reads a picture with, picked as OGRE 1.12 picks it (a
// texture's load, Image::load): by the name's extension, the text after its
// last dot in any case; a name without one by the mark at the file's start,
// asked of each registered codec in turn (OGRE's own DDS, ETC and ASTC
// codecs tell their marks, and the game's PNG and JPEG codecs theirs; the
// STBI plug-in's tells none). A codec of any of the STBI plug-in's names
// reads a file as its content says: PNG and JPEG content by the game's
// codecs (OgreChanges/PictureCodecs.h), any other by the first of
// stb_image's formats whose test takes its first bytes.

#include <cstddef>
#include <string>

namespace qv::loader {

// The first bytes of a file OGRE hands its codecs to tell their marks by.
constexpr std::size_t kPictureMarkBytes = 32;

// The extension OGRE takes from the name, in lower case ("" for none).
std::string pictureExtensionOf(const std::string& name);

// The type of the codec OGRE reads the file with, given its first bytes (at
// least the 32 OGRE looks at when the name has no extension): "" when no
// codec is registered for the extension, or the name has none and no codec
// knows the mark (OGRE refuses the file itself then).
std::string pictureCodecOf(const std::string& name, const std::string& firstBytes);

// The format a codec of the STBI plug-in's names reads a file as: PNG or
// JPEG as the game's codecs tell their content (OgreChanges/PictureContent.h),
// else stb_image's tests in its own order, a TGA last (a file that no other
// format's mark claims, whose header passes the TGA test).
enum class StbFormat { None, Jpeg, Png, Bmp, Gif, Psd, Pic, Pnm, Hdr, Tga };
StbFormat stbFormatOf(const std::string& firstBytes);

}  // namespace qv::loader
