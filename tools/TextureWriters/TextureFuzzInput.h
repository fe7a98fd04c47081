// The texture fuzz target's input (fuzz/engine_textures): a byte of
// choices, then the bytes of the picture. The choices byte's bits 0 to 3
// pick the picture's extension among the names OGRE's codecs take, or none
// (OGRE then picks the codec by the file's mark), bits 4
// and 5 the type of texture the material's unit asks for (2d, cubic, 3d,
// 2darray), bit 6 asks for no mipmaps, bit 7 for the picture's luminance as
// alpha.
#pragma once

#include <cstddef>
#include <string>

namespace qv::tools {

constexpr std::size_t kTextureExtensionCount = 16;
constexpr const char* kTextureExtensions[kTextureExtensionCount] = {
    "dds", "ktx", "astc", "png", "jpg", "jpeg", "bmp", "tga", "gif", "psd", "pic", "hdr", "ppm", "pgm", "pkm", ""};
constexpr const char* kTextureTypes[4] = {"2d", "cubic", "3d", "2darray"};
constexpr unsigned char kNoMipmaps = 0x40, kLuminanceAsAlpha = 0x80;

struct TextureFuzzInput {
    unsigned char choices = 0;
    std::string picture;

    const char* extension() const { return kTextureExtensions[choices & 0x0F]; }
    const char* textureType() const { return kTextureTypes[(choices >> 4) & 3]; }
};

inline TextureFuzzInput unpackTextureInput(const std::string& bytes) {
    TextureFuzzInput input;
    if (bytes.empty()) return input;
    input.choices = static_cast<unsigned char>(bytes[0]);
    input.picture = bytes.substr(1);
    return input;
}

// The choices byte for a picture of the extension (which must be one of
// kTextureExtensions), of texture type `type` (an index of kTextureTypes),
// with the flags above.
inline unsigned char textureChoices(const std::string& extension, unsigned type = 0, unsigned char flags = 0) {
    unsigned char index = 0;
    while (index + 1u < kTextureExtensionCount && extension != kTextureExtensions[index]) ++index;
    return static_cast<unsigned char>(index | (type & 3) << 4 | flags);
}

inline std::string packTextureInput(unsigned char choices, const std::string& picture) {
    return std::string(1, static_cast<char>(choices)) + picture;
}

}  // namespace qv::tools
