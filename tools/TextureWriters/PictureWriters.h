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

// A DDS of the sides and four-character code, `data` bytes after its
// 128-byte header: one level, or (`mipmaps` above 0) that many, flagged.
// A volume's depth is given without the depth flag; the pixel format's
// flags may say there is no four-character code, and bits a pixel.
inline std::string dds(std::uint32_t width, std::uint32_t height, const char* fourCc, std::size_t data,
                std::uint32_t caps2 = 0, std::uint32_t depth = 0, std::uint32_t pixelFlags = 0x4,
                std::uint32_t bits = 0, std::uint32_t mipmaps = 0) {
    return PictureBytes()
        .text("DDS ")
        .le32(124)
        .le32(0x1007)  // caps, height, width, pixel format
        .le32(height)
        .le32(width)
        .le32(0)
        .le32(depth)
        .le32(mipmaps ? mipmaps : 1)
        .zeros(44)
        .le32(32)
        .le32(pixelFlags)
        .text(fourCc)
        .le32(bits)
        .zeros(16)
        .le32(mipmaps ? 0x401008 : 0x1000)  // texture; complex, mipmaps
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

// ETC1 (or another internal format) in a KTX of `faces` faces, a level of
// each size given (its size, then its bytes for each face), in this
// machine's byte order or the other.
inline std::string ktxLevels(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& levels,
                      bool swapped = false, std::uint32_t faces = 1, std::uint32_t internalFormat = 0x8D64) {
    PictureBytes bytes;
    auto number = [&](std::uint32_t value) { swapped ? bytes.be32(value) : bytes.le32(value); };
    bytes.text("\xABKTX 11\xBB\r\n\x1A\n");
    for (std::uint32_t value : {0x04030201u, 0u, 1u, 0u, internalFormat, 0x1907u, width, height, 0u, 0u, faces,
                                std::uint32_t(levels.size()), 0u})
        number(value);
    for (std::uint32_t level : levels) {
        number(level);
        bytes.zeros(std::size_t(level) * faces);
    }
    return bytes.bytes;
}

inline std::string ktx(std::uint32_t width, std::uint32_t height, std::size_t data) {
    return ktxLevels(width, height, {std::uint32_t(data)});
}

// ASTC of 8 x 8 blocks, or of the block sides given, `depth` deep.
inline std::string astc(std::uint32_t width, std::uint32_t height, std::size_t data, unsigned blockX = 8,
                        unsigned blockY = 8, unsigned blockZ = 1, std::uint32_t depth = 1) {
    return PictureBytes()
        .le32(0x5CA1AB13)
        .u8(blockX)
        .u8(blockY)
        .u8(blockZ)
        .le16(width & 0xFFFF)
        .u8(width >> 16)
        .le16(height & 0xFFFF)
        .u8(height >> 16)
        .le16(depth & 0xFFFF)
        .u8(depth >> 16)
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

// Bottom-up, 24 bits a pixel, rows padded to 4 bytes.
inline std::string bmp(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t row = (width * 3 + 3) / 4 * 4;
    PictureBytes bytes;
    bytes.text("BM").le32(54 + row * height).le32(0).le32(54);
    bytes.le32(40).le32(width).le32(height).le16(1).le16(24).le32(0).le32(row * height).le32(2835).le32(2835).le32(0).le32(0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) bytes.u8(x * 40).u8(y * 40).u8(200);
        bytes.zeros(row - width * 3);
    }
    return bytes.bytes;
}

// Uncompressed 24-bit, or run-length 32-bit (a run, then a raw packet, each row).
inline std::string tga(std::uint16_t width, std::uint16_t height, bool runLength) {
    PictureBytes bytes;
    bytes.u8(0).u8(0).u8(runLength ? 10 : 2).zeros(5).le16(0).le16(0).le16(width).le16(height);
    bytes.u8(runLength ? 32 : 24).u8(runLength ? 8 : 0);
    for (std::uint16_t y = 0; y < height; ++y) {
        if (!runLength) {
            for (std::uint16_t x = 0; x < width; ++x) bytes.u8(x * 30).u8(y * 30).u8(90);
            continue;
        }
        const std::uint16_t run = width / 2, raw = width - run;
        bytes.u8(0x80 | (run - 1)).u8(10).u8(20).u8(30).u8(255);
        bytes.u8(raw - 1);
        for (std::uint16_t x = 0; x < raw; ++x) bytes.u8(x * 30).u8(y * 30).u8(90).u8(128);
    }
    return bytes.bytes;
}

// An 8-bit BMP of 4 x 2 pixels of the indices given, row by row, over a
// palette of two colours.
inline std::string bmpOfIndices(const std::string& indices) {
    return PictureBytes()
               .text("BM").le32(70).le32(0).le32(62)
               .le32(40).le32(4).le32(2).le16(1).le16(8).le32(0).le32(8).le32(0).le32(0).le32(2).le32(0)
               .u8(10).u8(20).u8(30).u8(0).u8(40).u8(50).u8(60).u8(0)
               .bytes +
           indices;
}

// A 16-bit BMP of 4 x 2 pixels whose 40-byte header gives the masks after
// it (and 12 bytes more, which the decoder reads past its pixels).
inline std::string bmpOfMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return PictureBytes()
        .text("BM").le32(94).le32(0).le32(66)
        .le32(40).le32(4).le32(2).le16(1).le16(16).le32(3).le32(16).le32(0).le32(0).le32(0).le32(0)
        .le32(red).le32(green).le32(blue)
        .zeros(16 + 12)
        .bytes;
}

