#include "Quivrance/Loader/Checks/PictureReaders.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

// A Radiance picture as the STBI plug-in's decoder (stb_image 2.23) reads
// it: its header's lines up to an empty one, then the resolution line
// ("-Y height +X width"); its pixels held as floats, three a pixel, and
// turned to bytes (15 bytes a pixel at once). Rows of 8 to 32767 pixels are
// read run-length coded each, as long as each begins as one; from a row
// that does not, the decoder reads the whole picture again unpacked from
// there, four bytes a pixel; narrower or wider pictures are read unpacked
// throughout. An unpacked pixel past the file's end is taken from a buffer
// on the decoder's stack it never filled; a packed row whose counts end
// with the file is read on without end (a count past the end reads as 0).

namespace qv::loader::pictures {

namespace {
constexpr std::size_t kHdrLineBytes = 1024;
constexpr double kHdrBytesPerPixel = 3 * 4 + 3;
constexpr double kHdrUnpackedBytesPerPixel = 4;

// Reads the file as the decoder does: 0 past the end, where it stays.
class HdrReader {
public:
    explicit HdrReader(const std::string& bytes) : mBytes(bytes) {}
    int next() { return mAt < mBytes.size() ? static_cast<unsigned char>(mBytes[mAt++]) : -1; }
    unsigned byteOrZero() { return unsigned(std::max(next(), 0)); }
    bool atEnd() const { return mAt >= mBytes.size(); }
    std::size_t at() const { return mAt; }
    // A line as the decoder's token: its characters up to the line's end
    // (the last one unread where the file ends after it), 1023 at most (the
    // rest passed over), to its first NUL.
    std::string line() {
        std::string token;
        char c = char(byteOrZero());
        while (!atEnd() && c != '\n') {
            token += c;
            if (token.size() == kHdrLineBytes - 1) {
                while (!atEnd() && byteOrZero() != '\n') {
                }
                break;
            }
            c = char(byteOrZero());
        }
        return token.substr(0, std::strlen(token.c_str()));
    }

private:
    const std::string& mBytes;
    std::size_t mAt = 0;
};

// A number as strtol reads it in base 10, from `at`: spaces, a sign,
// digits; where it ends in `at`. 0 for none.
double hdrNumber(const std::string& text, std::size_t& at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    const std::size_t start = at;
    double sign = 1;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) sign = text[at++] == '-' ? -1 : 1;
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) {
        at = start;
        return 0;
    }
    double value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) value = value * 10 + (text[at] - '0');
    return sign * value;
}

struct HdrLayout {
    bool read = false;  // false: the decoder refuses the header before it allocates
    double width = 0, height = 0;
    std::size_t pixelsAt = 0;
};

HdrLayout hdrLayout(const std::string& bytes) {
    HdrLayout hdr;
    HdrReader reader(bytes);
    const std::string magic = reader.line();
    if (magic != "#?RADIANCE" && magic != "#?RGBE") return hdr;
    bool rgbe = false;
    for (std::string line; !(line = reader.line()).empty();) rgbe = rgbe || line == "FORMAT=32-bit_rle_rgbe";
    if (!rgbe) return hdr;
    const std::string resolution = reader.line();
    if (resolution.compare(0, 3, "-Y ") != 0) return hdr;
    std::size_t at = 3;
    hdr.height = hdrNumber(resolution, at);
    while (at < resolution.size() && resolution[at] == ' ') ++at;
    if (resolution.compare(at, 3, "+X ") != 0) return hdr;
    at += 3;
    hdr.width = hdrNumber(resolution, at);
    // A negative side the decoder refuses.
    hdr.read = hdr.width >= 0 && hdr.height >= 0;
    hdr.pixelsAt = reader.at();
    return hdr;
}

// The file's rows walked as the decoder walks them: "" when it reads them
// within the file, or refuses them itself; else what it reads past it.
std::string hdrRowsProblem(const PictureHead& head, const PictureClaim& claim) {
    const std::string& bytes = head.bytes();
    const HdrLayout hdr = hdrLayout(bytes);
    const std::uint32_t width = std::uint32_t(hdr.width), height = std::uint32_t(hdr.height);
    const std::string unreadable = claimText(claim) + ", which OGRE's decoder cannot read: ";
    HdrReader reader(bytes);
    while (reader.at() < hdr.pixelsAt) reader.next();
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::size_t rowAt = reader.at();
        const unsigned c1 = reader.byteOrZero(), c2 = reader.byteOrZero();
        unsigned length = reader.byteOrZero();
        if (c1 != 2 || c2 != 2 || (length & 0x80)) {
            // The whole picture again from this row's first byte on, unpacked.
            const double needed = hdr.width * hdr.height * kHdrUnpackedBytesPerPixel;
            if (rowAt + needed <= bytes.size()) return "";
            return unreadable + "row " + std::to_string(row) +
                   " is not run-length coded, from where it reads the whole picture unpacked, " + sideText(needed) +
                   " bytes, more than the " + std::to_string(bytes.size() - std::min(rowAt, bytes.size())) +
                   " bytes left in the file";
        }
        length = length << 8 | reader.byteOrZero();
        if (length != width) return "";  // refused by the decoder
        for (int channel = 0; channel < 4; ++channel) {
            for (std::uint32_t done = 0; done < width;) {
                int count = reader.next();
                if (count < 0) return unreadable + "row " + std::to_string(row) + "'s run-length data ends before the row does";
                const bool run = count > 128;
                if (run) {
                    count -= 128;
                    reader.next();
                }
                if (std::uint32_t(count) > width - done) return "";  // refused by the decoder
                if (!run)
                    for (int byte = 0; byte < count; ++byte) reader.next();
                done += std::uint32_t(count);
            }
        }
    }
    return "";
}
}  // namespace

PictureClaim hdrClaim(const PictureHead& head) {
    PictureClaim claim;
    const HdrLayout hdr = hdrLayout(head.bytes());
    if (!hdr.read) return claim;
    claim.format = "HDR";
    claim.width = hdr.width;
    claim.height = hdr.height;
    claim.decodedBytes = claim.width * claim.height * kHdrBytesPerPixel;
    claim.headBytes = hdr.pixelsAt;
    if (claim.width < 8 || claim.width >= 32768) {
        claim.fewestBytes = claim.width * claim.height * kHdrUnpackedBytesPerPixel;
    } else {
        // A row at its fewest: its head, then each channel in runs of 127 pixels, two bytes each.
        claim.fewestBytes = claim.height * (4 + 4 * 2 * std::ceil(claim.width / 127));
        claim.laterProblem = hdrRowsProblem;
    }
    return claim;
}

}  // namespace qv::loader::pictures
