#include "Quivrance/Loader/Checks/PictureReaders.h"

#include <OgreImage.h>
#include <OgrePixelFormat.h>
#include <OgreRenderSystem.h>
#include <OgreRenderSystemCapabilities.h>
#include <OgreRoot.h>

#include <algorithm>
#include <cmath>

namespace qv::loader::pictures {

namespace {
constexpr std::size_t kDdsHeadBytes = 4 + 124;
constexpr std::size_t kDdsTenHeadBytes = 20;
constexpr std::uint32_t kDdsMipmaps = 0x400000;     // first caps
constexpr std::uint32_t kDdsCubeMap = 0x200;        // second caps
constexpr std::uint32_t kDdsVolume = 0x200000;      // second caps
constexpr std::uint32_t kDdsFourCcGiven = 0x4;      // pixel format's flags
constexpr std::uint32_t kDdsAlphaGiven = 0x1;       // pixel format's flags
constexpr std::size_t kKtxHeadBytes = 64;
constexpr const char* kKtxMagic = "\xABKTX 11\xBB\r\n\x1A\n";
constexpr std::size_t kPkmHeadBytes = 16;
constexpr std::size_t kAstcHeadBytes = 16;

constexpr std::uint32_t fourCc(const char (&code)[5]) {
    return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
           std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

bool withinSides(double width, double height, double depth) {
    return width <= kMaxPictureSide && height <= kMaxPictureSide && depth <= kMaxPictureSide;
}

// The bytes of a picture's levels and faces in `format`, each level halved
// as OGRE's Image::calculateSize halves it (a side of 1 stays 1), a level a
// slice's bytes by OGRE's PixelUtil times its slices. Sides within the
// bound: OGRE's own reckoning of a slice holds in its 32 bits.
double picturesBytes(Ogre::PixelFormat format, std::uint32_t mipmaps, std::uint32_t faces, std::uint32_t width,
                     std::uint32_t height, std::uint32_t depth) {
    double bytes = 0;
    for (std::uint32_t level = 0; level <= mipmaps; ++level) {
        bytes += double(Ogre::PixelUtil::getMemorySize(width, height, 1, format)) * depth * faces;
        if (width != 1) width /= 2;
        if (height != 1) height /= 2;
        if (depth != 1) depth /= 2;
    }
    return bytes;
}

// The pixel format OGRE 1.12's DDS codec gives a four-character code (PF_UNKNOWN: it throws).
Ogre::PixelFormat ddsCodeFormat(std::uint32_t code) {
    switch (code) {
    case fourCc("DXT1"): return Ogre::PF_DXT1;
    case fourCc("DXT2"): return Ogre::PF_DXT2;
    case fourCc("DXT3"): return Ogre::PF_DXT3;
    case fourCc("DXT4"): return Ogre::PF_DXT4;
    case fourCc("DXT5"): return Ogre::PF_DXT5;
    case fourCc("ATI1"):
    case fourCc("BC4U"): return Ogre::PF_BC4_UNORM;
    case fourCc("BC4S"): return Ogre::PF_BC4_SNORM;
    case fourCc("ATI2"):
    case fourCc("BC5U"): return Ogre::PF_BC5_UNORM;
    case fourCc("BC5S"): return Ogre::PF_BC5_SNORM;
    // Direct3D's float formats, by their numbers.
    case 111: return Ogre::PF_FLOAT16_R;
    case 112: return Ogre::PF_FLOAT16_GR;
    case 113: return Ogre::PF_FLOAT16_RGBA;
    case 114: return Ogre::PF_FLOAT32_R;
    case 115: return Ogre::PF_FLOAT32_GR;
    case 116: return Ogre::PF_FLOAT32_RGBA;
    default: return Ogre::PF_UNKNOWN;
    }
}

// The pixel format OGRE 1.12's DDS codec gives an extended header's DXGI format (PF_UNKNOWN: it throws).
Ogre::PixelFormat ddsDxgiFormat(std::uint32_t format) {
    switch (format) {
    case 2: return Ogre::PF_FLOAT32_RGBA;
    case 3: return Ogre::PF_R32G32B32A32_UINT;
    case 4: return Ogre::PF_R32G32B32A32_SINT;
    case 6: return Ogre::PF_FLOAT32_RGB;
    case 7: return Ogre::PF_R32G32B32_UINT;
    case 8: return Ogre::PF_R32G32B32_SINT;
    case 10: return Ogre::PF_FLOAT16_RGBA;
    case 12: return Ogre::PF_R16G16B16A16_UINT;
    case 13: return Ogre::PF_R16G16B16A16_SNORM;
    case 14: return Ogre::PF_R16G16B16A16_SINT;
    case 16: return Ogre::PF_FLOAT32_GR;
    case 17: return Ogre::PF_R32G32_UINT;
    case 18: return Ogre::PF_R32G32_SINT;
    case 24:
    case 25: return Ogre::PF_A2B10G10R10;
    case 26: return Ogre::PF_R11G11B10_FLOAT;
    case 28:
    case 29: return Ogre::PF_A8B8G8R8;
    case 30: return Ogre::PF_R8G8B8A8_UINT;
    case 31: return Ogre::PF_R8G8B8A8_SNORM;
    case 32: return Ogre::PF_R8G8B8A8_SINT;
    case 34: return Ogre::PF_FLOAT16_GR;
    case 35: return Ogre::PF_SHORT_GR;
    case 36: return Ogre::PF_R16G16_UINT;
    case 37: return Ogre::PF_R16G16_SNORM;
    case 38: return Ogre::PF_R16G16_SINT;
    case 41: return Ogre::PF_FLOAT32_R;
    case 42: return Ogre::PF_R32_UINT;
    case 43: return Ogre::PF_R32_SINT;
    case 49:
    case 50: return Ogre::PF_R8G8_UINT;
    case 52: return Ogre::PF_R8G8_SINT;
    case 54: return Ogre::PF_FLOAT16_R;
    case 56: return Ogre::PF_L16;
    case 57: return Ogre::PF_R16_UINT;
    case 58: return Ogre::PF_R16_SNORM;
    case 59: return Ogre::PF_R16_SINT;
    case 61: return Ogre::PF_R8;
    case 62: return Ogre::PF_R8_UINT;
    case 63: return Ogre::PF_R8_SNORM;
    case 64: return Ogre::PF_R8_SINT;
    case 65: return Ogre::PF_A8;
    case 80: return Ogre::PF_BC4_UNORM;
    case 81: return Ogre::PF_BC4_SNORM;
    case 83: return Ogre::PF_BC5_UNORM;
    case 84: return Ogre::PF_BC5_SNORM;
    case 85: return Ogre::PF_R5G6B5;
    case 86: return Ogre::PF_A1R5G5B5;
    case 87: return Ogre::PF_A8R8G8B8;
    case 88: return Ogre::PF_X8R8G8B8;
    case 95: return Ogre::PF_BC6H_UF16;
    case 96: return Ogre::PF_BC6H_SF16;
    case 98:
    case 99: return Ogre::PF_BC7_UNORM;
    default: return Ogre::PF_UNKNOWN;
    }
}

// An uncompressed DDS's bits a pixel and masks, matched against OGRE's
// pixel formats as OGRE's codec matches them (alpha only where the pixel
// format's flags give one; a format without alpha matches no alpha mask).
Ogre::PixelFormat ddsMaskFormat(const PictureHead& head) {
    const std::uint32_t bits = head.le(88, 4);
    const std::uint64_t masks[4] = {head.le(92, 4), head.le(96, 4), head.le(100, 4),
                                    (head.le(80, 4) & kDdsAlphaGiven) ? head.le(104, 4) : 0u};
    for (int format = Ogre::PF_UNKNOWN + 1; format < Ogre::PF_COUNT; ++format) {
        const auto pf = Ogre::PixelFormat(format);
        if (Ogre::PixelUtil::getNumElemBits(pf) != bits) continue;
        Ogre::uint64 formatMasks[4];
        int depths[4];
        Ogre::PixelUtil::getBitMasks(pf, formatMasks);
        Ogre::PixelUtil::getBitDepths(pf, depths);
        if (formatMasks[0] == masks[0] && formatMasks[1] == masks[1] && formatMasks[2] == masks[2] &&
            (formatMasks[3] == masks[3] || (masks[3] == 0 && depths[3] == 0)))
            return pf;
    }
    return Ogre::PF_UNKNOWN;
}

// What OGRE's DDS codec turns a compressed format into when the render
// system cannot take it, or cannot make the mipmaps of a picture without
// them: DXT1 to 8-bit RGB or RGBA (by its first block; RGBA reckoned here),
// DXT2 to 5 to RGBA, any other to nothing (PF_UNKNOWN: it then packs the
// decoded blocks to no format and throws). The format itself when kept.
Ogre::PixelFormat ddsDecodedFormat(Ogre::PixelFormat source, std::uint32_t mipmaps) {
    if (!Ogre::PixelUtil::isCompressed(source)) return source;
    const Ogre::RenderSystem* system = Ogre::Root::getSingletonPtr() ? Ogre::Root::getSingleton().getRenderSystem()
                                                                     : nullptr;
    const Ogre::RenderSystemCapabilities* caps = system ? system->getCapabilities() : nullptr;
    const bool kept = caps && caps->hasCapability(Ogre::RSC_TEXTURE_COMPRESSION_DXT) &&
                      (caps->hasCapability(Ogre::RSC_AUTOMIPMAP_COMPRESSED) || mipmaps > 0);
    if (kept) return source;
    switch (source) {
    case Ogre::PF_DXT1:
    case Ogre::PF_DXT2:
    case Ogre::PF_DXT3:
    case Ogre::PF_DXT4:
    case Ogre::PF_DXT5: return Ogre::PF_BYTE_RGBA;
    default: return Ogre::PF_UNKNOWN;
    }
}
}  // namespace

// DDS, as OGRE's codec reads it: a cube's six faces, else a volume's depth
// (whether the depth flag is set or not); the mipmaps the count gives (held
// in a byte, less one) when the mipmap flag is set; the four-character code
// only when the pixel format's flags say there is one, else the bits a pixel
// and masks. It reads every level of every face into what it allocates by
// the header: the file holds them all.
PictureClaim ddsClaim(const PictureHead& head) {
    PictureClaim claim;
    if (!head.startsWith("DDS ", 4)) return claim;
    if (!head.has(0, kDdsHeadBytes)) return cutHeadClaim("DDS", kDdsHeadBytes);
    // OGRE refuses a header or a pixel format of another size before it allocates.
    if (head.le(4, 4) != 124 || head.le(76, 4) != 32) return claim;
    claim.format = "DDS";
    claim.height = head.le(12, 4);
    claim.width = head.le(16, 4);
    const std::uint32_t caps1 = head.le(108, 4), caps2 = head.le(112, 4);
    const std::uint32_t mipmaps = (caps1 & kDdsMipmaps) ? std::uint8_t(head.le(28, 4) - 1) : 0;
    const bool cube = caps2 & kDdsCubeMap;
    if (!cube && (caps2 & kDdsVolume)) claim.depth = head.le(24, 4);
    const std::uint32_t faces = cube ? 6 : 1;
    claim.headBytes = kDdsHeadBytes;
    Ogre::PixelFormat source = Ogre::PF_UNKNOWN;
    if (head.le(80, 4) & kDdsFourCcGiven) {
        const std::uint32_t code = head.le(84, 4);
        if (code == fourCc("DX10")) {
            // OGRE reads one picture of an array, whatever its size says.
            if (!head.has(kDdsHeadBytes, kDdsTenHeadBytes))
                return cutHeadClaim("DDS", kDdsHeadBytes + kDdsTenHeadBytes);
            claim.headBytes += kDdsTenHeadBytes;
            source = ddsDxgiFormat(head.le(kDdsHeadBytes, 4));
        } else {
            source = ddsCodeFormat(code);
        }
    } else {
        source = ddsMaskFormat(head);
    }
    if (source == Ogre::PF_UNKNOWN) {
        claim.unreadFormat = true;
        return claim;
    }
    if (!withinSides(claim.width, claim.height, claim.depth)) return claim;
    const auto sides = [&claim](Ogre::PixelFormat format, std::uint32_t levels, std::uint32_t count) {
        return picturesBytes(format, levels, count, std::uint32_t(claim.width), std::uint32_t(claim.height),
                             std::uint32_t(claim.depth));
    };
    claim.fewestBytes = sides(source, mipmaps, faces);
    const Ogre::PixelFormat decoded = ddsDecodedFormat(source, mipmaps);
    claim.decodedBytes = sides(decoded, mipmaps, faces);
    if (decoded == Ogre::PF_UNKNOWN)
        claim.unreadable = "its " + Ogre::PixelUtil::getFormatName(source) +
                           " blocks, which OGRE 1.12 decompresses in no format for a render system that cannot "
                           "take them";
    return claim;
}

namespace {
// The pixel format OGRE 1.12's ETC codec gives a KTX's internal format (any other: ETC1).
Ogre::PixelFormat ktxPixelFormat(std::uint32_t internalFormat) {
    switch (internalFormat) {
    case 37492: return Ogre::PF_ETC2_RGB8;
    case 37496: return Ogre::PF_ETC2_RGBA8;
    case 37494: return Ogre::PF_ETC2_RGB8A1;
    case 35986: return Ogre::PF_ATC_RGB;
    case 35987: return Ogre::PF_ATC_RGBA_EXPLICIT_ALPHA;
    case 34798: return Ogre::PF_ATC_RGBA_INTERPOLATED_ALPHA;
    case 33777: return Ogre::PF_DXT1;
    case 33778: return Ogre::PF_DXT3;
    case 33779: return Ogre::PF_DXT5;
    case 0x8C00: return Ogre::PF_PVRTC_RGB4;
    case 0x8C01: return Ogre::PF_PVRTC_RGB2;
    case 0x8C02: return Ogre::PF_PVRTC_RGBA4;
    case 0x8C03: return Ogre::PF_PVRTC_RGBA2;
    default: break;
    }
    if (internalFormat >= 0x93B0 && internalFormat <= 0x93BD)
        return Ogre::PixelFormat(Ogre::PF_ASTC_RGBA_4X4_LDR + (internalFormat - 0x93B0));
    return Ogre::PF_ETC1_RGB8;
}

struct KtxFields {
    Ogre::PixelFormat format;
    std::uint32_t width, height, faces, levels;
};

// A KTX's fields, in this machine's byte order whatever the file's marker
// says (OGRE turns only the type round).
KtxFields ktxFields(const PictureHead& head) {
    return {ktxPixelFormat(head.le(28, 4)), head.le(36, 4), head.le(40, 4), head.le(52, 4), head.le(56, 4)};
}

// The levels halving the longer side to 1 makes.
std::uint32_t ktxMostLevels(const KtxFields& ktx) {
    std::uint32_t levels = 1;
    for (std::uint32_t side = std::max(ktx.width, ktx.height); side > 1; side /= 2) ++levels;
    return levels;
}

// OGRE's ETC codec allocates a KTX's levels for the faces it counts and
// makes a picture of one face, or six for a count above one; it reads the
// size of every level counted, where the file has ended too, and then the
// level's bytes of each face, as many as the size says, each face's where
// the levels before it end: each level's size must be the bytes OGRE holds
// for it (fewer leave what lay in memory in the picture, more are written
// past it), and the file holds them.
std::string ktxLevelsProblem(const PictureHead& head, const PictureClaim& claim) {
    const KtxFields ktx = ktxFields(head);
    const std::string claims = claimText(claim);
    if (ktx.levels > ktxMostLevels(ktx))
        return claims + ", in " + std::to_string(ktx.levels) + " levels, more than the " +
               std::to_string(ktxMostLevels(ktx)) + " its sides make";
    if (ktx.levels == 0)
        return claims + ", in 0 levels, which OGRE 1.12 reads as 256 levels it leaves unfilled";
    if (ktx.faces != 1 && ktx.faces != 6)
        return claims + " in " + std::to_string(ktx.faces) + " faces, where OGRE's codec makes pictures of 1 or 6";
    std::uint64_t at = claim.headBytes;
    std::uint32_t width = ktx.width, height = ktx.height;
    for (std::uint32_t level = 0; level < ktx.levels; ++level) {
        // (Past the file's end, the bytes it has.)
        std::uint64_t levelBytes = 0;
        for (std::uint64_t i = std::min<std::uint64_t>(at + 4, head.fileBytes()); i-- > at;)
            levelBytes = levelBytes << 8 | head.byte(std::size_t(i));
        const std::uint64_t held = Ogre::PixelUtil::getMemorySize(width, height, 1, ktx.format);
        if (levelBytes != held)
            return claims + ", whose level " + std::to_string(level) + " gives " + std::to_string(levelBytes) +
                   " bytes, " + (levelBytes > held ? "more" : "fewer") + " than the " + std::to_string(held) +
                   " bytes OGRE holds for it";
        at += 4 + levelBytes * ktx.faces;
        if (width != 1) width /= 2;
        if (height != 1) height /= 2;
    }
    return "";
}

PictureClaim ktxClaim(const PictureHead& head) {
    if (!head.has(0, kKtxHeadBytes)) return cutHeadClaim("KTX", kKtxHeadBytes);
    PictureClaim claim;
    claim.format = "KTX";
    const KtxFields ktx = ktxFields(head);
    claim.width = ktx.width;
    claim.height = ktx.height;
    claim.headBytes = kKtxHeadBytes + std::uint64_t(head.le(60, 4));
    claim.laterProblem = ktxLevelsProblem;
    const bool sane = ktx.levels >= 1 && ktx.levels <= ktxMostLevels(ktx) && (ktx.faces == 1 || ktx.faces == 6);
    if (!sane || !withinSides(claim.width, claim.height, 1)) return claim;
    // Each level's size, then its bytes for each face.
    claim.fewestBytes = 4.0 * ktx.levels + picturesBytes(ktx.format, ktx.levels - 1, ktx.faces, ktx.width, ktx.height, 1);
    claim.decodedBytes = picturesBytes(ktx.format, ktx.levels - 1, ktx.faces, ktx.width, ktx.height, 1);
    return claim;
}

// OGRE 1.12's ETC codec hands the image no result for a PKM, whatever it
// holds, and the image's load dereferences it.
std::string pkmRefusal(const PictureHead&, const PictureClaim&) {
    return "it is a PKM picture, which OGRE 1.12 cannot read without ending the process; a KTX holds the same "
           "ETC pictures";
}

// ETC in a PKM file: the padded and the drawn sides, big-endian; blocks of 8 bytes.
PictureClaim pkmClaim(const PictureHead& head) {
    if (!head.has(0, kPkmHeadBytes)) return cutHeadClaim("PKM", kPkmHeadBytes);
    PictureClaim claim;
    claim.format = "PKM";
    claim.width = std::max(head.be(8, 2), head.be(12, 2));
    claim.height = std::max(head.be(10, 2), head.be(14, 2));
    claim.headBytes = kPkmHeadBytes;
    claim.fewestBytes = std::ceil(claim.width / 4) * std::ceil(claim.height / 4) * 8;
    claim.laterProblem = pkmRefusal;
    return claim;
}
}  // namespace

PictureClaim etcClaim(const PictureHead& head) {
    // OGRE reads a KTX's whole header before it compares the identifier.
    if (head.startsWith(kKtxMagic, 12)) return ktxClaim(head);
    if (head.startsWith("PKM ", 4)) return pkmClaim(head);
    return PictureClaim();
}

namespace {
// The 2D block OGRE's ASTC codec takes for a volume's 3D block, the one of
// the nearest bit rate (a copy of its reckoning, in its float arithmetic).
void astcBlockOfBitRate(float bitRate, int& x, int& y) {
    const int sides[6] = {4, 5, 6, 8, 10, 12};
    float bestError = 1000, bestAspect = 1;
    for (int i = 0; i < 6; ++i)
        for (int j = i; j < 6; ++j) {
            const bool legal = j == i || j == i + 1 || (j == 3 && i == 1) || (j == 4 && i == 1) || (j == 4 && i == 2);
            if (!legal) continue;
            const float rate = 128.0f / float(sides[i] * sides[j]);
            const float error = std::fabs(rate - bitRate);
            const float aspect = float(sides[j]) / float(sides[i]);
            if (error < bestError || (error == bestError && aspect < bestAspect)) {
                x = sides[j];
                y = sides[i];
                bestError = error;
                bestAspect = aspect;
            }
        }
}

// The pixel format OGRE 1.12's ASTC codec gives a block (PF_UNKNOWN for none).
Ogre::PixelFormat astcFormat(int x, int y, int z) {
    if (z > 1) astcBlockOfBitRate(128.0f / float(x * y * z), x, y);
    static const struct {
        int x, y;
        Ogre::PixelFormat format;
    } blocks[] = {{4, 4, Ogre::PF_ASTC_RGBA_4X4_LDR},     {5, 4, Ogre::PF_ASTC_RGBA_5X4_LDR},
                  {5, 5, Ogre::PF_ASTC_RGBA_5X5_LDR},     {6, 5, Ogre::PF_ASTC_RGBA_6X5_LDR},
                  {6, 6, Ogre::PF_ASTC_RGBA_6X6_LDR},     {8, 5, Ogre::PF_ASTC_RGBA_8X5_LDR},
                  {8, 6, Ogre::PF_ASTC_RGBA_8X6_LDR},     {8, 8, Ogre::PF_ASTC_RGBA_8X8_LDR},
                  {10, 5, Ogre::PF_ASTC_RGBA_10X5_LDR},   {10, 6, Ogre::PF_ASTC_RGBA_10X6_LDR},
                  {10, 8, Ogre::PF_ASTC_RGBA_10X8_LDR},   {10, 10, Ogre::PF_ASTC_RGBA_10X10_LDR},
                  {12, 10, Ogre::PF_ASTC_RGBA_12X10_LDR}, {12, 12, Ogre::PF_ASTC_RGBA_12X12_LDR}};
    // OGRE's codec picks the block's format by its width first, so a
    // width of 4 is 4 x 4 whatever the height.
    if (x == 4) return Ogre::PF_ASTC_RGBA_4X4_LDR;
    for (const auto& block : blocks)
        if (block.x == x && block.y == y) return block.format;
    return Ogre::PF_UNKNOWN;
}
}  // namespace

// ASTC: the block's sides, then the picture's, 24 bits each; one picture
// without mipmaps, its blocks of the format OGRE's codec picks for the
// block (a volume's by its bit rate), as many bytes as that format's slices
// take, which it reads into what it allocates.
PictureClaim astcClaim(const PictureHead& head) {
    PictureClaim claim;
    if (!head.startsWith("\x13\xAB\xA1\x5C", 4)) return claim;
    if (!head.has(0, kAstcHeadBytes)) return cutHeadClaim("ASTC", kAstcHeadBytes);
    claim.format = "ASTC";
    claim.width = head.le(7, 3);
    claim.height = head.le(10, 3);
    claim.depth = head.le(13, 3);
    claim.headBytes = kAstcHeadBytes;
    const Ogre::PixelFormat format = astcFormat(int(head.byte(4)), int(head.byte(5)), int(head.byte(6)));
    if (format == Ogre::PF_UNKNOWN) {
        claim.unreadFormat = true;
        return claim;
    }
    if (!withinSides(claim.width, claim.height, claim.depth)) return claim;
    claim.fewestBytes = picturesBytes(format, 0, 1, std::uint32_t(claim.width), std::uint32_t(claim.height),
                                      std::uint32_t(claim.depth));
    claim.decodedBytes = claim.fewestBytes;
    return claim;
}

}  // namespace qv::loader::pictures
