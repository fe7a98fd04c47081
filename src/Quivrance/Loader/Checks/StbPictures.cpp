#include "Quivrance/Loader/Checks/PictureReaders.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// BMP, TGA, PSD and netpbm pictures, read as the STBI plug-in's decoder
// (stb_image 2.23) reads them, which reads zeros past a file's end.

namespace qv::loader::pictures {

namespace {
// Where a skip of stb_image's lands: `by` bytes on, or (a negative count,
// as the decoder takes a number of 31 bits and more) the file's end.
std::uint64_t stbSkip(const PictureHead& head, std::uint64_t at, std::int64_t by) {
    return by < 0 ? head.fileBytes() : at + std::uint64_t(by);
}

// A BMP's layout as the decoder reads it.
struct BmpLayout {
    bool read = false;  // false: the decoder refuses the header before it allocates
    std::uint32_t width = 0, height = 0, bits = 0;
    std::uint32_t masks[4] = {};  // red, green, blue, alpha
    bool easy = false;            // 24 bits, or 32 of the usual masks: the masks are not read
    bool masksKnown = true;       // false: a mask of no bit, which the decoder refuses
    std::int64_t paletteColours = 0;
    std::uint64_t pixelsAt = 0;  // where the rows begin
    std::uint64_t rowBytes = 0;  // padded to 4 bytes
};

BmpLayout bmpLayout(const PictureHead& head) {
    BmpLayout bmp;
    const std::uint32_t headerBytes = head.fileLe(14, 4);
    const bool core = headerBytes == 12;
    const std::int32_t offset = std::int32_t(head.fileLe(10, 4));
    bmp.width = core ? head.fileLe(18, 2) : head.fileLe(18, 4);
    bmp.height = core ? head.fileLe(20, 2) : std::uint32_t(std::abs(double(std::int32_t(head.fileLe(22, 4)))));
    if (head.fileLe(core ? 22 : 26, 2) != 1) return bmp;
    bmp.bits = head.fileLe(core ? 24 : 28, 2);
    const std::uint32_t compression = core ? 0 : head.fileLe(30, 4);
    if (compression == 1 || compression == 2) return bmp;  // run-length coded: refused
    if (headerBytes == 40 || headerBytes == 56) {
        if (bmp.bits == 16 || bmp.bits == 32) {
            if (compression == 0 && bmp.bits == 32) {
                bmp.masks[0] = 0xFF0000, bmp.masks[1] = 0xFF00, bmp.masks[2] = 0xFF, bmp.masks[3] = 0xFF000000;
            } else if (compression == 0) {
                bmp.masks[0] = 31u << 10, bmp.masks[1] = 31u << 5, bmp.masks[2] = 31;
            } else if (compression == 3) {
                for (int i = 0; i < 3; ++i) bmp.masks[i] = head.fileLe(14 + headerBytes + 4 * i, 4);
                if (bmp.masks[0] == bmp.masks[1] && bmp.masks[1] == bmp.masks[2]) return bmp;
            } else {
                return bmp;
            }
        }
    } else if (!core) {
        for (int i = 0; i < 4; ++i) bmp.masks[i] = head.fileLe(54 + 4 * i, 4);
    }
    bmp.read = true;
    const std::uint64_t headEnd = 14 + headerBytes;
    if (bmp.bits < 16) {
        // The palette's colours come from the offset of the pixels, less the headers.
        bmp.paletteColours = core ? (std::int64_t(offset) - 14 - 24) / 3 : (std::int64_t(offset) - 14 - headerBytes) >> 2;
        const std::int64_t paletteBytes = bmp.paletteColours * (core ? 3 : 4);
        bmp.pixelsAt = stbSkip(head, headEnd + std::max<std::int64_t>(paletteBytes, 0),
                               std::int64_t(offset) - std::int64_t(headEnd) - paletteBytes);
        const std::uint64_t indexBytes = bmp.bits == 1 ? (std::uint64_t(bmp.width) + 7) >> 3
                                         : bmp.bits == 4 ? (std::uint64_t(bmp.width) + 1) >> 1
                                                         : bmp.width;
        bmp.rowBytes = (indexBytes + 3) / 4 * 4;
        return bmp;
    }
    bmp.easy = bmp.bits == 24 || (bmp.bits == 32 && bmp.masks[2] == 0xFF && bmp.masks[1] == 0xFF00 &&
                                  bmp.masks[0] == 0xFF0000 && bmp.masks[3] == 0xFF000000);
    bmp.masksKnown = bmp.easy || (bmp.masks[0] && bmp.masks[1] && bmp.masks[2]);
    // After a 40-byte header's masks the decoder skips as many bytes as
    // after the header alone, 12 too many: the last row's end it reads past
    // the file's end, as zeros. The file is held to the rows where they are.
    bmp.pixelsAt = stbSkip(head, headEnd, std::int64_t(offset) - std::int64_t(headEnd));
    const std::uint64_t pixelBytes = bmp.bits == 24 ? 3 : bmp.bits == 16 ? 2 : 4;
    // Rows of 32 bits and more are read unpadded.
    const std::uint64_t padded = bmp.bits == 24 || bmp.bits == 16 ? (pixelBytes * bmp.width + 3) / 4 * 4 : 0;
    bmp.rowBytes = std::max(padded, pixelBytes * bmp.width);
    return bmp;
}

// The decoder takes a palette's colour for each index of the rows from a
// table on its stack that holds the palette's colours: an index past them
// gives a colour of what lay there.
std::string bmpIndicesProblem(const PictureHead& head, const PictureClaim& claim) {
    const BmpLayout bmp = bmpLayout(head);
    const std::string& file = head.bytes();
    const std::string unwritten = ", which OGRE's decoder reads from memory it never wrote";
    if (bmp.paletteColours < 0)
        return claimText(claim) + ", whose pixels index a palette of no colour (its pixels begin inside its header)" +
               unwritten;
    for (std::uint32_t row = 0; row < bmp.height; ++row) {
        const std::uint64_t rowAt = bmp.pixelsAt + std::uint64_t(row) * bmp.rowBytes;
        for (std::uint32_t x = 0; x < bmp.width; ++x) {
            const std::uint64_t at = rowAt + std::uint64_t(x) * bmp.bits / 8;
            const unsigned byte = at < file.size() ? static_cast<unsigned char>(file[at]) : 0;
            const unsigned index = bmp.bits == 8   ? byte
                                   : bmp.bits == 4 ? (x % 2 ? byte & 15 : byte >> 4)
                                                   : byte >> (7 - x % 8) & 1;
            if (index >= bmp.paletteColours)
                return claimText(claim) + ", whose row " + std::to_string(row) + " gives colour " +
                       std::to_string(index) + " of a palette of " + std::to_string(bmp.paletteColours) + unwritten;
        }
    }
    return "";
}

std::string maskText(std::uint32_t mask) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", mask);
    return text;
}
}  // namespace