// A TGA of 4 x 4 indices of 8 bits into a colour map of `entries` colours of 24 bits.
inline std::string tgaIndexed(std::uint16_t entries) {
    PictureBytes bytes;
    bytes.u8(0).u8(1).u8(1).le16(0).le16(entries).u8(24).le16(0).le16(0).le16(4).le16(4).u8(8).u8(0);
    for (std::uint16_t i = 0; i < entries; ++i) bytes.u8(i * 40).u8(100).u8(200);
    for (int i = 0; i < 16; ++i) bytes.u8(entries ? i % entries : i);
    return bytes.bytes;
}

// A Radiance picture's header, to its resolution line.
inline const std::string& radianceHead() {
    static const std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";
    return head;
}

// `data` in a GIF's blocks of up to 255 bytes, then the empty block that ends them.
inline PictureBytes& gifSubBlocks(PictureBytes& bytes, const std::string& data) {
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        bytes.u8(std::uint32_t(block.size())).text(block);
    }
    return bytes.u8(0);
}

// GIF of four colours: every pixel its own 3-bit code after a clear code,
// a clear code again before the codes would widen; the codes of `coded`
// pixels alone when given (a frame claiming more than its codes give).
inline std::string gif(std::uint16_t width, std::uint16_t height, std::uint32_t coded = 0xFFFFFFFF) {
    PictureBytes bytes;
    bytes.text("GIF89a").le16(width).le16(height).u8(0x81).u8(0).u8(0);
    for (std::uint32_t colour : {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu})
        bytes.u8(colour >> 16).u8(colour >> 8 & 0xFF).u8(colour & 0xFF);
    bytes.u8(0x2C).le16(0).le16(0).le16(width).le16(height).u8(0).u8(2);
    std::string codes;
    std::uint32_t bits = 0, count = 0;
    auto put = [&](std::uint32_t code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            codes += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    const std::uint32_t clear = 4, end = 5;
    for (std::uint32_t i = 0; i < std::min(std::uint32_t(width) * height, coded); ++i) {
        if (i % 2 == 0) put(clear);
        put(i % 4);
    }
    put(end);
    if (count > 0) codes += char(bits & 0xFF);
    return gifSubBlocks(bytes, codes).u8(0x3B).bytes;
}

// Which of four colours a pixel of the honest writers' pictures is: one
// colour all over (what their codes pack densest), stripes, or noise.
enum class PictureFill { Flat, Stripes, Noise };

inline unsigned fillIndex(PictureFill fill, std::uint32_t x, std::uint32_t y) {
    switch (fill) {
    case PictureFill::Flat: return 1;
    case PictureFill::Stripes: return (x / 5 + y / 3) % 4;
    case PictureFill::Noise: return (x * 2654435761u ^ y * 40503u) >> 13 & 3;
    }
    return 0;
}

// A GIF as writers code it: a screen of four colours, a frame of its own
// sides at its top left (the screen's when 0), a comment of `commentBytes`
// before the frame, LZW codes of 2-bit colours from a table that grows to
// 4096 codes, then a clear code and a new table; or (`deferredClear`) the
// full table coded on as long as the STBI plug-in's decoder keeps count
// (its count stops at 8192 entries): the densest codes a GIF can have.
struct GifForm {
    std::uint16_t width = 1, height = 1;
    PictureFill fill = PictureFill::Flat;
    std::uint16_t frameWidth = 0, frameHeight = 0;
    std::size_t commentBytes = 0;
    bool deferredClear = false;
};

inline std::string lzwGif(const GifForm& form) {
    const std::uint32_t frameWidth = form.frameWidth ? form.frameWidth : form.width;
    const std::uint32_t frameHeight = form.frameHeight ? form.frameHeight : form.height;
    PictureBytes bytes;
    bytes.text("GIF89a").le16(form.width).le16(form.height).u8(0x81).u8(0).u8(0);
    for (std::uint32_t colour : {0x102030u, 0xE04020u, 0x20C040u, 0x3050F0u})
        bytes.u8(colour >> 16).u8(colour >> 8 & 0xFF).u8(colour & 0xFF);
    if (form.commentBytes > 0) gifSubBlocks(bytes.u8(0x21).u8(0xFE), std::string(form.commentBytes, 'c'));
    bytes.u8(0x2C).le16(0).le16(0).le16(frameWidth).le16(frameHeight).u8(0).u8(2);
    const std::uint32_t clear = 4, end = 5, firstFree = 6, mostCodes = 4096;
    std::string codes;
    std::uint32_t pending = 0, pendingBits = 0, codeSize = 3, nextCode = firstFree, sinceClear = 0;
    const auto put = [&](std::uint32_t code) {
        pending |= code << pendingBits;
        pendingBits += codeSize;
        while (pendingBits >= 8) {
            codes += char(pending & 0xFF);
            pending >>= 8;
            pendingBits -= 8;
        }
    };
    // The strings coded so far: (a string's code, the colour after it) -> the longer string's code.
    std::vector<std::uint16_t> table(std::size_t(mostCodes) * 4, 0);
    const auto restart = [&] {
        put(clear);
        std::fill(table.begin(), table.end(), 0);
        codeSize = 3;
        nextCode = firstFree;
        sinceClear = 0;
    };
    restart();
    std::uint32_t prefix = 0xFFFFFFFF;
    for (std::uint32_t y = 0; y < frameHeight; ++y)
        for (std::uint32_t x = 0; x < frameWidth; ++x) {
            const unsigned colour = fillIndex(form.fill, x, y);
            if (prefix == 0xFFFFFFFF) {
                prefix = colour;
                continue;
            }
            if (const std::uint16_t longer = table[prefix * 4 + colour]) {
                prefix = longer;
                continue;
            }
            put(prefix);
            ++sinceClear;
            if (nextCode < mostCodes) {
                table[prefix * 4 + colour] = std::uint16_t(nextCode++);
                if (nextCode > (1u << codeSize) && codeSize < 12) ++codeSize;
            } else if (!form.deferredClear || sinceClear >= 8000) {
                restart();
            }
            prefix = colour;
        }
    if (prefix != 0xFFFFFFFF) {
        put(prefix);
        // The decoder makes a string of each code but the first after a
        // clear code, one code behind the writer: for the last code too,
        // and it may widen its codes before the end code.
        if (sinceClear > 0 && nextCode == (1u << codeSize) && codeSize < 12) ++codeSize;
    }
    put(end);
    if (pendingBits > 0) codes += char(pending & 0xFF);
    return gifSubBlocks(bytes, codes).u8(0x3B).bytes;
}

// A GIF of 35 bytes: a screen of the sides, of two colours, and a frame
// of one pixel (a clear code, the pixel, the end code).
inline std::string gifOfAPixel(std::uint16_t width, std::uint16_t height) {
    return PictureBytes()
        .text("GIF89a").le16(width).le16(height).u8(0x80).u8(0).u8(0)
        .zeros(3).u8(0xFF).u8(0xFF).u8(0xFF)
        .u8(0x2C).le16(0).le16(0).le16(1).le16(1).u8(0)
        .u8(2).u8(2).u8(0x44).u8(0x01).u8(0).u8(0x3B)
        .bytes;
}

// A Softimage PIC whose one packet gives no channel (its pixels read no
// byte), `padding` bytes after it.
inline std::string picOfNoChannel(std::uint16_t width, std::uint16_t height, std::size_t padding) {
    PictureBytes pic;
    pic.be32(0x5380F634).be32(0x40533333).zeros(80).text("PICT").be16(width).be16(height).be32(0x3F800000);
    return pic.be16(3).be16(0).u8(0).u8(8).u8(0).u8(0x00).zeros(padding).bytes;
}

// A row's bytes coded as PackBits (PSD's run-length code): runs of up to
// 128 equal bytes in two bytes, the rest in literal packets of up to 128.
inline std::string packBits(const std::string& row) {
    std::string packed;
    for (std::size_t at = 0; at < row.size();) {
        std::size_t run = 1;
        while (at + run < row.size() && run < 128 && row[at + run] == row[at]) ++run;
        if (run >= 2) {
            packed += char(257 - run);
            packed += row[at];
            at += run;
            continue;
        }
        std::size_t literal = 1;
        while (at + literal < row.size() && literal < 128 &&
               !(at + literal + 1 < row.size() && row[at + literal + 1] == row[at + literal]))
            ++literal;
        packed += char(literal - 1);
        packed += row.substr(at, literal);
        at += literal;
    }
    return packed;
}

// The level of a channel (red, green, blue, alpha) of a pixel psdRuns gave
// `index` (alpha opaque or clear: the plug-in's decoder changes the colour
// of a pixel of any other).
inline unsigned char psdLevel(unsigned index, std::uint32_t channel) {
    static const unsigned char levels[4][4] = {{16, 32, 48, 255}, {224, 64, 32, 255}, {32, 192, 64, 0}, {48, 80, 240, 255}};
    return levels[index][channel % 4];
}

// An RGB PSD of 8 bits whose `channels` channels (the first three colour,
// then alpha) are each row coded by PackBits, as image editors write it.
inline std::string psdRuns(std::uint32_t width, std::uint32_t height, PictureFill fill, std::uint32_t channels = 3) {
    PictureBytes counts;
    std::string data;
    for (std::uint32_t channel = 0; channel < channels; ++channel)
        for (std::uint32_t y = 0; y < height; ++y) {
            std::string row(width, '\0');
            for (std::uint32_t x = 0; x < width; ++x) row[x] = char(psdLevel(fillIndex(fill, x, y), channel));
            const std::string packed = packBits(row);
            counts.be16(std::uint32_t(packed.size()));
            data += packed;
        }
    PictureBytes bytes;
    bytes.text("8BPS").be16(1).zeros(6).be16(channels).be32(height).be32(width).be16(8).be16(3);
    bytes.be32(0).be32(0).be32(0).be16(1);
    return bytes.bytes + counts.bytes + data;
}

// A Radiance picture whose rows (8 to 32767 pixels wide) are each coded
// run by run, a channel at a time, as its writers code them: runs of up to
// 127 equal bytes in two bytes, the rest in dumps of up to 128.
inline std::string hdrRuns(std::uint32_t width, std::uint32_t height, PictureFill fill) {
    static const unsigned char levels[4][4] = {{100, 20, 40, 128}, {30, 90, 60, 129}, {60, 60, 200, 127}, {255, 10, 10, 130}};
    std::string bytes = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                        std::to_string(width) + "\n";
    for (std::uint32_t y = 0; y < height; ++y) {
        bytes += PictureBytes().u8(2).u8(2).be16(width).bytes;
        for (int channel = 0; channel < 4; ++channel) {
            std::string row(width, '\0');
            for (std::uint32_t x = 0; x < width; ++x) row[x] = char(levels[fillIndex(fill, x, y)][channel]);
            for (std::size_t at = 0; at < row.size();) {
                std::size_t run = 1;
                while (at + run < row.size() && run < 127 && row[at + run] == row[at]) ++run;
                if (run >= 3) {
                    bytes += char(128 + run);
                    bytes += row[at];
                    at += run;
                    continue;
                }
                std::size_t dump = 1;
                while (at + dump < row.size() && dump < 128 &&
                       !(at + dump + 2 < row.size() && row[at + dump] == row[at + dump + 1] &&
                         row[at + dump] == row[at + dump + 2]))
                    ++dump;
                bytes += char(dump);
                bytes += row.substr(at, dump);
                at += dump;
            }
        }
    }
    return bytes;
}

// RGB, 8 bits, the channels one after the other, uncompressed; its header
// alone when `withPixels` is false.
inline std::string psd(std::uint32_t width, std::uint32_t height, bool withPixels = true) {
    PictureBytes bytes;
    bytes.text("8BPS").be16(1).zeros(6).be16(3).be32(height).be32(width).be16(8).be16(3);
    bytes.be32(0).be32(0).be32(0).be16(0);
    for (std::uint32_t channel = 0; withPixels && channel < 3; ++channel)
        for (std::uint32_t i = 0; i < width * height; ++i) bytes.u8(i * 11 + channel * 80);
    return bytes.bytes;
}

// Radiance: flat pixels, or (8 to 127 wide) each row's channels run-length
// coded; the first `rows` rows alone when given.
inline std::string hdr(std::uint16_t width, std::uint16_t height, std::uint16_t rows = 0xFFFF) {
    PictureBytes bytes;
    bytes.text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " + std::to_string(width) + "\n");
    for (std::uint16_t y = 0; y < std::min(height, rows); ++y) {
        if (width < 8) {
            for (std::uint16_t x = 0; x < width; ++x) bytes.u8(x * 30).u8(y * 30).u8(100).u8(128);
            continue;
        }
        bytes.u8(2).u8(2).be16(width);
        for (int channel = 0; channel < 4; ++channel) bytes.u8(128 + width).u8(channel == 3 ? 128 : 60 + channel * 40);
    }
    return bytes.bytes;
}

inline std::string netpbm(const char* magic, std::uint32_t width, std::uint32_t height, std::uint32_t maximum, int channels) {
    PictureBytes bytes;
    bytes.text(std::string(magic) + "\n# seed\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
               std::to_string(maximum) + "\n");
    for (std::uint32_t i = 0; i < width * height * channels; ++i)
        maximum > 255 ? bytes.be16(i * 997 % (maximum + 1)) : bytes.u8(i * 17 % (maximum + 1));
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

// `bytes` deflated by zlib in one call, with deflateInit2's `windowBits`
// and `memoryLevel`, ended by `flush` (Z_FINISH, or a flush that leaves
// the stream open).
inline std::string zlibDeflated(const std::string& bytes, int level, int windowBits, int memoryLevel, int flush) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, windowBits, memoryLevel, Z_DEFAULT_STRATEGY);
    // A flush that leaves the stream open adds a few bytes past the bound.
    std::string out(deflateBound(&stream, uLong(bytes.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = uInt(out.size());
    deflate(&stream, flush);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// `bytes` deflated by zlib at `level`: a zlib stream, or (`raw`) the deflate stream alone.
inline std::string pngDeflated(const std::string& bytes, int level, bool raw = false) {
    return zlibDeflated(bytes, level, raw ? -MAX_WBITS : MAX_WBITS, 8, Z_FINISH);
}

// A deflate stream (zlib's, or the bare stream when `raw`) of about
// `megabytes` million zero bytes, a thousand times fewer itself: one
// deflated megabyte, flushed to a byte's end and so repeated, then an empty
// last block. Made in a moment, where deflating the zeros would take seconds.
inline std::string deflatedZeros(std::size_t megabytes, bool raw = false) {
    const std::string piece = zlibDeflated(std::string(1 << 20, '\0'), 9, -MAX_WBITS, 9, Z_SYNC_FLUSH);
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
