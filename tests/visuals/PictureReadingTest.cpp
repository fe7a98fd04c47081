// The picture check reckons again what OGRE's codecs and the STBI plug-in's
// decoder read of a file (TextureHeaderCheck.h). Here its reckoning is held
// to theirs on pictures generated in every pixel format and form they name:
// where a codec refuses a format, the check refuses it; where it reads one,
// a file of exactly the bytes the check asks for passes and is read whole
// (its pixels are the file's bytes), and the same file a byte shorter is
// refused.
#include "PluginPictures.h"

#include "Quivrance/Loader/Checks/TextureHeaderCheck.h"
#include "tools/TextureWriters/PictureWriters.h"

#include <Ogre.h>
#include <OgreCodec.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace picturereading {

using qv::tools::PictureBytes;


std::string problem(const std::string& bytes, const std::string& codec) {
    return qv::loader::textureHeaderProblem(bytes, codec);
}

// The bytes the check holds a file of the header alone to, by its words; the header's own when it asks for none.
std::uint64_t bytesAsked(const std::string& header, const std::string& codec) {
    const std::string said = problem(header, codec);
    std::smatch asked;
    if (std::regex_search(said, asked, std::regex("which take ([0-9]+) bytes at least")))
        return std::stoull(asked[1].str());
    return header.size();
}


bool everyByteIs(const Ogre::Image& image, unsigned char fill) {
    for (std::size_t i = 0; i < image.getSize(); ++i)
        if (image.getData()[i] != fill) return false;
    return true;
}

struct Header {
    std::string name;
    std::string bytes;  // the header alone, without pixels
    const char* codec;
};

// DDS of every DXGI format number and four-character code near the ones
// OGRE names, of every OGRE pixel format's masks with and without the alpha
// flag, and cubes, volumes and mipmaps (a count of 0 with the mipmap flag
// among them, which OGRE reads as 256 levels).
std::vector<Header> ddsHeaders() {
    std::vector<Header> headers;
    for (std::uint32_t format = 0; format <= 132; ++format)
        headers.push_back({"dxgi" + std::to_string(format),
                           qv::tools::dds(8, 4, "DX10", 0) + PictureBytes().le32(format).le32(3).le32(0).le32(1).le32(0).bytes,
                           "dds"});
    for (const char* code : {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "ATI1", "ATI2", "BC4U", "BC4S", "BC5U", "BC5S",
                             "DXT6", "BC6H", "BC7U", "ETC1"})
        headers.push_back({code, qv::tools::dds(8, 4, code, 0), "dds"});
    for (std::uint32_t number = 100; number <= 120; ++number)
        headers.push_back({"number" + std::to_string(number),
                           qv::tools::dds(8, 4, "NONE", 0).replace(84, 4, PictureBytes().le32(number).bytes), "dds"});
    for (int format = Ogre::PF_UNKNOWN + 1; format < Ogre::PF_COUNT; ++format) {
        Ogre::uint64 masks[4];
        Ogre::PixelUtil::getBitMasks(Ogre::PixelFormat(format), masks);
        const std::uint32_t bits = std::uint32_t(Ogre::PixelUtil::getNumElemBits(Ogre::PixelFormat(format)));
        for (std::uint32_t flags : {0x40u, 0x41u}) {
            std::string header = qv::tools::dds(8, 4, "NONE", 0, 0, 0, flags, bits);
            header.replace(92, 16, PictureBytes().le32(std::uint32_t(masks[0])).le32(std::uint32_t(masks[1]))
                                       .le32(std::uint32_t(masks[2])).le32(std::uint32_t(masks[3])).bytes);
            headers.push_back({"masks" + std::to_string(format) + "/" + std::to_string(flags), header, "dds"});
        }
    }
    headers.push_back({"cubeDxt1", qv::tools::dds(8, 8, "DXT1", 0, 0xFE00), "dds"});
    headers.push_back({"cubeMipmaps", qv::tools::dds(8, 8, "DXT5", 0, 0xFE00, 0, 4, 0, 3), "dds"});
    headers.push_back({"volumeDxt1", qv::tools::dds(8, 8, "DXT1", 0, 0x200000, 3), "dds"});
    headers.push_back({"volumeMipmaps", qv::tools::dds(8, 8, "DXT1", 0, 0x200000, 5, 4, 0, 4), "dds"});
    headers.push_back({"mipmaps", qv::tools::dds(16, 4, "DXT3", 0, 0, 0, 4, 0, 5), "dds"});
    headers.push_back({"noMipmapCount", qv::tools::dds(4, 4, "DXT1", 0, 0, 0, 4, 0, 1).replace(28, 4, std::string(4, '\0')),
                       "dds"});
    return headers;
}

