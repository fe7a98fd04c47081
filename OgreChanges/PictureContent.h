#pragma once
// Which decoder a picture's first bytes call for, whatever its name: the
// STBI plug-in read any of its formats under any of its names, and so the
// game's codecs take PNG and JPEG content under any of those names.

#include <cstddef>

namespace qv::ogre {

enum class PictureContent { Png, Jpeg, Other };

// PNG by its eight-byte signature; JPEG by a start-of-image marker, before
// which the STBI plug-in's decoder passed over any number of 0xFF fill bytes
// (so such a file goes to the JPEG decoder, which passes over them too);
// `bytes` are the file's first, as many as there are up to a reading's block.
PictureContent pictureContentOf(const char* bytes, std::size_t count);

}  // namespace qv::ogre
