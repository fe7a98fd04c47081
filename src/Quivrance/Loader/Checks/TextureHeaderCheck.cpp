#include "Quivrance/Loader/Checks/MediaStreamCheck.h"

#include <OgreImage.h>
#include <OgrePixelFormat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "OgreChanges/PictureContent.h"

namespace qv::loader {

namespace {
// The fewest bytes a block of pixels takes in any format OGRE's codecs read:
// 16 bytes for 12 x 12 pixels (the largest compressed block). A claim of
// pixels is held to that where the format's own rate is not known.
constexpr double kFewestBytesPerPixel = 16.0 / (12 * 12);
constexpr std::uint32_t kDdsVolume = 0x200000;
constexpr std::uint32_t kDdsFourCcGiven = 0x4;
constexpr std::uint32_t kDdsCubeMap = 0x200;
constexpr std::size_t kDdsHeadBytes = 4 + 124;
constexpr std::size_t kDdsTenHeadBytes = 20;
constexpr std::size_t kKtxHeadBytes = 64;
constexpr const char* kKtxMagic = "\xABKTX 11\xBB\r\n\x1A\n";

// The head of a picture: its bytes (all, or the first of them) and the file's size.
class PictureHead {
public:
    PictureHead(const std::string& bytes, std::uint64_t fileBytes, const PictureBytesAt& bytesAt)
        : mBytes(bytes), mFileBytes(fileBytes), mBytesAt(bytesAt) {}

    bool has(std::size_t at, std::size_t count) const { return at <= mBytes.size() && mBytes.size() - at >= count; }
    bool startsWith(const char* magic, std::size_t count) const {
        return has(0, count) && std::memcmp(mBytes.data(), magic, count) == 0;
    }
    std::uint32_t le(std::size_t at, std::size_t count) const {
        std::uint32_t value = 0;
        for (std::size_t i = count; i-- > 0;) value = value << 8 | byte(at + i);
        return value;
    }
    std::uint32_t be(std::size_t at, std::size_t count) const {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) value = value << 8 | byte(at + i);
        return value;
    }
    unsigned byte(std::size_t at) const { return static_cast<unsigned char>(mBytes[at]); }
    const std::string& bytes() const { return mBytes; }
    // `count` bytes at `at` of the file, fewer where it ends: from the head
    // where it holds them, else read from the file.
    std::string bytesAt(std::uint64_t at, std::size_t count) const {
        if (at <= mBytes.size() && (mBytes.size() - at >= count || !mBytesAt)) return mBytes.substr(at, count);
        return mBytesAt ? mBytesAt(at, count) : std::string();
    }
    std::uint64_t fileBytes() const { return mFileBytes; }

private:
    const std::string& mBytes;
    std::uint64_t mFileBytes;
    const PictureBytesAt& mBytesAt;
};

// What a header claims: its sides, and the fewest bytes its pixels take
// past its header (0: its file is not held to them).
struct PictureClaim {
    const char* format = nullptr;  // null: no picture this check knows
    double width = 0, height = 0, depth = 1;
    double fewestBytes = 0;
    std::uint64_t headBytes = 0;
    // A header its file cuts short, of a codec that reads the whole header
    // whatever the file holds (the rest is what lay in memory): its bytes.
    std::uint64_t cutHeadBytes = 0;
    // A pixel format OGRE's codec does not read: it throws, and leaks what
    // it allocated for the picture before.
    bool unreadFormat = false;
};

// The claim of a picture of the format whose header is cut short.
PictureClaim cutHeadClaim(const char* format, std::uint64_t headBytes) {
    PictureClaim claim;
    claim.format = format;
    claim.cutHeadBytes = headBytes;
    return claim;
}

double blockCount(double pixels, double side) { return std::ceil(pixels / side); }

// The bytes of a 4 x 4-block compressed level of `blockBytes` a block.
double blockBytes(const PictureClaim& claim, double bytesPerBlock) {
    return blockCount(claim.width, 4) * blockCount(claim.height, 4) * claim.depth * bytesPerBlock;
}

double fewestAnyFormat(const PictureClaim& claim) {
    return claim.width * claim.height * claim.depth * kFewestBytesPerPixel;
}

// The extended header's DXGI formats OGRE 1.12's DDS codec reads.
bool ogreReadsDxgiFormat(std::uint32_t format) {
    static const std::uint32_t read[] = {2,  3,  4,  6,  7,  8,  10, 12, 13, 14, 16, 17, 18, 24, 25, 26, 28, 29,
                                         30, 31, 32, 34, 35, 36, 37, 38, 41, 42, 43, 49, 50, 52, 54, 56, 57, 58,
                                         59, 61, 62, 63, 64, 65, 80, 81, 83, 84, 85, 86, 87, 88, 95, 96, 98, 99};
    return std::find(std::begin(read), std::end(read), format) != std::end(read);
}

// The four-character codes OGRE 1.12's DDS codec reads, and the numbers of
// Direct3D's float formats it takes in their place.
bool ogreReadsFourCc(const std::string& fourCc, std::uint32_t number) {
    static const char* const read[] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "ATI1",
                                       "BC4U", "BC4S", "ATI2", "BC5U", "BC5S"};
    return (number >= 111 && number <= 116) ||
           std::any_of(std::begin(read), std::end(read), [&](const char* code) { return fourCc == code; });
}

