// Pictures whose headers claim more pixels than a texture may have, or than
// their file holds: OGRE's codecs would allocate for the claim (2 GB for a
// DDS of 212 bytes) and its GL textures throw standard exceptions out of the
// frame, which OGRE does not turn into a blank layer. The claim is judged on
// the header before OGRE reads it, as OGRE's own codecs read the header:
// honest pictures of every format pass and OGRE reads the sides the check
// reads; a refused one is said, and a material using it draws that layer
// blank, said naming the material and the texture.
#include "TextureLayerSaying.h"
#include "VisualsTestEnvironment.h"

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/MaterialTextureCheck.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "Quivrance/Loader/Checks/TextureHeaderCheck.h"
#include "Quivrance/Resource/Visual/VisualManager.h"
#include "tests/support/IndexedTestFolder.h"
#include "tools/TextureWriters/PictureWriters.h"

#include <Ogre.h>
#include <OgreCodec.h>
#include <OgreScriptCompiler.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <new>
#include <stdexcept>
#include <sstream>
#include <vector>

namespace textureheaders {

qvtest::IndexedTestFolder& pictureFolder() {
    static qvtest::IndexedTestFolder folder("qv-texture-headers-");
    return folder;
}

using qv::tools::astc;
using qv::tools::bmp;
using qv::tools::bmpOfIndices;
using qv::tools::bmpOfMasks;
using qv::tools::dds;
using qv::tools::gif;
using qv::tools::hdr;
using qv::tools::ktx;
using qv::tools::ktxLevels;
using qv::tools::lzwGif;
using qv::tools::netpbm;
using qv::tools::pic;
using qv::tools::psd;
using qv::tools::radianceHead;
using qv::tools::tga;
using qv::tools::tgaIndexed;
using qv::tools::PictureBytes;
using qv::tools::pkm;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A picture of the sides in the format of the extension, written by OGRE's own codec.
std::string writtenByOgre(const std::string& extension, std::uint32_t width, std::uint32_t height) {
    Ogre::Image image(Ogre::PF_BYTE_RGBA, width, height);
    image.setTo(Ogre::ColourValue(0.2f, 0.4f, 0.6f, 1));
    const std::string path = pictureFolder().path() + "/written." + extension;
    image.save(path);
    return fileBytes(path);
}

struct PictureCase {
    const char* file;
    std::string bytes;
    std::string said;  // "" for a picture that passes
    std::uint32_t width = 0, height = 0;  // of one that passes, as OGRE reads it (0: not read here)
    bool ogreThrows = false;  // one that passes, which OGRE's codec refuses itself
};

const std::string pkmRefused =
    "it is a PKM picture, which OGRE 1.12 cannot read without ending the process; a KTX holds the same ETC pictures";

// A Radiance picture of `rows` packed rows of 16 pixels, each channel of a
// row one dump of its 16 bytes.
std::string hdrDumps(int rows) {
    std::string bytes = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(rows) + " +X 16\n";
    for (int row = 0; row < rows; ++row) {
        bytes += PictureBytes().u8(2).u8(2).be16(16).bytes;
        for (int channel = 0; channel < 4; ++channel) bytes += PictureBytes().u8(16).text(std::string(16, char(100))).bytes;
    }
    return bytes;
}

std::vector<PictureCase> pictureCases() {
    const std::string deepJpeg =
        PictureBytes().be16(0xFFD8).be16(0xFFC0).be16(17).u8(8).be16(65535).be16(65535).u8(3).zeros(9).bytes;
    return {
        // Honest pictures: OGRE reads them, of the sides the check reads.
        {"honestDxt1.dds", dds(16, 16, "DXT1", 4 * 4 * 8), "", 16, 16},
        {"honestDxt5.dds", dds(16, 8, "DXT5", 4 * 2 * 16), "", 16, 8},
        // OGRE 1.12 crashes reading any PKM (its ETC codec gives the image no result).
        {"honestEtc.pkm", pkm(14, 10, 4 * 3 * 8), pkmRefused},
        {"honestEtc.ktx", ktx(16, 12, 4 * 3 * 8), "", 16, 12},
        {"honestBlocks.astc", astc(20, 9, 3 * 2 * 16), "", 20, 9},
        {"honestWritten.png", writtenByOgre("png", 37, 21), "", 37, 21},
        {"honestWritten.dds", writtenByOgre("dds", 32, 16), "", 32, 16},
        {"honestLevels.ktx", ktxLevels(8, 8, {32, 8, 8, 8}), "", 8, 8},
        // One picture of an array of four: OGRE reads the first alone.
        {"honestArray.dds",
         dds(16, 16, "DX10", 0) + PictureBytes().le32(80).le32(3).le32(0).le32(4).le32(0).zeros(128).bytes, "", 16, 16},
        // The claims that ended the game, or loaded it at 2.6 GB.
        {"huge.dds", dds(65536, 65536, "DXT1", 84),
         "its DDS header claims 65536 x 65536 pixels, more than 16384 on a side"},
        {"wide.dds", dds(16384, 16384, "DXT1", 84),
         "its DDS header claims 16384 x 16384 pixels, which take 134217856 bytes at least, more than the 212 bytes "
         "of the file"},
        {"huge.pkm", pkm(65535, 65535, 84), "its PKM header claims 65535 x 65535 pixels, more than 16384 on a side"},
        // A cube's six faces, one given.
        {"oneFace.dds", dds(16, 16, "DXT1", 128, 0x200 | 0xFC00),
         "its DDS header claims 16 x 16 pixels, which take 896 bytes at least, more than the 256 bytes of the file"},
        {"short.pkm", pkm(64, 64, 100),
         "its PKM header claims 64 x 64 pixels, which take 2064 bytes at least, more than the 116 bytes of the file"},
        {"short.ktx", ktx(1024, 1024, 100),
         "its KTX header claims 1024 x 1024 pixels, which take 524356 bytes at least, more than the 168 bytes of "
         "the file"},
        // OGRE reads a level into what the header makes it allocate, as
        // many bytes as the level says: 200000 into 8 bytes ended the game.
        {"overflow.ktx", ktxLevels(4, 4, {200000}),
         "its KTX header claims 4 x 4 pixels, whose level 0 gives 200000 bytes, more than the 8 bytes OGRE holds for "
         "it"},
        // 257 levels: OGRE's count of them, a byte, says one.
        {"wrapped.ktx", ktxLevels(4, 4, std::vector<std::uint32_t>(257, 8)),
         "its KTX header claims 4 x 4 pixels, in 257 levels, more than the 3 its sides make"},
        // OGRE reads the size of every level counted, past the file's end and
        // of no face too: 4 thousand million took it seconds.
        {"endless.ktx",
         [] {
             std::string bytes = ktxLevels(8, 8, {32});
             bytes.replace(56, 4, PictureBytes().le32(0x57002000).bytes);
             bytes.replace(52, 4, PictureBytes().le32(0).bytes);
             return bytes;
         }(),
         "its KTX header claims 8 x 8 pixels, in 1459625984 levels, more than the 4 its sides make"},
        // OGRE reads the sides in this machine's byte order whatever the file's marker says.
        {"swapped.ktx", ktxLevels(4, 4, {8}, true),
         "its KTX header claims 67108864 x 67108864 pixels, more than 16384 on a side"},
        // Padded 4 x 4, drawn 2048 x 2048: OGRE allocates for the padded sides and draws the others.
        {"padded.pkm", PictureBytes().text("PKM 10").be16(0).be16(4).be16(4).be16(2048).be16(2048).zeros(2048 * 2048 / 2).bytes,
         pkmRefused},
        // A volume's depth without the depth flag, which OGRE reads all the same.
        {"deep.dds", dds(16, 16, "DXT1", 128, 0x200000, 64),
         "its DDS header claims 16 x 16 pixels (64 deep), which take 8320 bytes at least, more than the 256 bytes of the "
         "file"},
        // A four-character code the flags do not give: OGRE reads 32 bits a pixel.
        {"bits.dds", dds(64, 64, "DXT1", 2048, 0, 0, 0x40, 32),
         "its DDS header claims 64 x 64 pixels, which take 16512 bytes at least, more than the 2176 bytes of the file"},
        {"huge.astc", astc(100000, 8, 16), "its ASTC header claims 100000 x 8 pixels, more than 16384 on a side"},
        // No pixels: the texture of an ASTC of 0 x 0 asked for mipmaps without end.
        {"empty.astc", astc(0, 0, 16), "its ASTC header claims 0 x 0 pixels, a picture without pixels"},
        {"flat.dds", dds(16, 0, "DXT1", 128), "its DDS header claims 16 x 0 pixels, a picture without pixels"},
        {"narrow.ktx", ktxLevels(0, 4, {0}), "its KTX header claims 0 x 4 pixels, a picture without pixels"},
        // OGRE's codecs read a whole header from a file that ends inside it:
        // the rest is what lay in memory (2 GB allocated for a DDS of 115 bytes).
        {"cut.dds", dds(16, 16, "DXT1", 0).substr(0, 100),
         "its DDS header is cut short: the file has 100 bytes, the header 128"},
        {"cutTen.dds", dds(16, 16, "DX10", 8), "its DDS header is cut short: the file has 136 bytes, the header 148"},
        {"cut.ktx", ktx(4, 4, 8).substr(0, 56), "its KTX header is cut short: the file has 56 bytes, the header 64"},
        {"cut.astc", astc(8, 8, 16).substr(0, 10), "its ASTC header is cut short: the file has 10 bytes, the header 16"},
        {"cut.pkm", pkm(4, 4, 0).substr(0, 15), "its PKM header is cut short: the file has 15 bytes, the header 16"},
        // PIC: what the STBI plug-in reads, it reads as its decoder does; a
        // picture the decoder fails on it then converted unread, and crashed.
        {"honest.pic", pic(6, 3), "", 6, 3},
        {"honestRuns.pic", pic(7, 2, 2), "", 7, 2},
        {"cutRows.pic", pic(6, 3).substr(0, 104 + 4 + 6 * 4 * 2 + 10),
         "its PIC header claims 6 x 3 pixels, which OGRE's decoder cannot read: row 2 is cut short or overruns its "
         "width"},
        {"wideChannels.pic", pic(6, 3, 0, 16),
         "its PIC header claims 6 x 3 pixels, which OGRE's decoder cannot read: a packet of 16 bits a channel, not 8"},
        {"overrun.pic",
         [] {
             std::string bytes = pic(6, 3, 2);
             bytes[108] = char(0xFF);  // a run of 128 in a row of 6
             return bytes;
         }(),
         "its PIC header claims 6 x 3 pixels, which OGRE's decoder cannot read: row 0 is cut short or overruns its "
         "width"},
        // PNG and JPEG content, under any of the STBI plug-in's names, is left
        // to the game's codecs, whose libraries refuse these (PictureCodecsTest.cpp).
        {"deep.jpg", deepJpeg, ""},
        {"deepJpeg.tga", deepJpeg, ""},
        {"rows.bmp",
         "\x89PNG\r\n\x1A\n" + PictureBytes().be32(13).text("IHDR").be32(16384).be32(16384).u8(8).u8(6).zeros(7).bytes,
         ""},
        {"wide.bmp",
         PictureBytes().text("BM").le32(70).le32(0).le32(54).le32(40).le32(20000).le32(1).le16(1).le16(24).zeros(24).bytes,
         "its BMP header claims 20000 x 1 pixels, more than 16384 on a side"},
        {"short.bmp",
         PictureBytes().text("BM").le32(70).le32(0).le32(54).le32(40).le32(100).le32(100).le16(1).le16(24).zeros(40).bytes,
         "its BMP header claims 100 x 100 pixels, which take 30054 bytes at least, more than the 70 bytes of the file"},
        {"short.tga", PictureBytes().zeros(2).u8(2).zeros(9).le16(1000).le16(1000).u8(24).u8(0).bytes,
         "its TGA header claims 1000 x 1000 pixels, which take 3000018 bytes at least, more than the 18 bytes of the "
         "file"},
        {"wide.gif", PictureBytes().text("GIF89a").le16(65535).le16(2).zeros(10).bytes,
         "its GIF header claims 65535 x 2 pixels, more than 16384 on a side"},
        {"wide.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 20000\n",
         "its HDR header claims 20000 x 2 pixels, more than 16384 on a side"},
        // Three packed rows of 16 pixels, each channel one run or one dump; then the dumps cut before the
        // last one's count, which the decoder would read on past the file's end without end.
        {"wholeRuns.hdr", hdr(16, 3), "", 16, 3},
        {"wholeDumps.hdr", hdrDumps(3), "", 16, 3},
        {"cutRuns.hdr", hdrDumps(3).substr(0, hdrDumps(3).size() - 17),
         "its HDR header claims 16 x 3 pixels, which OGRE's decoder cannot read: row 2's run-length data ends "
         "before the row does"},
        // The decoder ends the header at a line that begins with a NUL byte as at an empty one.
        {"nulLine.hdr", [] {
             std::string bytes = hdrDumps(3).substr(0, hdrDumps(3).size() - 17);
             return bytes.replace(bytes.find("\n\n"), 2, "\n" + std::string(5, '\0') + "\n");
         }(),
         "its HDR header claims 16 x 3 pixels, which OGRE's decoder cannot read: row 2's run-length data ends "
         "before the row does"},
        {"wide.ppm", "P6\n# a comment 99999\n20000 2\n255\n", "its PNM header claims 20000 x 2 pixels, more than 16384 on a side"},
        // No maximum: the decoder takes it for 0 and reads the sides all the same (the file's last digit unread).
        {"noMaximum.pgm", "P5\n500000 959", "its PNM header claims 500000 x 95 pixels, more than 16384 on a side"},
        // A side of more digits than a whole number holds.
        {"endless.ppm", "P6\n" + std::string(120, '1') + " 2\n255\n",
         "its PNM header claims 1.11e+119 x 2 pixels, more than 16384 on a side"},
    };
}

// A GIF whose codes give 2048 x 600 pixels of one colour at the densest, as
// a writer codes them, in a frame of `frameHeight` rows of the screen's 600.
std::string gifFrameOfCodes(std::uint16_t frameHeight) {
    qv::tools::GifForm form;
    form.width = 2048;
    form.height = 600;
    form.deferredClear = true;
    return lzwGif(form).replace(32, 2, PictureBytes().le16(frameHeight).bytes);
}

// The other formats held to every byte and field their codec reads, or to
// the fewest bytes of their pixels and the bound on decoding.

std::vector<PictureCase> heldFormatCases() {
    const std::string faces = "its KTX header claims 16 x 16 pixels in ";
    return {
        // OGRE's ETC codec allocates for the faces a KTX counts, and makes a
        // picture of one face, or six for a count above one.
        {"noFace.ktx", ktxLevels(16, 16, {128}, false, 0), faces + "0 faces, where OGRE's codec makes pictures of 1 or 6"},
        {"twoFaces.ktx", ktxLevels(16, 16, {128}, false, 2), faces + "2 faces, where OGRE's codec makes pictures of 1 or 6"},
        {"threeFaces.ktx", ktxLevels(16, 16, {128}, false, 3),
         faces + "3 faces, where OGRE's codec makes pictures of 1 or 6"},
        {"honestCube.ktx", ktxLevels(16, 16, {128, 32, 8, 8, 8}, false, 6), "", 16, 16},
        // It counts a byte less than the levels: 256 of none, which it fills with nothing.
        {"noLevel.ktx", ktxLevels(16, 16, {}) + PictureBytes().le32(128).zeros(128).bytes,
         "its KTX header claims 16 x 16 pixels, in 0 levels, which OGRE 1.12 reads as 256 levels it leaves unfilled"},
        // A level of fewer bytes than OGRE holds leaves the rest of it as memory held it.
        {"fewer.ktx", ktxLevels(16, 16, {64}) + std::string(64, '\0'),
         "its KTX header claims 16 x 16 pixels, whose level 0 gives 64 bytes, fewer than the 128 bytes OGRE holds for "
         "it"},
        // OGRE reads a DDS's mipmaps too.
        {"honestMipmaps.dds", dds(16, 16, "DXT1", 128 + 32 + 8 + 8 + 8, 0, 0, 4, 0, 5), "", 16, 16},
        {"shortMipmaps.dds", dds(16, 16, "DXT1", 128, 0, 0, 4, 0, 5),
         "its DDS header claims 16 x 16 pixels, which take 312 bytes at least, more than the 256 bytes of the file"},
        // ASTC: a block of no format OGRE knows; a volume, whose 4 x 4 x 4 blocks it reads as 8 x 8 by their bit rate.
        {"sevenBlocks.astc", astc(16, 16, 1024, 7, 7),
         "its ASTC header claims 16 x 16 pixels, in a pixel format OGRE 1.12 does not read"},
        {"honestVolume.astc", astc(16, 16, 256, 4, 4, 4, 4), "", 16, 16},
        {"shortVolume.astc", astc(16, 16, 64, 4, 4, 4, 4),
         "its ASTC header claims 16 x 16 pixels (4 deep), which take 272 bytes at least, more than the 80 bytes of the "
         "file"},
        // A gigabyte or more claimed by a few bytes: the decoder read zeros past the end for most of a minute.
        {"huge.psd", psd(16384, 16384, false),
         "its PSD header claims 16384 x 16384 pixels, which take 805306408 bytes at least, more than the 40 bytes of "
         "the file"},
        // A screen takes no bytes beyond its frame: held to what the file's bytes give at the densest.
        {"huge.gif", gif(16384, 16384, 2),
         "its GIF header claims 16384 x 16384 pixels, which take 92160 bytes at least, more than the 41 bytes of the "
         "file"},
        {"bigScreen.gif", lzwGif({8000, 8000, qv::tools::PictureFill::Flat, 16, 16, 24000}),
         "its GIF header claims 8000 x 8000 pixels, whose decoding takes 576000000 bytes, more than the 536870912 a "
         "picture may take"},
        {"huge.hdr", hdr(13000, 13000, 0),
         "its HDR header claims 13000 x 13000 pixels, which take 10764053 bytes at least, more than the 53 bytes of "
         "the file"},
        {"fewCodes.gif", gif(300, 300, 2),
         "its GIF header claims 300 x 300 pixels, whose first frame of 300 x 300 pixels has 2 bytes of compressed "
         "pixels, which give 5461 pixels at most"},
        // The decoder walks each code's string whole, drawn or not: codes are
        // held to the frame's pixels and 65536 besides (a frame of 16 x 16
        // whose codes walked billions took seconds).
        {"codesAtBound.gif", gifFrameOfCodes(568), "", 2048, 600},
        {"codesPastBound.gif", gifFrameOfCodes(567),
         "its GIF header claims 2048 x 600 pixels, whose first frame of 2048 x 567 pixels has codes whose strings the "
         "decoder walks, more than 1226752 pixels (its own and 65536 besides)"},
        {"honest.gif", gif(4, 3), "", 4, 3},
        {"honest.psd", psd(5, 4), "", 5, 4},
        // Channels run-length coded, as one run each; a claim their runs cannot give; no channel at all.
        {"honestRuns.psd",
         PictureBytes().text("8BPS").be16(1).zeros(6).be16(3).be32(4).be32(5).be16(8).be16(3).zeros(12).be16(1)
             .zeros(4 * 3 * 2).u8(0xED).u8(10).u8(0xED).u8(20).u8(0xED).u8(30).bytes,
         "", 5, 4},
        {"shortRuns.psd", psd(16384, 16384, false).replace(38, 2, PictureBytes().be16(1).bytes),
         "its PSD header claims 16384 x 16384 pixels, which take 12681256 bytes at least, more than the 40 bytes of "
         "the file"},
        {"noChannel.psd", psd(5, 4, false).replace(12, 2, std::string(2, '\0')),
         "its PSD header claims 5 x 4 pixels in no channel: none of its pixels is in its file"},
        // A resolution line without its line end: the decoder, missing its
        // last digit, read each pixel from a buffer it never filled.
        {"openLine.hdr", radianceHead() + "-Y 8 +X 80",
         "its HDR header claims 8 x 8 pixels, which take 141 bytes at least, more than the 45 bytes of the file"},
        {"openNarrowLine.hdr", radianceHead() + "-Y 2 +X 40",
         "its HDR header claims 4 x 2 pixels, which take 77 bytes at least, more than the 45 bytes of the file"},
        // From a row not run-length coded, the whole picture is read unpacked.
        {"unpackedShort.hdr", radianceHead() + "-Y 3 +X 16\n" + std::string(100, '\x80'),
         "its HDR header claims 16 x 3 pixels, which OGRE's decoder cannot read: row 0 is not run-length coded, from "
         "where it reads the whole picture unpacked, 192 bytes, more than the 100 bytes left in the file"},
        {"honestUnpacked.hdr", radianceHead() + "-Y 3 +X 16\n" + std::string(192, '\x80'), "", 16, 3},
        {"honestFlat.hdr", hdr(4, 2), "", 4, 2},
        // The decoder asserts a BMP's mask gives 8 bits at most: its assert ended the process.
        {"wideMask.bmp", bmpOfMasks(0x3FF, 0x7C00, 0x8000),
         "its BMP header claims 4 x 2 pixels, which OGRE's decoder cannot read: its red mask 0x3ff gives 10 bits, more "
         "than the 8 it asserts"},
        // Colours past a palette's, and a TGA's colour map of no entry, the decoder read from memory never written.
        {"pastPalette.bmp", bmpOfIndices(std::string("\x00\x01\xC8\x01\x01\x00\x01\x00", 8)),
         "its BMP header claims 4 x 2 pixels, whose row 0 gives colour 200 of a palette of 2, which OGRE's decoder "
         "reads from memory it never wrote"},
        {"honestPalette.bmp", bmpOfIndices(std::string("\x00\x01\x01\x01\x01\x00\x01\x00", 8)), "", 4, 2},
        {"honest.bmp", bmp(5, 3), "", 5, 3},
        // The oldest header, of 12 bytes.
        {"honestCore.bmp",
         PictureBytes().text("BM").le32(50).le32(0).le32(26).le32(12).le16(3).le16(2).le16(1).le16(24).zeros(24).bytes,
         "", 3, 2},
        {"noMap.tga", tgaIndexed(0),
         "its TGA header claims 4 x 4 pixels, which OGRE's decoder cannot read: its colour map has no entry, yet its "
         "pixels index it"},
        {"honestMap.tga", tgaIndexed(3), "", 4, 4},
        {"honest.tga", tga(6, 4, false), "", 6, 4},
        {"honestRuns.tga", tga(8, 3, true), "", 8, 3},
        // Pixels the decoder reads at once or not at all: a file a byte short left them as memory held them.
        {"short.pgm", "P5\n4 4\n255\n" + std::string(15, 'x'),
         "its PNM header claims 4 x 4 pixels, which take 27 bytes at least, more than the 26 bytes of the file"},
        {"honest.pgm", netpbm("P5", 9, 6, 255, 1), "", 9, 6},
        {"honest.ppm", netpbm("P6", 7, 5, 255, 3), "", 7, 5},
    };
}

// OGRE's own codecs read the honest pictures, of the sides they were made
// with; the check passes them, and refuses the same headers claiming more.
TEST(TextureHeaders, EachFormatIsReadAsOgreReadsItAndHeldToItsFile) {
    qvtest::ensureVisualsEnvironment();
    // The game's picture codecs beside OGRE's own.
    if (!Ogre::Codec::isCodecRegistered("png"))
        Ogre::Root::getSingleton().loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/Codec_STBI");
    std::vector<PictureCase> cases = pictureCases();
    for (PictureCase& c : heldFormatCases()) cases.push_back(std::move(c));
    for (const PictureCase& c : cases) {
        const std::string name = c.file;
        const std::string extension = name.substr(name.rfind('.') + 1);
        EXPECT_EQ(qv::loader::textureHeaderProblem(c.bytes, extension), c.said) << c.file;
        if (!c.said.empty() || (c.width == 0 && !c.ogreThrows)) continue;
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(const_cast<char*>(c.bytes.data()), c.bytes.size()));
        Ogre::Image image;
        if (c.ogreThrows) {
            EXPECT_THROW(image.load(stream, extension), Ogre::Exception) << c.file;
            continue;
        }
        ASSERT_NO_THROW(image.load(stream, extension)) << c.file;
        EXPECT_EQ(image.getWidth(), c.width) << c.file;
        EXPECT_EQ(image.getHeight(), c.height) << c.file;
    }
}

