/*
 * Wraps a file's bytes in a DataStream that zero-fills any read past the end and lets only certain
 * reads come short: a chunk header's 2-byte id and the 4-byte length after it, and the pieces of a
 * line. Any other short read, or an out-of-range skip or seek, reports a data error and throws.
 * read asks mayComeShort about each short read, which keeps state across calls in mLengthDue,
 * mLastCount and mLastEnd. The line overrides raise mReadingLine through a scoped guard, and
 * installBoundedMeshReading registers a mesh codec that imports through this stream.
 */
#include "Quivrance/Loader/Checks/BoundedMediaStream.h"

#include <OgreCodec.h>
#include <OgreException.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreMeshSerializer.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

namespace {
// A chunk header as OGRE reads it: its id, then its length.
constexpr std::size_t kChunkIdBytes = 2;
constexpr std::size_t kChunkLengthBytes = 4;

// While one lives, the stream reads a line's pieces.
class LineReading {
public:
    // The destructor clears the flag, so an exception thrown out of the base line reading still
    // leaves it false.
    explicit LineReading(bool& reading) : mReading(reading) { mReading = true; }
    ~LineReading() { mReading = false; }
    LineReading(const LineReading&) = delete;
    LineReading& operator=(const LineReading&) = delete;

private:
    bool& mReading;
};
}  // namespace

BoundedMediaStream::BoundedMediaStream(const std::string& name, std::string bytes, std::string file, std::string kind)
    : Ogre::DataStream(name), mBytes(std::move(bytes)), mFile(std::move(file)), mKind(std::move(kind)) {
    // The base class reports the stream's size from mSize.
    mSize = mBytes.size();
}

size_t BoundedMediaStream::read(void* buf, size_t count) {
    const std::size_t start = mPosition;
    // The inner min keeps the subtraction from wrapping when the position lies past the end: with
    // 10 bytes, start 8 and count 4 gives 2 bytes, and start 12 gives 0.
    const std::size_t got = std::min(count, mBytes.size() - std::min(start, mBytes.size()));
    if (got > 0) std::memcpy(buf, mBytes.data() + start, got);
    mPosition += got;
    if (got < count) {
        // The unfilled rest of the value is zeroed even when the short read is allowed, so no
        // leftover memory reaches OGRE.
        std::memset(static_cast<char*>(buf) + got, 0, count - got);
        if (!mReadingLine && !mayComeShort(start, count))
            refuse("OGRE's reading of the " + mKind + " runs past the end of its file at byte " +
                   std::to_string(mBytes.size()) + ": it asks for " + std::to_string(count) + " bytes at byte " +
                   std::to_string(start));
    }
    // Line pieces and empty reads leave the last read as it was, so header pairs are judged only
    // by reads outside lines.
    if (!mReadingLine && count > 0) {
        mLastCount = count;
        mLastEnd = mPosition;
    }
    return got;
}

bool BoundedMediaStream::mayComeShort(std::size_t start, std::size_t count) {
    // After an id came short, only a 4-byte length may follow short, and the flag is cleared
    // either way: with 1 byte left, the id read gets 1 byte, then the length gets 0.
    if (mLengthDue) {
        mLengthDue = false;
        return count == kChunkLengthBytes;
    }
    if (count == kChunkIdBytes) {
        mLengthDue = true;
        return true;
    }
    // The length after an id read whole right before it.
    return count == kChunkLengthBytes && mLastCount == kChunkIdBytes && mLastEnd == start;
}

void BoundedMediaStream::startLine() {
    // A name cannot start where a chunk's length is owed, nor at or past the end.
    if (mLengthDue || mPosition >= mBytes.size())
        refuse("OGRE's reading of the " + mKind + " runs past the end of its file at byte " +
               std::to_string(mBytes.size()) + ": it asks for a name at byte " + std::to_string(mPosition));
}