// An uncompressed DDS's bits a pixel and masks, matched against OGRE's
// pixel formats as OGRE's codec matches them (alpha only where the pixel
// format's flags give one; a format without alpha matches no alpha mask).
bool ogreReadsDdsMasks(const PictureHead& head) {
    const std::uint32_t bits = head.le(88, 4);
    const std::uint64_t masks[4] = {head.le(92, 4), head.le(96, 4), head.le(100, 4),
                                    (head.le(80, 4) & 0x1) ? head.le(104, 4) : 0u};
    for (int format = Ogre::PF_UNKNOWN + 1; format < Ogre::PF_COUNT; ++format) {
        const auto pf = Ogre::PixelFormat(format);
        if (Ogre::PixelUtil::getNumElemBits(pf) != bits) continue;
        Ogre::uint64 formatMasks[4];
        int depths[4];
        Ogre::PixelUtil::getBitMasks(pf, formatMasks);
        Ogre::PixelUtil::getBitDepths(pf, depths);
        if (formatMasks[0] == masks[0] && formatMasks[1] == masks[1] && formatMasks[2] == masks[2] &&
            (formatMasks[3] == masks[3] || (masks[3] == 0 && depths[3] == 0)))
            return true;
    }
    return false;
}

// DDS: the sides, the depth of a volume, six faces of a cube; the level's
// bytes by the block compression or the bits a pixel the header names.
PictureClaim ddsClaim(const PictureHead& head) {
    PictureClaim claim;
    if (!head.startsWith("DDS ", 4)) return claim;
    if (!head.has(0, kDdsHeadBytes)) return cutHeadClaim("DDS", kDdsHeadBytes);
    claim.format = "DDS";
    claim.height = head.le(12, 4);
    claim.width = head.le(16, 4);
    // As OGRE's codec reads it: a cube's six faces, else a volume's depth
    // (whether the depth flag is set or not); the four-character code only
    // when the pixel format's flag says there is one, else the bits a pixel.
    const std::uint32_t caps2 = head.le(112, 4);
    const bool cube = caps2 & kDdsCubeMap;
    if (!cube && (caps2 & kDdsVolume)) claim.depth = std::max<std::uint32_t>(head.le(24, 4), 1);
    const double faces = cube ? 6 : 1;
    const bool fourCcGiven = head.le(80, 4) & kDdsFourCcGiven;
    const std::string fourCc = fourCcGiven ? head.bytes().substr(84, 4) : std::string();
    const std::uint32_t bitsPerPixel = head.le(88, 4);
    claim.headBytes = kDdsHeadBytes;
    double level = 0;
    if (fourCc == "DXT1" || fourCc == "ATI1" || fourCc == "BC4U" || fourCc == "BC4S") {
        level = blockBytes(claim, 8);
    } else if (fourCc == "DXT2" || fourCc == "DXT3" || fourCc == "DXT4" || fourCc == "DXT5" || fourCc == "ATI2" ||
               fourCc == "BC5U" || fourCc == "BC5S") {
        level = blockBytes(claim, 16);
    } else if (fourCc == "DX10") {
        if (!head.has(kDdsHeadBytes, kDdsTenHeadBytes)) return cutHeadClaim("DDS", kDdsHeadBytes + kDdsTenHeadBytes);
        // OGRE reads one picture of the array, whatever its size says.
        claim.headBytes += kDdsTenHeadBytes;
        const std::uint32_t format = head.le(128, 4);
        claim.unreadFormat = !ogreReadsDxgiFormat(format);
        // The block-compressed formats: BC1 and BC4 take 8 bytes a block, BC2, 3, 5, 6 and 7 16.
        const bool eight = (format >= 70 && format <= 72) || (format >= 79 && format <= 81);
        const bool sixteen = (format >= 73 && format <= 78) || (format >= 82 && format <= 84) ||
                             (format >= 94 && format <= 99);
        level = eight ? blockBytes(claim, 8) : sixteen ? blockBytes(claim, 16) : fewestAnyFormat(claim);
    } else if (!fourCcGiven && bitsPerPixel > 0) {
        level = claim.width * claim.height * claim.depth * bitsPerPixel / 8;
    } else {
        level = fewestAnyFormat(claim);
    }
    claim.fewestBytes = level * faces;
    if (fourCcGiven && fourCc != "DX10") claim.unreadFormat = !ogreReadsFourCc(fourCc, head.le(84, 4));
    if (!fourCcGiven) claim.unreadFormat = !ogreReadsDdsMasks(head);
    return claim;
}

