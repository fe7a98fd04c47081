#include "Quivrance/Resource/ScrambledZipIo.h"

#include "Quivrance/Resource/Scrambling.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace qv::resource {

namespace {

// zziplib reads a package as small pieces at nearby offsets: an entry's local
// header, then its compressed bytes, the next entry right behind. Each package
// opened through this layer keeps a window of the file, filled by one pread
// and unscrambled once as it is filled; reads and seeks inside it make no
// system call. zziplib uses a package's descriptor from one thread at a time,
// so a window needs no lock of its own.
struct ReadWindow {
    static constexpr size_t capacity = 64 * 1024;
    off_t position = 0;  // where the next read starts
    off_t start = 0;     // file offset of bytes[0]
    size_t filled = 0;   // bytes of the window holding (unscrambled) file data
    std::vector<ReadAmendment> amendments;  // sorted by offset
    unsigned char bytes[capacity];
};

// Descriptors below this number get a window; others read straight through.
constexpr int windowedDescriptors = 1024;
std::atomic<ReadWindow*> windows[windowedDescriptors];

ReadWindow* windowOf(int fd) {
    return fd >= 0 && fd < windowedDescriptors ? windows[fd].load(std::memory_order_acquire) : nullptr;
}

void forgetWindow(int fd) {
    if (fd >= 0 && fd < windowedDescriptors)
        delete windows[fd].exchange(nullptr, std::memory_order_acq_rel);
}

// The amended fields' bytes among count bytes read at `at`.
void amend(const std::vector<ReadAmendment>& amendments, off_t at, unsigned char* bytes, size_t count) {
    if (amendments.empty() || count == 0) return;
    const uint64_t start = uint64_t(at), end = start + count;
    // A field begins at most 3 bytes before the bytes read and still reaches them.
    auto field = std::lower_bound(amendments.begin(), amendments.end(), start < 3 ? 0 : start - 3,
                                  [](const ReadAmendment& a, uint64_t offset) { return a.offset < offset; });
    for (; field != amendments.end() && field->offset < end; ++field)
        for (unsigned i = 0; i < field->size; ++i) {
            const uint64_t byte = field->offset + i;
            if (byte >= start && byte < end) bytes[byte - start] = static_cast<unsigned char>(field->value >> (8 * i));
        }
}

// zziplib opens a name only when it is given one to open, which the zip
// reader never does: it hands zziplib the descriptors it opened where the
// names lead (ZipFileOpening.h).
int refusedOpen(zzip_char_t*, int, ...) {
    errno = EPERM;
    return -1;
}

int windowedClose(int fd) {
    forgetWindow(fd);
    return ::close(fd);
}

zzip_off_t windowedSeek(int fd, zzip_off_t offset, int whence) {
    ReadWindow* window = windowOf(fd);
    if (!window)
        return ::lseek(fd, offset, whence);
    off_t base = 0;
    if (whence == SEEK_CUR) {
        base = window->position;
    } else if (whence == SEEK_END) {
        struct stat status {};
        if (fstat(fd, &status) != 0)
            return -1;
        base = status.st_size;
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    if ((offset < 0 && base + offset < 0)) {
        errno = EINVAL;
        return -1;
    }
    window->position = base + offset;
    return window->position;
}

zzip_ssize_t windowedRead(int fd, void* buffer, zzip_size_t length) {
    ReadWindow* window = windowOf(fd);
    if (!window)
        return scrambledRead(fd, buffer, length);
    if (length > ReadWindow::capacity) {
        // Beyond a window (a large central directory): straight into the buffer.
        const ssize_t got = ::pread(fd, buffer, length, window->position);
        if (got > 0) {
            scramble(buffer, size_t(got));
            amend(window->amendments, window->position, static_cast<unsigned char*>(buffer), size_t(got));
            window->position += got;
        }
        return got;
    }
    const off_t end = window->start + off_t(window->filled);
    if (window->position < window->start || window->position + off_t(length) > end) {
        const ssize_t got = ::pread(fd, window->bytes, ReadWindow::capacity, window->position);
        if (got < 0) {
            window->filled = 0;
            return got;
        }
        scramble(window->bytes, size_t(got));
        amend(window->amendments, window->position, window->bytes, size_t(got));
        window->start = window->position;
        window->filled = size_t(got);
    }
    const size_t available = size_t(window->start + off_t(window->filled) - window->position);
    const size_t count = length < available ? length : available;
    std::memcpy(buffer, window->bytes + (window->position - window->start), count);
    window->position += off_t(count);
    return zzip_ssize_t(count);
}

}  // namespace

zzip_ssize_t scrambledRead(int fd, void* buffer, zzip_size_t length) {
    zzip_ssize_t got = ::read(fd, buffer, length);
    if (got > 0) scramble(buffer, size_t(got));
    return got;
}

void readThroughWindow(int fd) {
    if (fd >= 0 && fd < windowedDescriptors)
        delete windows[fd].exchange(new (std::nothrow) ReadWindow, std::memory_order_acq_rel);
}

bool amendReads(int fd, std::vector<ReadAmendment> amendments) {
    ReadWindow* window = windowOf(fd);
    if (!window) return false;
    window->amendments = std::move(amendments);
    window->filled = 0;  // bytes read before are read again, amended
    return true;
}

zzip_plugin_io_t scrambledZipIo() {
    static zzip_plugin_io_handlers io = [] {
        zzip_plugin_io_handlers table;
        zzip_init_io(&table, 0);
        table.fd.open = refusedOpen;
        table.fd.close = windowedClose;
        table.fd.read = windowedRead;
        table.fd.seeks = windowedSeek;
        return table;
    }();
    return &io;
}

}  // namespace qv::resource
