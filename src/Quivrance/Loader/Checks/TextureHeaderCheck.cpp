#include "Quivrance/Loader/Checks/TextureHeaderCheck.h"
#include "Quivrance/Loader/Checks/PictureCodecChoice.h"
#include "Quivrance/Loader/Checks/PictureReaders.h"
#include "Quivrance/Loader/Checks/PngImageDataCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qv::loader {

namespace {
using pictures::PictureClaim;
using pictures::PictureHead;

// Deflate gives at most 1032 bytes for one, so a PNG's rows take at least so much of its file.
constexpr double kDeflateMostRatio = 1032;

// PNG: the sides, bit depth and colour type of its header chunk, first or
// after a CgBI chunk (whose stream has no zlib header); its rows (a filter
// byte each) deflated at most 1032 to one.
PictureClaim pngClaim(const PictureHead& head) {
    PictureClaim claim;
    if (!head.startsWith("\x89PNG\r\n\x1A\n", 8) || !head.has(0, 26)) return claim;
    const bool cgbiFirst = head.bytes().compare(12, 4, "CgBI") == 0;
    const std::size_t at = cgbiFirst ? 8 + 12 + std::size_t(std::min<std::uint32_t>(head.be(8, 4), 1u << 20)) : 8;
    if (!head.has(at, 18)) return claim;
    claim.format = "PNG";
    claim.width = head.be(at + 8, 4);
    claim.height = head.be(at + 12, 4);
    const unsigned channels[] = {1, 0, 3, 1, 2, 0, 4};
    const unsigned type = head.byte(at + 17);
    const double bits = head.byte(at + 16) * (type < 7 && channels[type] ? channels[type] : 1);
    claim.headBytes = at + 25;
    claim.fewestBytes = claim.height * (1 + std::ceil(claim.width * bits / 8)) / kDeflateMostRatio;
    return claim;
}

// The tables of a JPEG's table segment at `at`: a table of DC differences
// (class 0) naming a difference of more than 16 bits makes the STBI
// plug-in's decoder fail its assert, ending the process, once a block uses
// it. "" when none does.
std::string jpegDcTableProblem(const PictureHead& head, std::size_t at) {
    if (!head.has(at, 4)) return "";
    const std::size_t end = at + 2 + head.be(at + 2, 2);
    for (std::size_t table = at + 4; table + 17 <= end && head.has(table, 17);) {
        std::size_t symbols = 0;
        for (std::size_t length = 0; length < 16; ++length) symbols += head.byte(table + 1 + length);
        const bool dc = (head.byte(table) >> 4) == 0;
        for (std::size_t i = 0; dc && i < symbols && head.has(table + 17 + i, 1); ++i)
            if (head.byte(table + 17 + i) > 16)
                return "a table of DC differences names one of " + std::to_string(head.byte(table + 17 + i)) +
                       " bits, 16 at most";
        table += 17 + symbols;
    }
    return "";
}

// JPEG: the sides of its frame, its segments walked as the STBI plug-in's
// decoder walks them; its scans bound no size (a progressive
// one's run of empty blocks may be as long as it likes).
PictureClaim jpegClaim(const PictureHead& head) {
    PictureClaim claim;
    if (!head.startsWith("\xFF\xD8", 2)) return claim;
    for (std::size_t at = 2; head.has(at, 4);) {
        // The decoder passes over bytes between segments to the next mark.
        if (head.byte(at) != 0xFF) {
            ++at;
            continue;
        }
        const unsigned marker = head.byte(at + 1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && head.has(at, 9) && !claim.format) {
            claim.format = "JPEG";
            claim.height = head.be(at + 5, 2);
            claim.width = head.be(at + 7, 2);
        }
        if (marker == 0xC4 && claim.unreadable.empty()) claim.unreadable = jpegDcTableProblem(head, at);
        if (marker == 0xDA || marker == 0xD9) break;
        at += 2 + ((marker >= 0xD0 && marker <= 0xD8) || marker == 0x01 ? 0 : head.be(at + 2, 2));
    }
    return claim;
}

// A PNG's image data, which OGRE's decoder inflates (PngImageDataCheck.h).
std::string pngDataProblem(const PictureHead& head, const PictureClaim& claim) {
    const std::string data = pngImageDataProblem(
        head.fileBytes(), [&head](std::uint64_t at, std::size_t count) { return head.bytesAt(at, count); });
    return data.empty() ? "" : pictures::claimText(claim) + ", which OGRE's decoder cannot read: " + data;
}

// The STBI plug-in's formats, read as its decoder reads the file whatever its name.
PictureClaim stbClaim(const PictureHead& head) {
    switch (stbFormatOf(head.bytes())) {
    case StbFormat::Jpeg: return jpegClaim(head);
    case StbFormat::Png: {
        PictureClaim claim = pngClaim(head);
        claim.laterProblem = pngDataProblem;
        return claim;
    }
    case StbFormat::Bmp: return pictures::bmpClaim(head);
    case StbFormat::Gif: return pictures::gifClaim(head);
    case StbFormat::Psd: return pictures::psdClaim(head);
    case StbFormat::Pic: return pictures::picClaim(head);
    case StbFormat::Pnm: return pictures::pnmClaim(head);
    case StbFormat::Hdr: return pictures::hdrClaim(head);
    case StbFormat::Tga: return pictures::tgaClaim(head);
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
    if (claim.decodedBytes > kMaxPictureBytes)
        return claims + ", whose decoding takes " + sideText(std::ceil(claim.decodedBytes)) +
               " bytes, more than the " + sideText(kMaxPictureBytes) + " a picture may take";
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

std::string textureHeaderProblem(const std::string& head, std::uint64_t fileBytes, const std::string& codec,
                                 const PictureBytesAt& bytesAt) {
    if (const std::string mark = markProblem(codec, fileBytes); !mark.empty()) return mark;
    const PictureHead picture(head, fileBytes, bytesAt);
    const PictureClaim claim = claimOf(picture, codec);
    return claim.format ? judged(claim, picture) : "";
}

}  // namespace qv::loader
