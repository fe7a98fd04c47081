#include "OgreChanges/PictureBlocks.h"

#include <algorithm>

namespace qv::ogre {

PictureBlocks::PictureBlocks(Ogre::DataStream& stream) : mStream(stream), mBlock(new char[kBlockBytes]) { next(); }

bool PictureBlocks::next() {
    mSize = mStream.read(mBlock.get(), kBlockBytes);
    return mSize > 0;
}

void PictureBlocks::skip(std::uint64_t count) {
    // Read through rather than seek: a stream's size and seeking may be
    // what an archive makes of them, its reading is what the file holds.
    while (count > 0) {
        const std::size_t piece = std::size_t(std::min<std::uint64_t>(count, kBlockBytes));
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