// ETC in a PKM file: the padded and the drawn sides, big-endian; blocks of 8 bytes at least.
PictureClaim pkmClaim(const PictureHead& head) {
    PictureClaim claim;
    if (!head.startsWith("PKM ", 4)) return claim;
    // OGRE's codec takes any file of the mark for a PKM, however short.
    if (!head.has(0, 16)) return cutHeadClaim("PKM", 16);
    claim.format = "PKM";
    claim.width = std::max(head.be(8, 2), head.be(12, 2));
    claim.height = std::max(head.be(10, 2), head.be(14, 2));
    claim.headBytes = 16;
    claim.fewestBytes = blockBytes(claim, 8);
    return claim;
}

// The pixel format OGRE 1.12's ETC codec gives a KTX's internal format.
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

// KTX, as OGRE's codec reads it: its numbers in this machine's byte order
// whatever the file's marker says (OGRE turns only the type round), one
// slice, the faces; the first level's bytes in OGRE's format.
PictureClaim ktxClaim(const PictureHead& head) {
    PictureClaim claim;
    if (!head.startsWith(kKtxMagic, 12)) return claim;
    if (!head.has(0, kKtxHeadBytes)) return cutHeadClaim("KTX", kKtxHeadBytes);
    claim.format = "KTX";
    claim.width = head.le(36, 4);
    claim.height = head.le(40, 4);
    const double faces = std::max(head.le(52, 4), 1u);
    claim.headBytes = kKtxHeadBytes + std::uint64_t(head.le(60, 4));
    if (claim.width <= kMaxPictureSide && claim.height <= kMaxPictureSide)
        claim.fewestBytes = faces * double(Ogre::PixelUtil::getMemorySize(std::uint32_t(claim.width),
                                                                          std::uint32_t(claim.height), 1,
                                                                          ktxPixelFormat(head.le(28, 4))));
    return claim;
}

