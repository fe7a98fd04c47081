/*
 * Reads a picture's stream whole into a string held to kMaxPictureFileBytes, refusing it by its
 * announced size before reading and by the bytes got after; heldPictureStream wraps such a string
 * in a memory stream that owns it.
 */
#include "Quivrance/Loader/Checks/PictureFile.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace qv::loader {

namespace {

const std::string kPictureFileBoundText = std::to_string(kMaxPictureFileBytes);

// The bytes sit in a base made before the memory stream over them.
struct HeldBytes {
    explicit HeldBytes(std::string bytes) : held(std::move(bytes)) {}
    std::string held;
};

// HeldBytes is the first base, so the string is built before MemoryDataStream takes its pointer;
// that stream neither frees nor writes the memory.
class HeldBytesStream : private HeldBytes, public Ogre::MemoryDataStream {
public:
    HeldBytesStream(const std::string& name, std::string bytes)
        : HeldBytes(std::move(bytes)), Ogre::MemoryDataStream(name, &held[0], held.size(), false, true) {}
};

}  // namespace

PictureFile readPictureFile(Ogre::DataStream& stream) {
    PictureFile file;
    const std::uint64_t announced = stream.size();
    if (announced > kMaxPictureFileBytes) {
        file.refusal = "its file has " + std::to_string(announced) + " bytes, more than the " + kPictureFileBoundText +
                       " a picture's file may have";
        return file;
    }
    // With no size announced, reading stops one byte past the bound, which is enough for the check
    // below to see that the stream is too long.
    const std::uint64_t most = announced > 0 ? announced : kMaxPictureFileBytes + 1;
    file.bytes.reserve(std::size_t(announced));
    constexpr std::size_t kPiece = 1 << 20;
    while (file.bytes.size() < most) {
        const std::size_t at = file.bytes.size();
        file.bytes.resize(at + std::size_t(std::min<std::uint64_t>(kPiece, most - at)));
        const std::size_t got = stream.read(&file.bytes[at], file.bytes.size() - at);
        file.bytes.resize(at + got);
        if (got == 0) break;
    }
    // This is reachable only when no size was announced.
    if (file.bytes.size() > kMaxPictureFileBytes) {
        file.refusal = "its file has more than the " + kPictureFileBoundText + " bytes a picture's file may have";
        file.bytes = std::string();
    }
    return file;
}

Ogre::DataStreamPtr heldPictureStream(const std::string& name, std::string bytes) {
    return std::make_shared<HeldBytesStream>(name, std::move(bytes));
}

}  // namespace qv::loader
