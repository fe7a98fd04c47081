#include "Quivrance/Core/InputStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include <OGRE/OgreException.h>

namespace qv::core {

OgreStream::OgreStream(Ogre::DataStreamPtr stream) : stream(std::move(stream)) {}

std::string OgreStream::sourceName() const {
    return stream ? stream->getName() : std::string();
}

void OgreStream::read(void* buffer, uint32_t length) {
    if (stream) stream->read(buffer, length);
}

std::string OgreStream::readAll() {
    if (!stream || stream->size() == 0) return std::string();
    // The announced size is a hint only (a damaged archive may announce
    // anything): the string grows with what the stream really delivers.
    constexpr size_t chunk = 256 * 1024;
    std::string bytes;
    // Memory running out is said as the file's (a description read for the
    // game), not as std::bad_alloc ending whatever asked for it.
    try {
        bytes.reserve(std::min(stream->size(), 64 * chunk));
        for (;;) {
            const size_t before = bytes.size();
            const size_t room = bytes.capacity() - before;
            const size_t want = room >= 4096 ? room : chunk;
            bytes.resize(before + want);
            const size_t got = stream->read(&bytes[before], want);
            bytes.resize(before + got);
            if (got == 0 || stream->eof()) break;
        }
    } catch (const std::bad_alloc&) {
        throw qv::platform::ranOutReading(stream->getName(), stream->size());
    } catch (const Ogre::Exception& error) {
        // Opened but not read (a zip entry found damaged): said as the
        // file's, as memory running out is.
        throw qv::platform::DataFileRefused(stream->getName(), error.getDescription());
    }
    return bytes;
}

DataManagerStream::DataManagerStream(const std::string& text) : remaining(int32_t(text.size())), text(text) {}

void DataManagerStream::read(void* buffer, uint32_t length) {
    size_t position = text.size() - size_t(std::max<int32_t>(remaining, 0));
    size_t available = std::min<size_t>(length, text.size() - position);
    std::memcpy(buffer, text.data() + position, available);
    std::memset(static_cast<char*>(buffer) + available, 0, length - available);
    remaining -= int32_t(length);
}

std::string DataManagerStream::readAll() { return text; }

FileSystemStream::FileSystemStream(const std::string& path, qv::platform::DataKind kind) : path(path) {
    // Opened without waiting: a FIFO would hold the open until a writer came.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        file = ::fdopen(descriptor, "rb");
        if (!file) ::close(descriptor);
    }
    if (!file) {
        failureText = std::strerror(errno);
        return;
    }
    // fopen accepts a folder on Linux, and its "size" would be read as a file.
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        failureText = S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
    } else if (const std::string past = qv::platform::sizePastBoundText(std::uint64_t(status.st_size), kind);
               !past.empty()) {
        failureText = past;
    } else if (status.st_size > std::numeric_limits<int32_t>::max()) {
        failureText = std::strerror(EFBIG);
    } else {
        remaining = int32_t(status.st_size);
        return;
    }
    std::fclose(file);
    file = nullptr;
}

FileSystemStream::~FileSystemStream() {
    if (file) std::fclose(file);
}

void FileSystemStream::read(void* buffer, uint32_t length) {
    size_t got = file ? std::fread(buffer, 1, length, file) : 0;
    std::memset(static_cast<char*>(buffer) + got, 0, length - got);
    remaining -= int32_t(length);
}

std::string FileSystemStream::readAll() {
    if (!file || remaining <= 0) return std::string();
    std::string bytes;
    try {
        bytes.resize(size_t(remaining));
    } catch (const std::bad_alloc&) {
        throw qv::platform::ranOutReading(path, std::uint64_t(remaining));
    }
    size_t got = std::fread(&bytes[0], 1, bytes.size(), file);
    bytes.resize(got);
    remaining = 0;
    return bytes;
}

}  // namespace qv::core