// OGRE allocates a KTX's levels (the count held in a byte) for each face
// and reads each level's bytes, as many as the level says, where the
// levels before it end: "" when every level fits in what it allocates.
std::string ktxLevelProblem(const PictureHead& head, const PictureClaim& claim) {
    const std::uint32_t faces = head.le(52, 4);
    const std::uint32_t levels = head.le(56, 4);
    if (faces == 0) return "";  // OGRE reads no level's bytes then
    const std::uint64_t held =
        Ogre::Image::calculateSize(std::uint8_t(levels - 1), faces, std::uint32_t(claim.width),
                                   std::uint32_t(claim.height), 1, ktxPixelFormat(head.le(28, 4)));
    const std::uint64_t faceRoom = held / faces;
    std::uint64_t at = claim.headBytes;
    std::uint64_t offset = 0;
    for (std::uint32_t level = 0; level < levels && at < head.fileBytes(); ++level) {
        const std::string sizeBytes = head.bytesAt(at, 4);
        std::uint64_t levelBytes = 0;
        for (std::size_t i = sizeBytes.size(); i-- > 0;)
            levelBytes = levelBytes << 8 | static_cast<unsigned char>(sizeBytes[i]);
        if (offset + levelBytes > faceRoom)
            return "level " + std::to_string(level) + " gives " + std::to_string(levelBytes) +
                   " bytes, more than the " + std::to_string(faceRoom - offset) + " bytes OGRE holds for it";
        at += 4 + levelBytes * faces;
        offset += levelBytes;
    }
    return "";
}

// ASTC: the block's sides, then the picture's, 24 bits each; 16 bytes a block.
PictureClaim astcClaim(const PictureHead& head) {
    PictureClaim claim;
    if (!head.startsWith("\x13\xAB\xA1\x5C", 4)) return claim;
    if (!head.has(0, 16)) return cutHeadClaim("ASTC", 16);
    claim.format = "ASTC";
    claim.width = head.le(7, 3);
    claim.height = head.le(10, 3);
    claim.depth = std::max<std::uint32_t>(head.le(13, 3), 1);
    claim.headBytes = 16;
    const double sides[3] = {double(std::max(head.byte(4), 1u)), double(std::max(head.byte(5), 1u)),
                             double(std::max(head.byte(6), 1u))};
    claim.fewestBytes = blockCount(claim.width, sides[0]) * blockCount(claim.height, sides[1]) *
                        blockCount(claim.depth, sides[2]) * 16;
    return claim;
}

// BMP: the sides (negative for rows from the top) and bits a pixel of its
// header; rows of whole 4 bytes when not run-length encoded.
PictureClaim bmpClaim(const PictureHead& head) {
    PictureClaim claim;
    if (!head.startsWith("BM", 2) || !head.has(0, 30)) return claim;
    claim.format = "BMP";
    const bool core = head.le(14, 4) == 12;
    double bits = 0;
    std::uint32_t compression = 0;
    if (core) {
        claim.width = head.le(18, 2);
        claim.height = head.le(20, 2);
        bits = head.le(24, 2);
    } else {
        claim.width = std::abs(double(std::int32_t(head.le(18, 4))));
        claim.height = std::abs(double(std::int32_t(head.le(22, 4))));
        bits = head.le(28, 2);
        compression = head.has(30, 4) ? head.le(30, 4) : 0;
    }
    claim.headBytes = head.le(10, 4);
    // Uncompressed or given by bit fields.
    if (compression == 0 || compression == 3) claim.fewestBytes = claim.height * std::ceil(claim.width * bits / 32) * 4;
    return claim;
}

