#include "OgreChanges/PictureContent.h"

#include <cstring>

namespace qv::ogre {

PictureContent pictureContentOf(const char* bytes, std::size_t count) {
    static const char pngSignature[] = "\x89PNG\r\n\x1A\n";
    if (count >= 8 && std::memcmp(bytes, pngSignature, 8) == 0) return PictureContent::Png;
    if (count < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF) return PictureContent::Other;
    std::size_t at = 1;
    while (at < count && static_cast<unsigned char>(bytes[at]) == 0xFF) ++at;
    // Fill bytes to the end of what was looked at may still lead to one.
    return at == count || static_cast<unsigned char>(bytes[at]) == 0xD8 ? PictureContent::Jpeg : PictureContent::Other;
}

}  // namespace qv::ogre
