// Pictures of the formats OGRE's codecs read, built byte by byte: headers
// of any claim (honest, or claiming more than their bytes hold), for the
// tests of the engine's check of picture headers and the texture fuzz
// target's seeds.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

class PictureBytes {
public:
    PictureBytes& le16(std::uint32_t value) { return little(value, 2); }
    PictureBytes& le32(std::uint32_t value) { return little(value, 4); }
    PictureBytes& be16(std::uint32_t value) { return big(value, 2); }
    PictureBytes& be32(std::uint32_t value) { return big(value, 4); }
    PictureBytes& u8(std::uint32_t value) { return little(value, 1); }
    PictureBytes& text(const std::string& value) {
        bytes += value;
        return *this;
    }
    PictureBytes& zeros(std::size_t count) {
        bytes.append(count, '\0');
        return *this;
    }
    std::string bytes;

private:
    PictureBytes& little(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bytes += char(value >> (8 * i) & 0xFF);
        return *this;
    }
    PictureBytes& big(std::uint32_t value, int count) {
        for (int i = count; i-- > 0;) bytes += char(value >> (8 * i) & 0xFF);
        return *this;
    }
};

// A DDS of one level of the sides and four-character code, `data` bytes
// after its 128-byte header.
// A volume's depth is given without the depth flag; the pixel format's
// flags may say there is no four-character code, and bits a pixel.
inline std::string dds(std::uint32_t width, std::uint32_t height, const char* fourCc, std::size_t data,
                std::uint32_t caps2 = 0, std::uint32_t depth = 0, std::uint32_t pixelFlags = 0x4,
                std::uint32_t bits = 0) {
    return PictureBytes()
        .text("DDS ")
        .le32(124)
        .le32(0x1007)  // caps, height, width, pixel format
        .le32(height)
        .le32(width)
        .le32(0)
        .le32(depth)
        .le32(1)
        .zeros(44)
        .le32(32)
        .le32(pixelFlags)
        .text(fourCc)
        .le32(bits)
        .zeros(16)
        .le32(0x1000)
        .le32(caps2)
        .zeros(12)
        .zeros(data)
        .bytes;
}

// ETC1 in a PKM: the padded sides, then the drawn ones.
inline std::string pkm(std::uint32_t width, std::uint32_t height, std::size_t data) {
    const std::uint32_t padded[2] = {(width + 3) / 4 * 4, (height + 3) / 4 * 4};
    return PictureBytes().text("PKM 10").be16(0).be16(padded[0]).be16(padded[1]).be16(width).be16(height).zeros(data).bytes;
}

// ETC1 in a KTX, a level of each size given (its size, then its bytes), in
// this machine's byte order or the other.
inline std::string ktxLevels(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& levels,
                      bool swapped = false) {
    PictureBytes bytes;
    auto number = [&](std::uint32_t value) { swapped ? bytes.be32(value) : bytes.le32(value); };
    bytes.text("\xABKTX 11\xBB\r\n\x1A\n");
    for (std::uint32_t value : {0x04030201u, 0u, 1u, 0u, 0x8D64u, 0x1907u, width, height, 0u, 0u, 1u,
                                std::uint32_t(levels.size()), 0u})
        number(value);
    for (std::uint32_t level : levels) {
        number(level);
        bytes.zeros(level);
    }
    return bytes.bytes;
}

inline std::string ktx(std::uint32_t width, std::uint32_t height, std::size_t data) {
    return ktxLevels(width, height, {std::uint32_t(data)});
}

// ASTC of 8 x 8 blocks.
inline std::string astc(std::uint32_t width, std::uint32_t height, std::size_t data) {
    return PictureBytes()
        .le32(0x5CA1AB13)
        .u8(8)
        .u8(8)
        .u8(1)
        .le16(width & 0xFFFF)
        .u8(width >> 16)
        .le16(height & 0xFFFF)
        .u8(height >> 16)
        .le16(1)
        .u8(0)
        .zeros(data)
        .bytes;
}

// Softimage PIC: one packet of red, green, blue and alpha, `bits` a channel,
// each row uncompressed (type 0) or (type 2, 128 wide at most) one run.
inline std::string pic(std::uint16_t width, std::uint16_t height, unsigned type = 0, unsigned bits = 8) {
    PictureBytes bytes;
    bytes.be32(0x5380F634).be32(0x40533333).zeros(80).text("PICT").be16(width).be16(height).be32(0x3F800000);
    bytes.be16(3).be16(0);
    bytes.u8(0).u8(bits).u8(type).u8(0xF0);
    for (std::uint32_t y = 0; y < height; ++y) {
        if (type == 2) {
            bytes.u8(width + 127).u8(y * 13).u8(y * 5).u8(200).u8(255);
            continue;
        }
        for (std::uint32_t x = 0; x < width; ++x) bytes.u8(x * 13).u8(y * 5).u8(200).u8(255);
    }
    return bytes.bytes;
}