// Whether the STBI plug-in's decoder takes the header for a TGA's, as it
// tests a file no other format's mark claims: a colour map or none, an
// image type and bits a pixel it reads, sides of a pixel at least.
bool stbiTakesAsTga(const PictureHead& head) {
    const auto oneOf = [](unsigned value, std::initializer_list<unsigned> values) {
        return std::find(values.begin(), values.end(), value) != values.end();
    };
    const unsigned colourMap = head.byte(1), type = head.byte(2), bits = head.byte(16);
    if (colourMap > 1) return false;
    if (colourMap == 1 && (!oneOf(type, {1, 9}) || !oneOf(head.byte(7), {8, 15, 16, 24, 32}) || !oneOf(bits, {8, 16})))
        return false;
    if (colourMap == 0 && !oneOf(type, {2, 3, 10, 11})) return false;
    return head.le(12, 2) >= 1 && head.le(14, 2) >= 1 && oneOf(bits, {8, 15, 16, 24, 32});
}

// TGA, known by no mark but its decoder's test: the sides and bits a pixel;
// uncompressed pixels one after the other, run-length ones 128 in a packet
// at most.
PictureClaim tgaClaim(const PictureHead& head) {
    PictureClaim claim;
    if (!head.has(0, 18) || !stbiTakesAsTga(head)) return claim;
    claim.format = "TGA";
    claim.width = head.le(12, 2);
    claim.height = head.le(14, 2);
    const double pixelBytes = std::ceil(head.byte(16) / 8.0);
    const unsigned type = head.byte(2);
    claim.headBytes = 18 + head.byte(0) + std::uint64_t(head.le(5, 2)) * ((head.byte(7) + 7) / 8);
    const double pixels = claim.width * claim.height;
    if (type >= 1 && type <= 3) claim.fewestBytes = pixels * pixelBytes;
    if (type >= 9 && type <= 11) claim.fewestBytes = std::ceil(pixels / 128) * (1 + pixelBytes);
    return claim;
}

// GIF, PSD and Softimage PIC: the sides of their headers.
PictureClaim sidesOnlyClaim(const PictureHead& head) {
    PictureClaim claim;
    if ((head.startsWith("GIF87a", 6) || head.startsWith("GIF89a", 6)) && head.has(0, 10)) {
        claim.format = "GIF";
        claim.width = head.le(6, 2);
        claim.height = head.le(8, 2);
    } else if (head.startsWith("8BPS", 4) && head.has(0, 22)) {
        claim.format = "PSD";
        claim.height = head.be(14, 4);
        claim.width = head.be(18, 4);
    } else if (head.startsWith("\x53\x80\xF6\x34", 4) && head.has(0, 96) && head.bytes().compare(88, 4, "PICT") == 0) {
        claim.format = "PIC";
        claim.width = head.be(92, 2);
        claim.height = head.be(94, 2);
    }
    return claim;
}

// The bytes of a Softimage PIC read as the STBI plug-in's decoder reads
// them: at the end it reads zeros without moving, and a read of the end
// is told by where it stands after (a count, the packets) or before (a
// pixel's channels).
class PicReader {
public:
    explicit PicReader(const std::string& bytes) : mBytes(bytes) {}
    unsigned byte() { return mAt < mBytes.size() ? static_cast<unsigned char>(mBytes[mAt++]) : 0; }
    unsigned be16() {
        const unsigned high = byte();
        return high << 8 | byte();
    }
    bool atEnd() const { return mAt >= mBytes.size(); }
    // A pixel's channels (`count` of them), `pixels` times over: false where the file ends first.
    bool channels(std::uint64_t count, std::uint64_t pixels) {
        if (count * pixels > mBytes.size() - mAt) return false;
        mAt += count * pixels;
        return true;
    }
    void skipTo(std::size_t at) { mAt = std::min(at, mBytes.size()); }

private:
    const std::string& mBytes;
    std::size_t mAt = 0;
};

struct PicPacket {
    unsigned type = 0;
    unsigned channels = 0;  // of red, green, blue and alpha, the ones it gives
};