// A DDS of a pixel format OGRE's codec does not read: OGRE throws, and kept
// no hold of what it had allocated for the picture. Refused first, said.
TEST(TextureHeaders, ADdsOfAFormatOgreDoesNotReadIsRefusedAsOgreRefusesIt) {
    qvtest::ensureVisualsEnvironment();
    struct Case {
        const char* file;
        std::string bytes;
    };
    const Case cases[] = {
        {"unknownCode.dds", dds(16, 16, "DXT9", 128)},
        // Block compression 1 in the extended header: OGRE reads it only by its own code.
        {"extendedBc1.dds", dds(16, 16, "DX10", 0) + PictureBytes().le32(71).le32(3).le32(0).le32(1).le32(0).zeros(128).bytes},
        {"sevenBits.dds", dds(8, 4, "NONE", 128, 0, 0, 0x40, 7)},
    };
    for (const Case& c : cases) {
        const std::string dimensions = c.bytes.compare(12, 4, PictureBytes().le32(4).bytes) == 0 ? "8 x 4" : "16 x 16";
        EXPECT_EQ(qv::loader::textureHeaderProblem(c.bytes, "dds"),
                  "its DDS header claims " + dimensions + " pixels, in a pixel format OGRE 1.12 does not read")
            << c.file;
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(const_cast<char*>(c.bytes.data()), c.bytes.size()));
        Ogre::Image image;
        EXPECT_THROW(image.load(stream, "dds"), Ogre::Exception) << c.file;
    }
}

