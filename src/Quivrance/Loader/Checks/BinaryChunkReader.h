#pragma once
// Reads OGRE's binary mesh and skeleton files from bytes in memory: the
// header (chunk id 0x1000 and the version line), then chunks of a 16-bit id
// and a 32-bit length that counts the chunk's own six header bytes, in the
// byte order the header shows. Every read says whether the bytes were there.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::loader {

class BinaryChunkReader {
public:
    explicit BinaryChunkReader(const std::string& bytes) : mBytes(bytes) {}

    // The header; false when the bytes do not start as OGRE's files do.
    bool readHeader();
    // The header's version line, as "[MeshSerializer_v1.100]".
    const std::string& version() const { return mVersion; }
    // The next chunk's id and length.
    bool readChunk(std::uint16_t& id, std::uint32_t& length);
    bool readU8(std::uint8_t& value);
    bool readU16(std::uint16_t& value);
    bool readU32(std::uint32_t& value);
    bool readFloat(float& value);
    // A line as OGRE's DataStream::getLine reads it: in blocks of 127 bytes,
    // each taken up to its first NUL, until a block holds a '\n' before any
    // NUL; the '\n' and a '\r' before it are not kept. False when the file
    // ends first: the text is then what OGRE takes, all that is left.
    bool readLine(std::string& text);
    bool skip(std::uint64_t count);
    // Goes back (or on) to a place read before; false past the end.
    bool seek(std::size_t position);
    // The 16 bits at a place, read without moving there.
    bool peekU16At(std::size_t at, std::uint16_t& value) const;
    // A value's bytes in the file's byte order, to write one over another.
    std::string encoded(const void* value, std::size_t size) const;

    std::size_t position() const { return mPosition; }
    std::size_t left() const { return mBytes.size() - mPosition; }

private:
    bool readSwapped(void* value, std::size_t size);

    const std::string& mBytes;
    std::size_t mPosition = 0;
    bool mSwapped = false;
    std::string mVersion;
};

}  // namespace qv::loader