bool picRowPacket(PicReader& reader, const PicPacket& packet, std::uint32_t width) {
    std::uint32_t left = width;
    switch (packet.type) {
    case 0: return reader.channels(packet.channels, width);
    case 1:
        while (left > 0) {
            const std::uint32_t count = reader.byte();
            if (reader.atEnd() || !reader.channels(packet.channels, 1)) return false;
            left -= std::min(count, left);
        }
        return true;
    case 2:
        while (left > 0) {
            std::uint32_t count = reader.byte();
            if (reader.atEnd()) return false;
            const bool repeated = count >= 128;
            count = !repeated ? count + 1 : count == 128 ? reader.be16() : count - 127;
            if (count > left || !reader.channels(packet.channels, repeated ? 1 : count)) return false;
            left -= count;
        }
        return true;
    default: return false;
    }
}

// "" when the STBI plug-in reads every packet and row of the PIC, else what
// it fails on: a failure of its decoder there ends the process (it converts
// the picture it dropped, to channels it has not counted yet).
std::string picPacketsProblem(const std::string& bytes, std::uint32_t width, std::uint32_t height) {
    PicReader reader(bytes);
    reader.skipTo(104);
    std::vector<PicPacket> packets;
    for (bool chained = true; chained;) {
        if (packets.size() == 10) return "more than 10 packets";
        chained = reader.byte() != 0;
        const unsigned size = reader.byte();
        PicPacket packet;
        packet.type = reader.byte();
        const unsigned channels = reader.byte() & 0xF0;
        packet.channels = (channels >> 7 & 1) + (channels >> 6 & 1) + (channels >> 5 & 1) + (channels >> 4 & 1);
        if (reader.atEnd()) return "its packets are cut short";
        if (size != 8) return "a packet of " + std::to_string(size) + " bits a channel, not 8";
        packets.push_back(packet);
    }
    for (std::uint32_t row = 0; row < height; ++row)
        for (const PicPacket& packet : packets)
            if (!picRowPacket(reader, packet, width))
                return packet.type > 2 ? "a packet of compression " + std::to_string(packet.type) + ", none it knows"
                                       : "row " + std::to_string(row) + " is cut short or overruns its width";
    return "";
}

// The numbers after the magic of a netpbm (P5, P6) or a Radiance picture's
// resolution line ("-Y 480 +X 640"): the first `count` numbers from `at`,
// passing over comments ('#' to the line's end) and other words; how many
// there are of them.
int numbersFrom(const std::string& text, std::size_t at, double* numbers, int count) {
    int found = 0;
    while (at < text.size() && found < count) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '#') {
            at = text.find('\n', at);
            if (at == std::string::npos) return found;
        } else if (std::isdigit(c)) {
            double value = 0;
            for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
                value = value * 10 + (text[at] - '0');
            numbers[found++] = value;
            continue;
        }
        ++at;
    }
    return found;
}

// "" unless a Radiance picture's run-length rows end with its file: the
// STBI plug-in's decoder reads a row's counts on past the end, where each
// reads as 0, a count that takes no pixel, and loops without end. `at` is
// where its rows begin (after the resolution line). Rows the decoder
// refuses, or reads unpacked, are left to it.
std::string hdrRowsProblem(const std::string& bytes, std::size_t at, std::uint32_t width, std::uint32_t height) {
    // Narrower or wider rows are read unpacked, four bytes a pixel.
    if (width < 8 || width >= 32768) return "";
    auto next = [&bytes, &at]() -> int { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : -1; };
    const auto byteOrZero = [&next] { return std::max(next(), 0); };
    for (std::uint32_t row = 0; row < height; ++row) {
        const int c1 = byteOrZero(), c2 = byteOrZero();
        int length = byteOrZero();
        // A row not packed: the decoder reads the rest unpacked.
        if (c1 != 2 || c2 != 2 || (length & 0x80)) return "";
        length = length << 8 | byteOrZero();
        if (std::uint32_t(length) != width) return "";
        for (int channel = 0; channel < 4; ++channel) {
            for (std::uint32_t done = 0; done < width;) {
                int count = next();
                if (count < 0)
                    return "row " + std::to_string(row) + "'s run-length data ends before the row does";
                const bool run = count > 128;
                if (run) {
                    count -= 128;
                    next();
                }
                if (std::uint32_t(count) > width - done) return "";  // refused by the decoder
                if (!run)
                    for (int byte = 0; byte < count; ++byte) next();
                done += std::uint32_t(count);
            }
        }
    }
    return "";
}