// ASTC of every block OGRE's codec names and some it does not, flat and deep.
std::vector<Header> astcHeaders() {
    std::vector<Header> headers;
    for (unsigned x : {0, 3, 4, 5, 6, 8, 10, 12, 13})
        for (unsigned y : {0, 3, 4, 5, 6, 8, 10, 12, 13})
            for (unsigned z : {0, 1, 2, 4, 6})
                headers.push_back({"astc" + std::to_string(x) + "x" + std::to_string(y) + "x" + std::to_string(z),
                                   qv::tools::astc(17, 9, 0, x, y, z, z > 1 ? 5 : 1), "astc"});
    return headers;
}

TEST(PictureReading, OgreCodecsReadTheBytesTheCheckHoldsTheirFilesTo) {
    qvtest::useStbiPlugin();
    // The render system keeps compressed pictures as their files give them:
    // OGRE's picture holds the bytes it read.
    const Ogre::RenderSystemCapabilities* caps = Ogre::Root::getSingleton().getRenderSystem()->getCapabilities();
    ASSERT_TRUE(caps->hasCapability(Ogre::RSC_TEXTURE_COMPRESSION_DXT) &&
                caps->hasCapability(Ogre::RSC_AUTOMIPMAP_COMPRESSED));
    std::vector<Header> headers = ddsHeaders();
    for (Header& header : astcHeaders()) headers.push_back(std::move(header));
    int read = 0, refused = 0;
    for (const Header& header : headers) {
        const std::uint64_t asked = bytesAsked(header.bytes, header.codec);
        ASSERT_GE(asked, header.bytes.size()) << header.name;
        const std::string file = header.bytes + std::string(asked - header.bytes.size(), '\xAB');
        const std::string said = problem(file, header.codec);
        Ogre::Image image;
        if (!qvtest::codecReads(file, header.codec, image) || image.getFormat() == Ogre::PF_UNKNOWN) {
            EXPECT_NE(said.find("in a pixel format OGRE 1.12 does not read"), std::string::npos)
                << header.name << ": " << said;
            ++refused;
            continue;
        }
        ++read;
        EXPECT_EQ(said, "") << header.name;
        EXPECT_EQ(asked, header.bytes.size() + image.getSize()) << header.name;
        EXPECT_TRUE(everyByteIs(image, 0xAB)) << header.name;
        if (image.getSize() > 0) {
            EXPECT_NE(problem(file.substr(0, file.size() - 1), header.codec), "") << header.name;
        }
    }
    // Both sides of the rule were met.
    EXPECT_GT(read, 100);
    EXPECT_GT(refused, 100);
}