// Through the game's file reading: the picture refused before OGRE's codec
// reads it, said; a material using it, given to a visual, draws that layer
// blank, said naming the material and the texture; frames go on.
TEST(TextureHeaders, AMaterialOfAHugeTextureIsDrawnWithTheLayerBlank) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    qv::loader::installMaterialTextureCheck();
    const std::string refused = "; the picture is not loaded\n";
    struct Case {
        const char* texture;
        std::string bytes;
        std::string said;
    };
    const Case cases[] = {
        {"visualHuge.dds", dds(65536, 65536, "DXT1", 84),
         "its DDS header claims 65536 x 65536 pixels, more than 16384 on a side"},
        {"visualHuge.pkm", pkm(65535, 65535, 84), "its PKM header claims 65535 x 65535 pixels, more than 16384 on a side"},
        {"visualEtc.pkm", pkm(16, 16, 4 * 4 * 8), pkmRefused},
        // The second level's size lies past the first bytes read of the file.
        {"visualOverflow.ktx", ktxLevels(512, 512, {131072, 200000}),
         "its KTX header claims 512 x 512 pixels, whose level 1 gives 200000 bytes, more than the 32768 bytes OGRE "
         "holds for it"},
        // OGRE's codec compares the mark it read from a file of 1 byte.
        {"visualTiny.dds", "D", "the file of 1 bytes ends before the 4-byte mark of a dds picture"},
        // No format's mark: the STBI plug-in reads it as a TGA, whatever its name.
        {"visualUnmarked.png", PictureBytes().zeros(2).u8(2).zeros(9).le16(1000).le16(1000).u8(24).u8(0).bytes,
         "its TGA header claims 1000 x 1000 pixels, which take 3000018 bytes at least, more than the 18 bytes of the "
         "file"},
        {"visualWide.dds", dds(16384, 16384, "DXT1", 84),
         "its DDS header claims 16384 x 16384 pixels, which take 134217856 bytes at least, more than the 212 bytes "
         "of the file"},
        // Without extension, OGRE picks the codec by the file's mark (the game ended, naming no file).
        {"visualHuge", dds(65536, 65536, "DXT1", 84),
         "its DDS header claims 65536 x 65536 pixels, more than 16384 on a side"},
        {"visualTwoFaces", ktxLevels(16, 16, {128}, false, 2),
         "its KTX header claims 16 x 16 pixels in 2 faces, where OGRE's codec makes pictures of 1 or 6"},
        // Read by the STBI plug-in whatever its name says: a gigabyte from 40 bytes.
        {"visualHugePsd.tga", psd(16384, 16384, false),
         "its PSD header claims 16384 x 16384 pixels, which take 805306408 bytes at least, more than the 40 bytes of "
         "the file"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const qvtest::LayerSaying saying =
            qvtest::layerSaying(pictureFolder(), "HugeLayer" + std::to_string(index++), c.texture, c.bytes);
        EXPECT_EQ(saying.said, "Data error in " + std::string(c.texture) + ": " + c.said + refused +
                                   qvtest::blankLayerLine(saying, c.texture));
    }
}