// Where a Radiance picture's resolution line begins, as the decoder reads
// its header: after the first line, the lines up to one that is empty or
// begins with a NUL byte (which it takes for empty); npos when none ends it.
std::size_t hdrResolutionLine(const std::string& bytes) {
    for (std::size_t line = bytes.find('\n'); line != std::string::npos && ++line < bytes.size();) {
        const bool last = bytes[line] == '\n' || bytes[line] == '\0';
        line = bytes.find('\n', line);
        if (last) return line == std::string::npos ? line : line + 1;
    }
    return std::string::npos;
}

// Where a Radiance picture's rows begin: after its resolution line; npos
// when there is none.
std::size_t hdrRowsStart(const std::string& bytes) {
    const std::size_t resolution = hdrResolutionLine(bytes);
    if (resolution == std::string::npos) return resolution;
    const std::size_t end = bytes.find('\n', resolution);
    return end == std::string::npos ? std::string::npos : end + 1;
}

PictureClaim textHeadedClaim(const PictureHead& head) {
    PictureClaim claim;
    const std::string& bytes = head.bytes();
    double numbers[3] = {};
    // The decoder takes a missing maximum for 0, one byte a sample.
    if ((head.startsWith("P5", 2) || head.startsWith("P6", 2)) && numbersFrom(bytes, 2, numbers, 3) >= 2) {
        claim.format = "PNM";
        claim.width = numbers[0];
        claim.height = numbers[1];
        const double sampleBytes = numbers[2] > 255 ? 2 : 1;
        claim.fewestBytes = claim.width * claim.height * (bytes[1] == '6' ? 3 : 1) * sampleBytes;
        claim.headBytes = 0;  // the header's own bytes are few beside the pixels
    } else if (head.startsWith("#?RADIANCE", 10) || head.startsWith("#?RGBE", 6)) {
        const std::size_t resolution = hdrResolutionLine(bytes);
        if (resolution == std::string::npos || numbersFrom(bytes, resolution, numbers, 2) < 2) return claim;
        claim.format = "HDR";
        claim.height = numbers[0];
        claim.width = numbers[1];
    }
    return claim;
}

PictureClaim claimOf(const PictureHead& head, bool tgaByName) {
    PictureClaim (*const readers[])(const PictureHead&) = {ddsClaim, pkmClaim,       ktxClaim,      astcClaim,
                                                           bmpClaim, sidesOnlyClaim, textHeadedClaim};
    for (auto reader : readers) {
        PictureClaim claim = reader(head);
        if (claim.format) return claim;
    }
    return tgaByName ? tgaClaim(head) : PictureClaim();
}

// A side as a whole number; one of more digits than a whole number holds
// (a netpbm's side may have any number) in three.
std::string sideText(double side) {
    if (side < 1e18) return std::to_string(std::uint64_t(side));
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", side);
    return text;
}

// OGRE reads the size of each level a KTX's header counts, of every face or
// none, where the file has ended too: more levels than halving its longer
// side to 1 makes (4 thousand million of them) it reads for seconds.
std::string ktxLevelCountProblem(const PictureHead& head, const PictureClaim& claim) {
    const std::uint32_t levels = head.le(56, 4);
    std::uint32_t mostLevels = 1;
    for (double side = std::max(claim.width, claim.height); side > 1; side = std::floor(side / 2)) ++mostLevels;
    if (levels <= mostLevels) return "";
    return "in " + std::to_string(levels) + " levels, more than the " + std::to_string(mostLevels) + " its sides make";
}
}  // namespace

