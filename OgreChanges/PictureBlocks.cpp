#include "OgreChanges/PictureBlocks.h"

#include <algorithm>

namespace qv::ogre {

namespace {

// A block of the file's size when it is smaller than a block.
std::size_t blockBytesFor(std::uint64_t fileBytes) {
    return fileBytes > 0 && fileBytes < PictureBlocks::kBlockBytes ? std::size_t(fileBytes) : PictureBlocks::kBlockBytes;
}

}  // namespace

PictureBlocks::PictureBlocks(Ogre::DataStream& stream)
    : mStream(stream), mFileBytes(stream.size()), mCapacity(blockBytesFor(mFileBytes)),
      mBlock(new char[mCapacity]) {
    next();
}

bool PictureBlocks::next() {
    mSize = mStream.read(mBlock.get(), mCapacity);
    return mSize > 0;
}

void PictureBlocks::skip(std::uint64_t count) {
    // Read through rather than seek: a stream's size and seeking may be
    // what an archive makes of them, its reading is what the file holds.
    while (count > 0) {
        const std::size_t piece = std::size_t(std::min<std::uint64_t>(count, mCapacity));
        const std::size_t got = mStream.read(mBlock.get(), piece);
        if (got == 0) break;
        count -= got;
    }
    mSize = 0;
}

Ogre::DataStream& PictureBlocks::rewound() {
    mStream.seek(0);
    return mStream;
}

}  // namespace qv::ogre
