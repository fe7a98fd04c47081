#include "Quivrance/Core/InputStream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace qv::core {

OgreStream::OgreStream(Ogre::DataStreamPtr stream) : stream(std::move(stream)) {}

void OgreStream::read(void* buffer, uint32_t length) {
    if (stream) stream->read(buffer, length);
}

std::string OgreStream::readAll() {
    if (!stream || stream->size() == 0) return std::string();
    std::string bytes(stream->size(), '\0');
    size_t got = stream->read(&bytes[0], bytes.size());
    bytes.resize(got);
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

FileSystemStream::FileSystemStream(const std::string& path) : file(std::fopen(path.c_str(), "rb")) {
    if (!file) {
        failureText = std::strerror(errno);
        return;
    }
    // fopen accepts a folder on Linux, and its "size" would be read as a file.
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        failureText = S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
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
    std::string bytes(size_t(remaining), '\0');
    size_t got = std::fread(&bytes[0], 1, bytes.size(), file);
    bytes.resize(got);
    remaining = 0;
    return bytes;
}

}  // namespace qv::core
