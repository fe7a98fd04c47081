#include "Quivrance/Resource/FMovies/OgreGFile.h"

#include <OGRE/OgreException.h>

#include <algorithm>

#include "Quivrance/Core/ErrorReport.h"

namespace qv::resource {

OgreGFile::OgreGFile(Ogre::DataStreamPtr stream) : stream(std::move(stream)) {
    if (this->stream) path = this->stream->getName();
}

OgreGFile::~OgreGFile() = default;

const char* OgreGFile::GetFilePath() { return path.c_str(); }

bool OgreGFile::IsValid() { return bool(stream); }

int OgreGFile::Tell() { return stream ? int(stream->tell()) : -1; }

SInt64 OgreGFile::LTell() { return stream ? SInt64(stream->tell()) : -1; }

int OgreGFile::GetLength() { return stream ? int(stream->size()) : 0; }

SInt64 OgreGFile::LGetLength() { return stream ? SInt64(stream->size()) : 0; }

int OgreGFile::Read(UByte* buffer, int count) {
    if (readFailed) return -1;
    if (!stream || count <= 0) return 0;
    try {
        return int(stream->read(buffer, size_t(count)));
    } catch (const Ogre::Exception& error) {
        // The file fails as it is read (a zip entry found damaged): said,
        // and the movie player is told of a read error, as of a file cut
        // short, rather than have OGRE's exception cross its loader.
        readFailed = true;
        qv::core::reportDataError(path, error.getDescription() + "; the movie reads no further");
        return -1;
    }
}

int OgreGFile::SkipBytes(int count) {
    if (!stream) return -1;
    const SInt64 before = LTell();
    LSeek(count, Seek_Cur);
    return int(LTell() - before);
}

int OgreGFile::BytesAvailable() {
    if (!stream) return 0;
    return int(std::max<SInt64>(0, LGetLength() - LTell()));
}

int OgreGFile::Seek(int offset, int origin) { return int(LSeek(offset, origin)); }

SInt64 OgreGFile::LSeek(SInt64 offset, int origin) {
    if (!stream) return -1;
    SInt64 target = offset;
    if (origin == Seek_Cur)
        target += LTell();
    else if (origin == Seek_End)
        target += LGetLength();
    target = std::clamp<SInt64>(target, 0, LGetLength());
    stream->seek(size_t(target));
    return target;
}

bool OgreGFile::Close() {
    if (stream) stream->close();
    return true;
}

}  // namespace qv::resource