Ogre::String BoundedMediaStream::getLine(bool trimAfter) {
    startLine();
    LineReading reading(mReadingLine);
    return Ogre::DataStream::getLine(trimAfter);
}

size_t BoundedMediaStream::readLine(char* buf, size_t maxCount, const Ogre::String& delim) {
    startLine();
    LineReading reading(mReadingLine);
    return Ogre::DataStream::readLine(buf, maxCount, delim);
}

size_t BoundedMediaStream::skipLine(const Ogre::String& delim) {
    startLine();
    LineReading reading(mReadingLine);
    return Ogre::DataStream::skipLine(delim);
}

void BoundedMediaStream::skip(long count) {
    const bool back = count < 0;
    // Taking the magnitude as -(count + 1) + 1 avoids overflowing on the most negative long: -3
    // gives 3.
    const std::size_t by = back ? std::size_t(-(count + 1)) + 1 : std::size_t(count);
    // Skipping to exactly the start or the end is allowed, and anything beyond is refused.
    if (back ? by > mPosition : by > mBytes.size() - std::min(mPosition, mBytes.size()))
        refuse("OGRE's reading of the " + mKind + " skips " + std::to_string(count) + " bytes from byte " +
               std::to_string(mPosition) + ", out of its file of " + std::to_string(mBytes.size()) + " bytes");
    mPosition = back ? mPosition - by : mPosition + by;
    // Clearing mLastCount keeps a length read after a jump from pairing with an id read before it.
    mLastCount = 0;
}

void BoundedMediaStream::seek(size_t pos) {
    if (pos > mBytes.size())
        refuse("OGRE's reading of the " + mKind + " seeks byte " + std::to_string(pos) +
               ", past the end of its file at byte " + std::to_string(mBytes.size()));
    mPosition = pos;
    mLastCount = 0;
}

void BoundedMediaStream::refuse(const std::string& problem) {
    // The data error is reported before the throw, because OGRE's handling of the exception does
    // not name the file this way.
    qv::core::reportDataError(mFile, problem + "; the " + mKind + " is not loaded");
    OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, mFile + ": " + problem, "qv::loader::BoundedMediaStream");
}

namespace {
// OGRE's own mesh codec, reading through the bounded stream.
class BoundedMeshCodec : public Ogre::Codec {
public:
    Ogre::String magicNumberToFileExt(const char*, size_t) const override { return ""; }
    Ogre::String getType() const override { return "mesh"; }
    void decode(const Ogre::DataStreamPtr& input, const Ogre::Any& output) const override {
        // A material may name a mesh as its texture: OGRE's picture loading
        // then hands this codec a picture, whose cast failing threw past
        // OGRE's catching of a layer's failed load.
        Ogre::Mesh* const* made = Ogre::any_cast<Ogre::Mesh*>(&output);
        if (!made)
            OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, input->getName() + ": a mesh is read as a mesh alone",
                        "qv::loader::BoundedMeshCodec");
        Ogre::Mesh* mesh = *made;
        Ogre::DataStreamPtr bounded =
            std::make_shared<BoundedMediaStream>(input->getName(), input->getAsString(), mesh->getName(), "mesh");
        Ogre::MeshSerializer serializer;
        serializer.setListener(Ogre::MeshManager::getSingleton().getListener());
        serializer.importMesh(bounded, mesh);
    }
};
}  // namespace

void installBoundedMeshReading() {
    // The registry keeps only a pointer, so the codec must outlive every registration.
    static BoundedMeshCodec codec;
    if (Ogre::Codec::isCodecRegistered(codec.getType())) {
        Ogre::Codec* current = Ogre::Codec::getCodec(codec.getType());
        // A codec already installed is kept.
        if (current == &codec) return;
        // OGRE's mesh manager keeps its codec, and forgets the one of its
        // type when it goes.
        Ogre::Codec::unregisterCodec(current);
    }
    Ogre::Codec::registerCodec(&codec);
}

}  // namespace qv::loader
