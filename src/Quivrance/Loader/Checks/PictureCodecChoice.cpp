/*
 * Works out which codec OGRE would read a picture with, and which format a codec named after the
 * STBI plug-in's formats reads the content as. pictureCodecOf decides by the extension alone when
 * there is one, and otherwise by the first bytes, at most kPictureMarkBytes of them. stbFormatOf
 * first asks the game's content test for PNG or JPEG, then runs the stb-style tests in a fixed
 * order. The byte helpers read 0 past the end, so a short file fails a test rather than reading
 * out of range.
 */
#include "Quivrance/Loader/Checks/PictureCodecChoice.h"

#include <OgreCodec.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>

#include "OgreChanges/PictureContent.h"

namespace qv::loader {

namespace {
// A byte of the file as stb_image reads it: 0 past the end.
unsigned markByte(const std::string& bytes, std::size_t at) {
    return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
}

std::uint32_t markLittle32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // Counts i from 3 down to 0, so the byte at at+3 ends up most significant: bytes 28 00 00 00
    // at offset 14 give 40.
    for (std::size_t i = 4; i-- > 0;) value = value << 8 | markByte(bytes, at + i);
    return value;
}

bool markStartsWith(const std::string& bytes, const char* mark) {
    return bytes.compare(0, std::strlen(mark), mark) == 0;
}

bool markOneOf(unsigned value, std::initializer_list<unsigned> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool stbTakesAsBmp(const std::string& bytes) {
    // The 32-bit little-endian value at offset 14 must be one of these five, or "BM" alone is not
    // taken.
    return markStartsWith(bytes, "BM") && markOneOf(markLittle32(bytes, 14), {12, 40, 56, 108, 124});
}

bool stbTakesAsGif(const std::string& bytes) {
    return (markStartsWith(bytes, "GIF87a") || markStartsWith(bytes, "GIF89a"));
}

bool stbTakesAsPic(const std::string& bytes) {
    // The size check keeps compare from throwing when the file is shorter than 88 bytes; sizes 88
    // to 91 compare fewer bytes and fail.
    return markStartsWith(bytes, "\x53\x80\xF6\x34") && bytes.size() >= 92 && bytes.compare(88, 4, "PICT") == 0;
}

// The decoder's TGA test: a colour map or none, an image type and bits a
// pixel it reads, sides of a pixel at least.
bool stbTakesAsTga(const std::string& bytes) {
    const unsigned colourMap = markByte(bytes, 1), type = markByte(bytes, 2), bits = markByte(bytes, 16);
    if (colourMap > 1) return false;
    if (colourMap == 1 && (!markOneOf(type, {1, 9}) || !markOneOf(markByte(bytes, 7), {8, 15, 16, 24, 32}) || !markOneOf(bits, {8, 16})))
        return false;
    if (colourMap == 0 && !markOneOf(type, {2, 3, 10, 11})) return false;
    // Little-endian 16-bit: bytes 00 02 give 512; a zero side rejects the file.
    const unsigned width = markByte(bytes, 12) | markByte(bytes, 13) << 8;
    const unsigned height = markByte(bytes, 14) | markByte(bytes, 15) << 8;
    return width >= 1 && height >= 1 && markOneOf(bits, {8, 15, 16, 24, 32});
}
}  // namespace

std::string pictureExtensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // A trailing dot ("photo.") also yields "", so such a name is judged by its mark.
    if (dot == std::string::npos) return "";
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

std::string pictureCodecOf(const std::string& name, const std::string& firstBytes) {
    const std::string extension = pictureExtensionOf(name);
    // With an extension, only its registration matters; the content is never looked at.
    if (!extension.empty()) return Ogre::Codec::isCodecRegistered(extension) ? extension : std::string();
    char mark[kPictureMarkBytes];
    // Only the bytes given are passed, so a file shorter than kPictureMarkBytes hands getCodec its
    // true length.
    const std::size_t markBytes = std::min(firstBytes.size(), kPictureMarkBytes);
    std::memcpy(mark, firstBytes.data(), markBytes);
    const Ogre::Codec* codec = Ogre::Codec::getCodec(mark, markBytes);
    return codec ? codec->getType() : std::string();
}

StbFormat stbFormatOf(const std::string& firstBytes) {
    const std::string& bytes = firstBytes;
    // PNG and JPEG content as the game's codecs tell it, which decode it.
    switch (qv::ogre::pictureContentOf(bytes.data(), bytes.size())) {
    case qv::ogre::PictureContent::Png: return StbFormat::Png;
    case qv::ogre::PictureContent::Jpeg: return StbFormat::Jpeg;
    case qv::ogre::PictureContent::Other: break;
    }
    if (stbTakesAsBmp(bytes)) return StbFormat::Bmp;
    if (stbTakesAsGif(bytes)) return StbFormat::Gif;
    if (markStartsWith(bytes, "8BPS")) return StbFormat::Psd;
    if (stbTakesAsPic(bytes)) return StbFormat::Pic;
    // Only binary grey (P5) and colour (P6) maps are taken.
    if (markByte(bytes, 0) == 'P' && markOneOf(markByte(bytes, 1), {'5', '6'})) return StbFormat::Pnm;
    if (markStartsWith(bytes, "#?RADIANCE\n") || markStartsWith(bytes, "#?RGBE\n")) return StbFormat::Hdr;
    // Last, since the TGA test has no fixed mark and would otherwise claim files that another
    // format's mark identifies.
    if (stbTakesAsTga(bytes)) return StbFormat::Tga;
    return StbFormat::None;
}

}  // namespace qv::loader
