#pragma once
// A picture's file read in large blocks for its decoder: OGRE's streams
// cost a call (a seek and a read, through an archive) for each piece asked,
// and a decoder asks for each chunk head (a PNG of millions of chunks took
// seconds per million). The first block is read at once, to tell what the
// picture is; a file smaller than a block is read whole into a buffer of
// its size.

#include <OgreDataStream.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv::ogre {

class PictureBlocks {
public:
    // Below the size the C library maps afresh for each allocation.
    static constexpr std::size_t kBlockBytes = 64 * 1024 - 64;

    explicit PictureBlocks(Ogre::DataStream& stream);

    // The block read last; empty at the file's end.
    const char* data() const { return mBlock.get(); }
    std::size_t size() const { return mSize; }
    // Reads the next block in place of this one: false at the file's end.
    bool next();
    // Passes over `count` bytes after the block read last (reading or
    // seeking through the stream); the next block follows them.
    void skip(std::uint64_t count);
    // The stream, back at its start for another reader.
    Ogre::DataStream& rewound();
    // The file's bytes as its stream gives their count (OGRE's archives
    // know it); 0 when the stream does not know it.
    std::uint64_t fileBytes() const { return mFileBytes; }

private:
    Ogre::DataStream& mStream;
    std::uint64_t mFileBytes;
    std::size_t mCapacity;
    std::unique_ptr<char[]> mBlock;
    std::size_t mSize = 0;
};

}  // namespace qv::ogre
