/*
 * Reads zip records through a descriptor. closingRecordIn unscrambles the file's tail and finds
 * the closing record nearest its end. closingRecordsOf copies that 22-byte record and, when a
 * 64-bit locator precedes it, the 56-byte record the locator points to.
 */
#include "Quivrance/Resource/ZipRecords.h"

#include "Quivrance/Resource/Scrambling.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qv::resource {

bool isRecordSignature(const unsigned char* bytes, unsigned char kind, unsigned char second) {
    return bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == kind && bytes[3] == second;
}

bool readAt(int fd, unsigned char* bytes, std::size_t count, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, bytes + done, count - done, off_t(offset + done));
        // An interrupted read is retried and a short read goes on from where it stopped, while an
        // error or end of file (0) gives false.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += std::size_t(got);
    }
    return true;
}

std::uint64_t littleEndian(const unsigned char* bytes, std::size_t count) {
    std::uint64_t value = 0;
    // Bytes are taken from the last one down, so {0x34, 0x12} gives 0x1234.
    for (std::size_t i = count; i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

std::size_t closingRecordIn(int fd, std::uint64_t size, std::vector<unsigned char>& tail) {
    const std::uint64_t reach = std::min(size, kDirectoryEndReach);
    tail.assign(reach, 0);
    if (!readAt(fd, tail.data(), tail.size(), size - reach)) {
        tail.clear();
        return 0;
    }
    scramble(tail.data(), tail.size());
    std::size_t closing = tail.size();
    // The search runs backwards from the last offset where a 22-byte record fits and stops at the
    // first match. For a 100-byte tail it checks offsets 78 down to 0, and a tail under 22 bytes
    // is never searched, so it returns tail.size() (not found).
    for (std::size_t at = tail.size() >= 22 ? tail.size() - 22 + 1 : 0; at-- > 0 && closing == tail.size();)
        if (isRecordSignature(&tail[at], 5)) closing = at;
    return closing;
}

ClosingRecords closingRecordsOf(int fd) {
    ClosingRecords records;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return records;
    records.size = std::uint64_t(status.st_size);
    std::vector<unsigned char> tail;
    const std::size_t closing = closingRecordIn(fd, records.size, tail);
    if (closing == tail.size()) return records;
    // For a 1000-byte file with a 200-byte tail and closing at 178, this gives 978.
    records.closingAt = records.size - tail.size() + closing;
    records.closing.assign(tail.begin() + std::ptrdiff_t(closing), tail.begin() + std::ptrdiff_t(closing) + 22);
    // The 64-bit extension's locator, 20 bytes, stands just before the
    // closing record ("PK" 6 7) and gives where its own closing record lies
    // ("PK" 6 6), which holds the directory's count, size and offset in 8
    // bytes each at 24, 32, 40 and 48.
    if (closing < 20 || !isRecordSignature(&tail[closing - 20], 6, 7)) return records;
    const std::uint64_t recordAt = littleEndian(&tail[closing - 20 + 8], 8);
    std::vector<unsigned char> record(56);
    // The 56 bytes must lie inside the file, whatever offset the locator claims.
    if (recordAt > records.size || records.size - recordAt < record.size() ||
        !readAt(fd, record.data(), record.size(), recordAt))
        return records;
    scramble(record.data(), record.size());
    if (isRecordSignature(record.data(), 6, 6)) records.extension = std::move(record);
    return records;
}

}  // namespace qv::resource
