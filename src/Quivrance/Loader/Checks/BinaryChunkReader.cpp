/*
 * Reads values from a byte string held by reference and keeps a position that a read moves only
 * when enough bytes remain. readHeader must come first: it resets the position and picks the byte
 * order from how the first 16-bit id reads. After that, every multi-byte read, peek and encoded
 * reverses bytes when the file's order differs from the machine's. Lines follow OGRE's getLine
 * block rules, so the position after the version line is where OGRE's own reader goes on.
 */
#include "Quivrance/Loader/Checks/BinaryChunkReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qv::loader {

namespace {
constexpr std::uint16_t kOgreHeaderChunk = 0x1000;
// The header id with its two bytes exchanged: a file in the other byte order reads as this, and
// every later value must then be reversed.
constexpr std::uint16_t kOgreHeaderChunkSwapped = 0x0010;
// OGRE's getLine reads a line in pieces of its buffer's size less one.
constexpr std::size_t kLineBlock = 127;
}  // namespace

bool BinaryChunkReader::readHeader() {
    mPosition = 0;
    mSwapped = false;
    std::uint16_t id = 0;
    if (!readU16(id)) return false;
    if (id == kOgreHeaderChunkSwapped) {
        mSwapped = true;
    } else if (id != kOgreHeaderChunk) {
        return false;
    }
    // The version line follows straight after the header id.
    return readLine(mVersion);
}

bool BinaryChunkReader::readChunk(std::uint16_t& id, std::uint32_t& length) {
    return readU16(id) && readU32(length);
}

bool BinaryChunkReader::readSwapped(void* value, std::size_t size) {
    // On short input nothing is written to the value and the position stays put.
    if (left() < size) return false;
    auto* out = static_cast<unsigned char*>(value);
    std::memcpy(out, mBytes.data() + mPosition, size);
    // Reversing turns the file's order into the machine's: for example, bytes that read as 0x0010
    // come out as 0x1000.
    if (mSwapped) std::reverse(out, out + size);
    mPosition += size;
    return true;
}

bool BinaryChunkReader::peekU16At(std::size_t at, std::uint16_t& value) const {
    // The first test keeps the subtraction from wrapping when the place lies past the end.
    if (at > mBytes.size() || mBytes.size() - at < sizeof value) return false;
    std::string bytes = encoded(mBytes.data() + at, sizeof value);  // the swap is its own inverse
    std::memcpy(&value, bytes.data(), sizeof value);
    return true;
}

std::string BinaryChunkReader::encoded(const void* value, std::size_t size) const {
    std::string bytes(static_cast<const char*>(value), size);
    if (mSwapped) std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

bool BinaryChunkReader::readU8(std::uint8_t& value) { return readSwapped(&value, 1); }
bool BinaryChunkReader::readU16(std::uint16_t& value) { return readSwapped(&value, 2); }
bool BinaryChunkReader::readU32(std::uint32_t& value) { return readSwapped(&value, 4); }
bool BinaryChunkReader::readFloat(float& value) { return readSwapped(&value, 4); }

bool BinaryChunkReader::readLine(std::string& text) {
    std::string line;
    // Each pass looks at one block of up to 127 bytes. Only the bytes before the block's first NUL
    // count, and a '\n' among them ends the line.
    for (std::size_t at = mPosition; at < mBytes.size();) {
        const char* block = mBytes.data() + at;
        const std::size_t size = std::min(kLineBlock, mBytes.size() - at);
        const auto* nul = static_cast<const char*>(std::memchr(block, '\0', size));
        const std::size_t taken = nul ? std::size_t(nul - block) : size;
        if (const auto* newline = static_cast<const char*>(std::memchr(block, '\n', taken))) {
            line.append(block, std::size_t(newline - block));
            if (!line.empty() && line.back() == '\r') line.pop_back();
            text = std::move(line);
            mPosition = at + std::size_t(newline - block) + 1;
            return true;
        }
        line.append(block, taken);
        // The position moves on by the whole block even when a NUL cut it short, as OGRE does: a
        // NUL at byte 5 keeps 5 bytes but skips 127.
        at += size;
    }
    text = std::move(line);
    mPosition = mBytes.size();
    return false;
}

bool BinaryChunkReader::skip(std::uint64_t count) {
    // The count is checked while still 64-bit, before it is narrowed to size_t.
    if (count > left()) return false;
    mPosition += std::size_t(count);
    return true;
}

bool BinaryChunkReader::seek(std::size_t position) {
    if (position > mBytes.size()) return false;
    mPosition = position;
    return true;
}

}  // namespace qv::loader
