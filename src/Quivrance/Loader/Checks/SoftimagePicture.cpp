#include "Quivrance/Loader/Checks/PictureReaders.h"

#include <algorithm>
#include <vector>

// A Softimage PIC as the STBI plug-in's decoder (stb_image 2.23) reads it:
// its sides, then up to 10 packets of channels, each row read packet by
// packet, uncompressed or run-length coded; its pixels held in four bytes,
// then turned to three when it has no alpha (7 bytes a pixel at once). A
// failure of the decoder on its packets or rows ends the process (it turns
// the picture it dropped to channels it has not counted yet): every packet
// and row is walked as it reads them. A packet of no channel reads no byte
// for its pixels (a PIC of 108 bytes claimed 64 million pixels): the rows
// are held to the bytes they take at the densest, one run of one channel
// each, 2 bytes (a pure run's count and value, up to 255 pixels) or, for a
// row wider than that, 4 (a mixed run's 16-bit count).

namespace qv::loader::pictures {

namespace {
constexpr std::size_t kPicPacketsAt = 104, kPicPacketBytes = 4;
constexpr double kPicLongestPureRun = 255;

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

// "" when the decoder reads every packet and row of the PIC, else what it fails on.
std::string picPacketsProblem(const std::string& bytes, std::uint32_t width, std::uint32_t height) {
    PicReader reader(bytes);
    reader.skipTo(kPicPacketsAt);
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

std::string picRowsProblem(const PictureHead& head, const PictureClaim& claim) {
    const std::string packets =
        picPacketsProblem(head.bytes(), std::uint32_t(claim.width), std::uint32_t(claim.height));
    return packets.empty() ? "" : claimText(claim) + ", which OGRE's decoder cannot read: " + packets;
}
}  // namespace

PictureClaim picClaim(const PictureHead& head) {
    PictureClaim claim;
    claim.format = "PIC";
    claim.width = head.fileBe(92, 2);
    claim.height = head.fileBe(94, 2);
    claim.decodedBytes = claim.width * claim.height * (4 + 3);
    claim.headBytes = kPicPacketsAt + kPicPacketBytes;
    claim.fewestBytes = claim.height * (claim.width <= kPicLongestPureRun ? 2 : 4);
    claim.laterProblem = picRowsProblem;
    return claim;
}

}  // namespace qv::loader::pictures