// For a render system that cannot take DXT blocks, OGRE's DDS codec
// decompresses DXT1 to 5 into 8-bit pixels and packs any other block into
// no format, throwing after it allocated for the picture: the check lets
// the first by, of the bytes OGRE reads, and refuses the others.
TEST(PictureReading, WithoutDxtBlocksOgreDecompressesWhatTheCheckLetsBy) {
    qvtest::useStbiPlugin();
    Ogre::RenderSystemCapabilities* caps = Ogre::Root::getSingleton().getRenderSystem()->getMutableCapabilities();
    ASSERT_TRUE(caps->hasCapability(Ogre::RSC_TEXTURE_COMPRESSION_DXT));
    struct DxtTaken {
        Ogre::RenderSystemCapabilities* caps;
        ~DxtTaken() { caps->setCapability(Ogre::RSC_TEXTURE_COMPRESSION_DXT); }
    } restored{caps};
    caps->unsetCapability(Ogre::RSC_TEXTURE_COMPRESSION_DXT);
    std::vector<Header> headers;
    for (const char* code : {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "ATI1", "BC4S", "ATI2", "BC5S"})
        headers.push_back({code, qv::tools::dds(8, 4, code, 0), "dds"});
    for (std::uint32_t format : {80u, 84u, 95u, 98u})
        headers.push_back({"dxgi" + std::to_string(format),
                           qv::tools::dds(8, 4, "DX10", 0) + PictureBytes().le32(format).le32(3).le32(0).le32(1).le32(0).bytes,
                           "dds"});
    int decompressed = 0;
    for (const Header& header : headers) {
        const std::uint64_t asked = bytesAsked(header.bytes, header.codec);
        const std::string file = header.bytes + std::string(asked - header.bytes.size(), '\0');
        const std::string said = problem(file, header.codec);
        Ogre::Image image;
        if (!qvtest::codecReads(file, header.codec, image)) {
            EXPECT_NE(said.find("which OGRE 1.12 decompresses in no format"), std::string::npos)
                << header.name << ": " << said;
            continue;
        }
        ++decompressed;
        EXPECT_EQ(said, "") << header.name;
        EXPECT_FALSE(Ogre::PixelUtil::isCompressed(image.getFormat())) << header.name;
        // A block of 16 pixels of 8 or 16 bytes a 4 x 4 picture's block.
        EXPECT_EQ(asked - header.bytes.size(), header.name == "DXT1" ? 2 * 8u : 2 * 16u) << header.name;
    }
    EXPECT_EQ(decompressed, 5);
}

// A KTX of each internal format OGRE's ETC codec names, and others it
// reads as ETC1: a level of exactly the bytes OGRE holds for it (what it
// holds for a level of no bytes) passes and fills the picture; a byte
// fewer or more is refused.
TEST(PictureReading, AKtxLevelIsTheBytesOgreHoldsForIt) {
    qvtest::useStbiPlugin();
    int formats = 0;
    for (std::uint32_t internal : {0x8D64u, 37492u, 37496u, 37494u, 35986u, 35987u, 34798u, 33777u, 33778u, 33779u,
                                   0x8C00u, 0x8C01u, 0x8C02u, 0x8C03u, 0x1907u, 0x8058u}) {
        std::vector<std::uint32_t> internals = {internal};
        if (internal == 0x8D64u)
            for (std::uint32_t astc = 0x93B0; astc <= 0x93BD; ++astc) internals.push_back(astc);
        for (std::uint32_t format : internals)
            for (const auto& sides : {std::make_pair(16u, 12u), std::make_pair(5u, 3u), std::make_pair(1u, 1u)}) {
                const std::string name = std::to_string(format) + " " + std::to_string(sides.first) + "x" +
                                         std::to_string(sides.second);
                Ogre::Image probe;
                ASSERT_TRUE(qvtest::codecReads(qv::tools::ktxLevels(sides.first, sides.second, {0}, false, 1, format), "ktx", probe))
                    << name;
                const auto held = std::uint32_t(probe.getSize());
                std::string honest = qv::tools::ktxLevels(sides.first, sides.second, {held}, false, 1, format);
                std::fill(honest.begin() + 68, honest.end(), '\xAB');
                EXPECT_EQ(problem(honest, "ktx"), "") << name;
                Ogre::Image image;
                ASSERT_TRUE(qvtest::codecReads(honest, "ktx", image)) << name;
                EXPECT_TRUE(everyByteIs(image, 0xAB)) << name;
                const std::string fewer = qv::tools::ktxLevels(sides.first, sides.second, {held - 1}, false, 1, format);
                EXPECT_NE(problem(fewer + std::string(1, '\0'), "ktx").find("fewer than the"), std::string::npos) << name;
                const std::string more = qv::tools::ktxLevels(sides.first, sides.second, {held + 1}, false, 1, format);
                EXPECT_NE(problem(more, "ktx").find("more than the"), std::string::npos) << name;
                ++formats;
            }
    }
    EXPECT_EQ(formats, (16 + 14) * 3);
}