// A texture whose load lets a standard exception out (as OGRE's GL
// textures do for a size they cannot allocate): OGRE's layer does not catch
// it, and a material holding it, put on the entity, threw out of every frame.
class AllocationFailing : public Ogre::ManualResourceLoader {
public:
    void loadResource(Ogre::Resource*) override { throw std::bad_alloc(); }
};

TEST(TextureHeaders, AMaterialWhoseLoadThrowsAStandardExceptionStaysOffTheVisual) {
    qvtest::ensureVisualsEnvironment();
    static AllocationFailing loader;
    Ogre::TextureManager::getSingleton().create("allocationFailing", "General", true, &loader);
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create("AllocationFailing", "General");
    material->getTechnique(0)->getPass(0)->createTextureUnitState("allocationFailing");
    auto visual = qv::resource::VisualManager::getInstance()->createVisual(qvtest::kCharacter, "allocationFailing",
                                                                           qvtest::scene());
    const std::string before = visual->entity()->getSubEntity(0)->getMaterialName();
    try {
        visual->setMaterialByName(0, "AllocationFailing");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Visual::setMaterialByName: the material 'AllocationFailing' cannot be "
                                             "loaded: std::bad_alloc; the visual keeps its material");
    }
    EXPECT_EQ(visual->entity()->getSubEntity(0)->getMaterialName(), before);
    for (int frame = 0; frame < 3; ++frame) EXPECT_NO_THROW(qvtest::renderFrame());
}

}  // namespace textureheaders