// A PNG's header: sides, bits a sample, colour type, Adam7 or none.
struct PngHeader {
    std::uint32_t width = 1, height = 1;
    unsigned depth = 8, colour = 6;
    bool interlaced = false;
};

// A chunk of a PNG: its length, type, data and CRC.
inline std::string pngChunk(const std::string& type, const std::string& data) {
    const std::string typed = type + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()));
    return PictureBytes().be32(std::uint32_t(data.size())).text(typed).be32(std::uint32_t(crc)).bytes;
}

// The rows a PNG's image data inflates to: a filter byte (none) and the
// samples of each row, of each of Adam7's passes that has pixels.
inline std::string pngRows(const PngHeader& header) {
    static const unsigned channels[] = {1, 0, 3, 1, 2, 0, 4};
    const std::uint64_t bits = std::uint64_t(header.depth) * channels[header.colour];
    static const unsigned xStart[] = {0, 4, 0, 2, 0, 1, 0}, yStart[] = {0, 0, 4, 0, 2, 0, 1};
    static const unsigned xStep[] = {8, 8, 4, 4, 2, 2, 1}, yStep[] = {8, 8, 8, 4, 4, 2, 2};
    PictureBytes rows;
    for (int pass = 0; pass < (header.interlaced ? 7 : 1); ++pass) {
        const bool whole = !header.interlaced;
        const std::uint64_t across = whole ? header.width : (header.width + xStep[pass] - 1 - xStart[pass]) / xStep[pass];
        const std::uint64_t down = whole ? header.height : (header.height + yStep[pass] - 1 - yStart[pass]) / yStep[pass];
        if (across == 0) continue;
        for (std::uint64_t y = 0; y < down; ++y) {
            rows.u8(0);
            // Palette indices stay within a palette of 2.
            for (std::uint64_t i = 0; i < (across * bits + 7) / 8; ++i)
                rows.u8(header.colour == 3 ? (header.depth == 8 ? (i + y) % 2 : 0) : (i * 37 + y * 11) % 256);
        }
    }
    return rows.bytes;
}

// `bytes` deflated by zlib at `level`: a zlib stream, or (`raw`) the deflate stream alone.
inline std::string pngDeflated(const std::string& bytes, int level, bool raw = false) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, raw ? -MAX_WBITS : MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, uLong(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A deflate stream (zlib's, or the bare stream when `raw`) of about
// `megabytes` million zero bytes, a thousand times fewer itself: one
// deflated megabyte, flushed to a byte's end and so repeated, then an empty
// last block. Made in a moment, where deflating the zeros would take seconds.
inline std::string deflatedZeros(std::size_t megabytes, bool raw = false) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '\0');
    std::string piece(deflateBound(&stream, uLong(zeros.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = uInt(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(&piece[0]);
    stream.avail_out = uInt(piece.size());
    deflate(&stream, Z_SYNC_FLUSH);
    piece.resize(stream.total_out);
    deflateEnd(&stream);
    std::string out = raw ? std::string() : std::string("\x78\xDA", 2);
    out.reserve(out.size() + piece.size() * megabytes + 2);
    for (std::size_t i = 0; i < megabytes; ++i) out += piece;
    return out + std::string("\x03\x00", 2);  // the last block, of fixed codes, empty
}

// A PNG of the header whose image data is `stream`, in chunks of
// `chunkBytes` at most (0: one chunk); a palette of 2 for colour type 3; a
// CgBI chunk first (the stream without its zlib header) when `cgbi`;
// `chunks` (whole chunks: pngChunk) before the image data.
inline std::string png(const PngHeader& header, const std::string& stream, std::size_t chunkBytes = 0,
                       bool cgbi = false, const std::string& chunks = "") {
    std::string bytes = "\x89PNG\r\n\x1A\n";
    if (cgbi) bytes += pngChunk("CgBI", PictureBytes().be32(0x50002002).bytes);
    bytes += pngChunk("IHDR", PictureBytes()
                                  .be32(header.width)
                                  .be32(header.height)
                                  .u8(header.depth)
                                  .u8(header.colour)
                                  .u8(0)
                                  .u8(0)
                                  .u8(header.interlaced ? 1 : 0)
                                  .bytes);
    if (header.colour == 3) bytes += pngChunk("PLTE", "\x10\x20\x30\xF0\xE0\xD0");
    bytes += chunks;
    const std::size_t piece = chunkBytes ? chunkBytes : std::max<std::size_t>(stream.size(), 1);
    for (std::size_t at = 0; at < stream.size() || at == 0; at += piece) bytes += pngChunk("IDAT", stream.substr(at, piece));
    return bytes + pngChunk("IEND", "");
}

}  // namespace qv::tools