// BMP: its sides (negative for rows from the top), bits a pixel and masks;
// rows padded to 4 bytes where its pixels begin. The decoder asserts that a
// mask gives 8 bits at most (its assert ends the process).
PictureClaim bmpClaim(const PictureHead& head) {
    PictureClaim claim;
    const BmpLayout bmp = bmpLayout(head);
    if (!bmp.read) return claim;
    claim.format = "BMP";
    claim.width = bmp.width;
    claim.height = bmp.height;
    const bool alpha = bmp.masks[3] != 0 && !(bmp.bits == 24 && bmp.masks[3] == 0xFF000000);
    claim.decodedBytes = claim.width * claim.height * (alpha ? 4 : 3);
    if (bmp.bits < 16) {
        const bool decoderReads = bmp.paletteColours != 0 && bmp.paletteColours <= 256 &&
                                  (bmp.bits == 1 || bmp.bits == 4 || bmp.bits == 8);
        if (!decoderReads) return claim;
        if (bmp.paletteColours < (std::int64_t(1) << bmp.bits)) claim.laterProblem = bmpIndicesProblem;
    } else if (!bmp.masksKnown) {
        return claim;
    } else if (!bmp.easy) {
        static const char* const channels[] = {"red", "green", "blue", "alpha"};
        for (int i = 0; i < 4; ++i) {
            const std::size_t bits = std::bitset<32>(bmp.masks[i]).count();
            if (bits > 8)
                claim.unreadable = "its " + std::string(channels[i]) + " mask " + maskText(bmp.masks[i]) + " gives " +
                                   std::to_string(bits) + " bits, more than the 8 it asserts";
        }
    }
    claim.headBytes = bmp.pixelsAt;
    claim.fewestBytes = claim.height * double(bmp.rowBytes);
    return claim;
}

