#include "OgreChanges/OpenedFileStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace qv::ogre {

namespace {
// Reads at least this much at a time, as a file stream's buffer does: OGRE's
// serializers read a few bytes a call.
constexpr size_t readAhead = 16 * 1024;

// Up to count bytes of the file at offset: fewer only at its end or on an error.
size_t readAt(int descriptor, char* into, size_t count, size_t offset) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(descriptor, into + done, count - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    return done;
}
}  // namespace

OpenedFileStream::OpenedFileStream(const Ogre::String& name, qv::platform::ConfinedFile file)
    : Ogre::DataStream(name, READ), descriptor(std::move(file.descriptor)), fileRealPath(std::move(file.realPath)) {
    mSize = size_t(file.info.st_size);
}

OpenedFileStream::~OpenedFileStream() { close(); }

size_t OpenedFileStream::read(void* buffer, size_t count) {
    if (!descriptor || position >= mSize) return 0;
    count = std::min(count, mSize - position);
    char* into = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        if (position >= bufferedFrom && position < bufferedFrom + buffered.size()) {
            const size_t from = position - bufferedFrom;
            const size_t taken = std::min(count - done, buffered.size() - from);
            std::memcpy(into + done, buffered.data() + from, taken);
            done += taken;
            position += taken;
            continue;
        }
        const size_t wanted = count - done;
        if (wanted >= readAhead) {
            const size_t got = readAt(descriptor.get(), into + done, wanted, position);
            done += got;
            position += got;
            if (got < wanted) cutAt = position;
            break;
        }
        buffered.resize(readAhead);
        buffered.resize(readAt(descriptor.get(), buffered.data(), readAhead, position));
        bufferedFrom = position;
        if (buffered.empty()) {  // the file ended before its size (cut since it was opened)
            cutAt = position;
            break;
        }
    }
    return done;
}

void OpenedFileStream::skip(long count) {
    const long long moved = (long long)position + count;
    seek(size_t(std::max(0LL, moved)));
}

void OpenedFileStream::seek(size_t to) {
    position = std::min(to, mSize);
    cutAt = SIZE_MAX;  // read again from there: the file may have grown back
}

size_t OpenedFileStream::tell() const { return position; }

bool OpenedFileStream::eof() const { return position >= mSize || position >= cutAt; }

void OpenedFileStream::close() {
    descriptor = qv::platform::OwnedDescriptor();
    buffered.clear();
    buffered.shrink_to_fit();
}

}  // namespace qv::ogre