// Pictures the STBI plug-in's decoder reads a row, or all its pixels, at
// once from where the check holds the file to them (a file short of them
// it leaves as memory held them): headers of the forms it reads, pixels all
// of one byte. Exactly sized, they pass and every pixel is that byte; a byte
// short, they are refused. So are the other formats' files of uncompressed
// pixels (and of runs at their fewest) a byte short.
TEST(PictureReading, TheStbiDecoderReadsEveryPixelFromTheBytesTheCheckHolds) {
    qvtest::useStbiPlugin();
    const char fill = '\x81';
    const auto pixels = [fill](std::size_t count) { return std::string(count, fill); };
    const auto tgaHead = [](unsigned type, unsigned bits, unsigned descriptor, const std::string& identity) {
        return PictureBytes().u8(std::uint32_t(identity.size())).u8(0).u8(type).zeros(5).le16(0).le16(0).le16(5)
                   .le16(3).u8(bits).u8(descriptor).text(identity).bytes;
    };
    const std::string& radiance = qv::tools::radianceHead();
    struct Exact {
        const char* name;
        std::string bytes;
        unsigned char decoded;  // every byte of the picture OGRE reads; 0: not looked at
    };
    const Exact cases[] = {
        {"plain.pgm", "P5\n4 3\n255\n" + pixels(12), 0x81},
        {"spaced.ppm", "P6 4 3 255 " + pixels(36), 0x81},
        {"commented.pgm", "P5\n# made\n#  by hand\r\n3\t2\n15\n" + pixels(6), 0x81},
        {"identified.tga", tgaHead(2, 24, 0, "seed!") + pixels(45), 0x81},
        {"topDown.tga", tgaHead(2, 32, 0x28, "") + pixels(60), 0x81},
        {"grey.tga", tgaHead(3, 8, 0, "ab") + pixels(15), 0x81},
        {"greyAlpha.tga", tgaHead(3, 16, 0, "") + pixels(30), 0x81},
        // Unpacked Radiance pixels of 0x81 each byte are 1.0078 and more, white once turned to bytes.
        {"one.hdr", radiance + "-Y 2 +X 1\n" + pixels(8), 0xFF},
        {"seven.hdr", radiance + "-Y 3 +X 7\n" + pixels(84), 0xFF},
        {"rle.hdr", qv::tools::hdr(16, 3), 0},
        {"rows.bmp", qv::tools::bmp(5, 3), 0},
        {"planes.psd", qv::tools::psd(5, 4), 0},
        {"plainRaw.tga", qv::tools::tga(6, 4, false), 0},
        {"packets.pic", qv::tools::pic(6, 3), 0},
    };
    for (const Exact& c : cases) {
        const std::string name = c.name;
        const std::string codec = name.substr(name.rfind('.') + 1);
        EXPECT_EQ(problem(c.bytes, codec), "") << c.name;
        Ogre::Image image;
        ASSERT_TRUE(qvtest::codecReads(c.bytes, codec, image)) << c.name;
        if (c.decoded) {
            EXPECT_TRUE(everyByteIs(image, c.decoded)) << c.name;
        }
        EXPECT_NE(problem(c.bytes.substr(0, c.bytes.size() - 1), codec), "") << c.name;
    }
}

}  // namespace picturereading