std::string textureHeaderProblem(const std::string& head, std::uint64_t fileBytes, bool tgaByName,
                                 const PictureBytesAt& bytesAt) {
    // PNG and JPEG content, under whatever name, is the game's codecs' to
    // judge: their libraries hold it to the bounds (OgreChanges/PictureCodecs.h).
    if (qv::ogre::pictureContentOf(head.data(), head.size()) != qv::ogre::PictureContent::Other) return "";
    const PictureHead picture(head, fileBytes, bytesAt);
    const PictureClaim claim = claimOf(picture, tgaByName);
    if (!claim.format) return "";
    if (claim.cutHeadBytes)
        return "its " + std::string(claim.format) + " header is cut short: the file has " + std::to_string(fileBytes) +
               " bytes, the header " + std::to_string(claim.cutHeadBytes);
    const std::string claims = "its " + std::string(claim.format) + " header claims " + sideText(claim.width) +
                               " x " + sideText(claim.height) + " pixels";
    // A picture of no pixels draws nothing; one of no side at all (an ASTC
    // of 0 x 0) makes its texture ask for mipmaps down from it without end.
    if (claim.width == 0 || claim.height == 0) return claims + ", a picture without pixels";
    if (claim.width > kMaxPictureSide || claim.height > kMaxPictureSide || claim.depth > kMaxPictureSide)
        return claims + (claim.depth > 1 ? " (" + sideText(claim.depth) + " deep)" : "") + ", more than " +
               std::to_string(kMaxPictureSide) + " on a side";
    const double left = fileBytes > claim.headBytes ? double(fileBytes - claim.headBytes) : 0;
    if (claim.fewestBytes > left)
        return claims + (claim.depth > 1 ? " (" + sideText(claim.depth) + " deep)" : "") + ", which take " +
               sideText(std::ceil(claim.fewestBytes)) + " bytes at least, more than the " + std::to_string(fileBytes) +
               " bytes of the file";
    if (claim.unreadFormat) return claims + ", in a pixel format OGRE 1.12 does not read";
    if (std::strcmp(claim.format, "PIC") == 0) {
        const std::string packets =
            picPacketsProblem(fileBytes > head.size() ? picture.bytesAt(0, fileBytes) : head, std::uint32_t(claim.width),
                              std::uint32_t(claim.height));
        if (!packets.empty()) return claims + ", which OGRE's decoder cannot read: " + packets;
    }
    if (std::strcmp(claim.format, "HDR") == 0) {
        const std::string bytes = fileBytes > head.size() ? picture.bytesAt(0, fileBytes) : head;
        const std::size_t rows = hdrRowsStart(bytes);
        const std::string problem =
            rows == std::string::npos
                ? ""
                : hdrRowsProblem(bytes, rows, std::uint32_t(claim.width), std::uint32_t(claim.height));
        if (!problem.empty()) return claims + ", which OGRE's decoder cannot read: " + problem;
    }
    if (std::strcmp(claim.format, "KTX") == 0) {
        const std::string levels = ktxLevelProblem(picture, claim);
        if (!levels.empty()) return claims + ", whose " + levels;
        const std::string count = ktxLevelCountProblem(picture, claim);
        if (!count.empty()) return claims + ", " + count;
    }
    // OGRE 1.12's ETC codec hands the image no result for a PKM, whatever
    // it holds, and the image's load dereferences it.
    if (std::strcmp(claim.format, "PKM") == 0)
        return "it is a PKM picture, which OGRE 1.12 cannot read without ending the process; a KTX holds the same "
               "ETC pictures";
    return "";
}

}  // namespace qv::loader