// TGA, known by no mark but its decoder's test: its sides; the pixels after
// its identification field (and, for indices, the colour map, which the
// decoder reads after skipping as many bytes as its first entry's number),
// each of its bytes, or 128 in a packet at most when run-length coded. An
// uncompressed row the file does not hold whole the decoder leaves as
// memory held it.
PictureClaim tgaClaim(const PictureHead& head) {
    PictureClaim claim;
    claim.format = "TGA";
    claim.width = head.fileLe(12, 2);
    claim.height = head.fileLe(14, 2);
    const bool indexed = head.fileLe(1, 1) == 1;
    const std::uint32_t imageType = head.fileLe(2, 1);
    const bool runLength = imageType >= 8;
    const bool grey = (runLength ? imageType - 8 : imageType) == 3;
    const std::uint32_t bits = head.fileLe(16, 1);
    const std::uint32_t colourBits = indexed ? head.fileLe(7, 1) : bits;
    const bool fiveBits = colourBits == 15 || (colourBits == 16 && (indexed || !grey));
    const unsigned channels = colourBits == 8 ? 1 : fiveBits ? 3 : colourBits == 16 ? 2 : colourBits / 8;
    const double mapEntries = head.fileLe(5, 2);
    claim.decodedBytes = (claim.width * claim.height + (indexed ? mapEntries : 0)) * channels;
    claim.headBytes = 18 + head.fileLe(0, 1);
    double pixelBytes = fiveBits ? 2 : channels;
    if (indexed) {
        if (mapEntries == 0) claim.unreadable = "its colour map has no entry, yet its pixels index it";
        claim.headBytes += head.fileLe(3, 2) + std::uint64_t(mapEntries * (fiveBits ? 2 : channels));
        pixelBytes = bits / 8;
    }
    const double pixels = claim.width * claim.height;
    claim.fewestBytes = runLength ? std::ceil(pixels / 128) * (1 + pixelBytes) : pixels * pixelBytes;
    return claim;
}

namespace {
std::string psdWithoutChannels(const PictureHead&, const PictureClaim& claim) {
    return claimText(claim) + " in no channel: none of its pixels is in its file";
}
}  // namespace

// PSD: RGB of 8 or 16 bits, its first four channels one after the other,
// after three sections whose lengths it gives; uncompressed, or each
// channel run-length coded (after the rows' byte counts), 128 bytes from a
// run of two at most.
PictureClaim psdClaim(const PictureHead& head) {
    PictureClaim claim;
    const std::uint32_t version = head.fileBe(4, 2), channels = head.fileBe(12, 2), depth = head.fileBe(22, 2);
    if (version != 1 || channels > 16 || (depth != 8 && depth != 16) || head.fileBe(24, 2) != 3) return claim;
    std::uint64_t at = 26;
    for (int section = 0; section < 3; ++section)
        at = stbSkip(head, at + 4, std::int32_t(head.fileBe(at, 4)));
    const std::uint32_t compression = head.fileBe(at, 2);
    if (compression > 1) return claim;
    claim.format = "PSD";
    claim.height = head.fileBe(14, 4);
    claim.width = head.fileBe(18, 4);
    claim.decodedBytes = claim.width * claim.height * 4;
    claim.headBytes = at + 2;
    const double pixels = claim.width * claim.height, read = std::min<std::uint32_t>(channels, 4);
    claim.fewestBytes = compression == 0 ? pixels * read * (depth / 8)
                                         : claim.height * channels * 2 + read * 2 * std::ceil(pixels / 128);
    if (channels == 0) claim.laterProblem = psdWithoutChannels;
    return claim;
}

// A netpbm picture (P5 grey, P6 RGB) of 8 bits, its header read as the
// decoder reads it: numbers of digits (one ends at the file's end, its last
// digit unread), white space and comments between them; its pixels right
// after the one character after the maximum, all read at once or none.
PictureClaim pnmClaim(const PictureHead& head) {
    PictureClaim claim;
    const std::string& bytes = head.bytes();
    const std::uint64_t end = bytes.size();
    std::uint64_t at = 2;
    const auto atEnd = [&] { return at >= end; };
    const auto next = [&]() -> char { return at < end ? bytes[at++] : '\0'; };
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    char c = next();
    const auto skipSpace = [&] {
        for (;;) {
            while (!atEnd() && space(c)) c = next();
            if (atEnd() || c != '#') break;
            while (!atEnd() && c != '\n' && c != '\r') c = next();
        }
    };
    const auto number = [&] {
        double value = 0;
        while (!atEnd() && std::isdigit(static_cast<unsigned char>(c))) {
            value = value * 10 + (c - '0');
            c = next();
        }
        return value;
    };
    skipSpace();
    const double width = number();
    skipSpace();
    const double height = number();
    skipSpace();
    const double maximum = number();
    if (maximum > 255) return claim;  // the decoder reads 8 bits alone
    claim.format = "PNM";
    claim.width = width;
    claim.height = height;
    claim.headBytes = at;
    claim.fewestBytes = width * height * (bytes[1] == '6' ? 3 : 1);
    claim.decodedBytes = claim.fewestBytes;
    return claim;
}

}  // namespace qv::loader::pictures
