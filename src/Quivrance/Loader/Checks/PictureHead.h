#pragma once
// A picture's file as the picture checks read it, and what its header
// claims; shared by the readers of each format (PictureReaders.h) and
// judged by textureHeaderProblem (TextureHeaderCheck.h).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Quivrance/Loader/Checks/TextureHeaderCheck.h"

namespace qv::loader::pictures {

// A picture's file as the checks read it: all of its bytes, read once
// (MediaStreamCheck.h), and numbers of them as the decoders read them.
class PictureHead {
public:
    explicit PictureHead(const std::string& bytes) : mBytes(bytes) {}

    bool has(std::size_t at, std::size_t count) const { return at <= mBytes.size() && mBytes.size() - at >= count; }
    bool startsWith(const char* magic, std::size_t count) const {
        return has(0, count) && std::memcmp(mBytes.data(), magic, count) == 0;
    }
    // Numbers of `count` bytes at `at`, which the file holds.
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
    // Numbers of `count` bytes at `at` of the file as stb_image reads them:
    // a byte past the file's end reads as 0.
    std::uint32_t fileLe(std::uint64_t at, std::size_t count) const { return fileNumber(at, count, false); }
    std::uint32_t fileBe(std::uint64_t at, std::size_t count) const { return fileNumber(at, count, true); }
    // The whole file.
    const std::string& bytes() const { return mBytes; }
    std::uint64_t fileBytes() const { return mBytes.size(); }

private:
    std::uint32_t fileNumber(std::uint64_t at, std::size_t count, bool bigEndian) const {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t index = at + (bigEndian ? i : count - 1 - i);
            value = value << 8 | (index < mBytes.size() ? static_cast<unsigned char>(mBytes[index]) : 0u);
        }
        return value;
    }

    const std::string& mBytes;
};

// What a header claims: its sides, and what its pixels take of its file
// and of memory as the decoder reads them.
struct PictureClaim {
    const char* format = nullptr;  // null: nothing to judge (no picture of the reader's format)
    double width = 0, height = 0, depth = 1;
    // Where the pixels begin, and the fewest bytes they take from there
    // (0: the file is not held to them).
    std::uint64_t headBytes = 0;
    double fewestBytes = 0;
    // The bytes the decoder holds for the picture at once (0: not reckoned).
    double decodedBytes = 0;
    // A header its file cuts short, of a codec that reads the whole header
    // whatever the file holds (the rest is what lay in memory): its bytes.
    std::uint64_t cutHeadBytes = 0;
    // A pixel format OGRE's codec does not read: it throws, and leaks what
    // it allocated for the picture before.
    bool unreadFormat = false;
    // What the decoder fails on by ending the process: "" for none.
    std::string unreadable;
    // A look at the rest of the file once the claim's sides and bytes hold:
    // "" or the whole refusal.
    std::string (*laterProblem)(const PictureHead& head, const PictureClaim& claim) = nullptr;
};

// The claim of a picture of the format whose header is cut short.
PictureClaim cutHeadClaim(const char* format, std::uint64_t headBytes);
// A side as a whole number; one of more digits than a whole number holds
// (a netpbm's side may have any number) in three.
std::string sideText(double side);
// "its FORMAT header claims W x H pixels".
std::string claimText(const PictureClaim& claim);

}  // namespace qv::loader::pictures
