#include "Quivrance/Loader/Checks/TextureHeaderCheck.h"
#include "Quivrance/Loader/Checks/PictureCodecChoice.h"
#include "Quivrance/Loader/Checks/PictureReaders.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace qv::loader {

namespace {
using pictures::PictureClaim;
using pictures::PictureHead;

// The STBI plug-in's formats, read as its decoder reads the file whatever its name.
PictureClaim stbClaim(const PictureHead& head) {
    switch (stbFormatOf(head.bytes())) {
    case StbFormat::Bmp: return pictures::bmpClaim(head);
    case StbFormat::Gif: return pictures::gifClaim(head);
    case StbFormat::Psd: return pictures::psdClaim(head);
    case StbFormat::Pic: return pictures::picClaim(head);
    case StbFormat::Pnm: return pictures::pnmClaim(head);
    case StbFormat::Hdr: return pictures::hdrClaim(head);
    case StbFormat::Tga: return pictures::tgaClaim(head);
    // The game's codecs judge PNG and JPEG content, under whatever name:
    // their libraries hold it to the same bounds (OgreChanges/PictureCodecs.h).
    case StbFormat::Png:
    case StbFormat::Jpeg:
    case StbFormat::None: break;
    }
    return PictureClaim();
}

// OGRE's own codecs read their own format alone (any other they refuse);
// any other codec, as the STBI plug-in's.
PictureClaim claimOf(const PictureHead& head, const std::string& codec) {
    if (codec == "dds") return pictures::ddsClaim(head);
    if (codec == "ktx" || codec == "pkm") return pictures::etcClaim(head);
    if (codec == "astc") return pictures::astcClaim(head);
    return stbClaim(head);
}

std::string judged(const PictureClaim& claim, const PictureHead& head) {
    using pictures::sideText;
    if (claim.cutHeadBytes)
        return "its " + std::string(claim.format) + " header is cut short: the file has " +
               std::to_string(head.fileBytes()) + " bytes, the header " + std::to_string(claim.cutHeadBytes);
    const std::string claims =
        pictures::claimText(claim) + (claim.depth != 1 ? " (" + sideText(claim.depth) + " deep)" : "");
    // A picture of no pixels draws nothing; one of no side at all (an ASTC
    // of 0 x 0) makes its texture ask for mipmaps down from it without end.
    if (claim.width == 0 || claim.height == 0 || claim.depth == 0) return claims + ", a picture without pixels";
    if (claim.width > kMaxPictureSide || claim.height > kMaxPictureSide || claim.depth > kMaxPictureSide)
        return claims + ", more than " + std::to_string(kMaxPictureSide) + " on a side";
    const double left = head.fileBytes() > claim.headBytes ? double(head.fileBytes() - claim.headBytes) : 0;
    // The header's bytes and the pixels' fewest, against the whole file.
    if (claim.fewestBytes > left)
        return claims + ", which take " + sideText(double(claim.headBytes) + std::ceil(claim.fewestBytes)) +
               " bytes at least, more than the " + std::to_string(head.fileBytes()) + " bytes of the file";
    if (claim.decodedBytes > kMaxPictureDecodingBytes)
        return claims + ", whose decoding takes " + sideText(std::ceil(claim.decodedBytes)) +
               " bytes, more than the " + sideText(double(kMaxPictureDecodingBytes)) + " a picture may take";
    if (claim.unreadFormat) return claims + ", in a pixel format OGRE 1.12 does not read";
    if (!claim.unreadable.empty()) return claims + ", which OGRE's decoder cannot read: " + claim.unreadable;
    return claim.laterProblem ? claim.laterProblem(head, claim) : "";
}

// OGRE's own codecs read the mark of their format before they compare it
// (a KTX's, whose codec reads PKM pictures too, is 12 bytes): a shorter
// file gives them memory never written. The file's bytes short of the
// mark, else "".
std::string markProblem(const std::string& codec, std::uint64_t fileBytes) {
    const std::uint64_t mark = codec == "dds" || codec == "astc" ? 4 : codec == "ktx" || codec == "pkm" ? 12 : 0;
    if (fileBytes >= mark) return "";
    return "the file of " + std::to_string(fileBytes) + " bytes ends before the " + std::to_string(mark) +
           "-byte mark of a " + codec + " picture";
}

}  // namespace

std::string textureHeaderProblem(const std::string& file, const std::string& codec) {
    if (const std::string mark = markProblem(codec, file.size()); !mark.empty()) return mark;
    const PictureHead picture(file);
    const PictureClaim claim = claimOf(picture, codec);
    return claim.format ? judged(claim, picture) : "";
}

}  // namespace qv::loader
