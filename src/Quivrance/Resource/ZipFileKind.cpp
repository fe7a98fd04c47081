#include "Quivrance/Resource/ZipFileKind.h"

#include "Platform/Files/FileKinds.h"
#include "Quivrance/Resource/Scrambling.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace qv::resource {

namespace {

// A zip's records begin "PK" and two bytes naming them: 3 4 a local entry,
// 5 6 the directory's end, 7 8 a spanned zip's marker.
bool isRecordSignature(const unsigned char* bytes, unsigned char kind) {
    return bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == kind && bytes[3] == kind + 1;
}

bool beginsAsZip(const unsigned char* head) {
    return isRecordSignature(head, 3) || isRecordSignature(head, 5) || isRecordSignature(head, 7);
}

// The end-of-directory record stands in the last 22 bytes of a zip, before
// a comment of at most 65,535 bytes.
constexpr std::uint64_t kDirectoryEndReach = 22 + 65535;

// Whether count bytes were read whole at offset.
bool readAt(int fd, unsigned char* bytes, std::size_t count, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, bytes + done, count - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += std::size_t(got);
    }
    return true;
}

// Where the scrambled file's closing record begins, searched in its last
// bytes (unscrambled into tail): tail.size() when it has none.
std::size_t closingRecordIn(int fd, std::uint64_t size, std::vector<unsigned char>& tail) {
    const std::uint64_t reach = std::min(size, kDirectoryEndReach);
    tail.assign(reach, 0);
    if (!readAt(fd, tail.data(), tail.size(), size - reach)) {
        tail.clear();
        return 0;
    }
    scramble(tail.data(), tail.size());
    std::size_t closing = tail.size();
    for (std::size_t at = tail.size() >= 22 ? tail.size() - 22 + 1 : 0; at-- > 0 && closing == tail.size();)
        if (isRecordSignature(&tail[at], 5)) closing = at;
    return closing;
}

std::uint64_t littleEndian(const unsigned char* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

std::uint64_t zip64EntryCount(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
    const std::uint64_t size = std::uint64_t(status.st_size);
    std::vector<unsigned char> tail;
    const std::size_t closing = closingRecordIn(fd, size, tail);
    // The 64-bit extension's locator, 20 bytes, stands just before the
    // closing record ("PK" 6 7) and gives where its own closing record lies
    // ("PK" 6 6), which counts the entries in 8 bytes at 32.
    if (closing == tail.size() || closing < 20 || !isRecordSignature(&tail[closing - 20], 6)) return 0;
    const std::uint64_t recordAt = littleEndian(&tail[closing - 20 + 8], 8);
    unsigned char record[40];
    if (recordAt > size || size - recordAt < sizeof record || !readAt(fd, record, sizeof record, recordAt)) return 0;
    scramble(record, sizeof record);
    if (record[0] != 'P' || record[1] != 'K' || record[2] != 6 || record[3] != 6) return 0;
    return littleEndian(record + 32, 8);
}

std::string notAFileReason(mode_t mode) {
    return qv::platform::notAFileText(mode, "zips");
}

std::string unopenableZipReason(int fd, const std::string& shown) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return "";
    if (!S_ISREG(status.st_mode)) return notAFileReason(status.st_mode);
    const std::uint64_t size = std::uint64_t(status.st_size);
    if (size == 0) return "it is empty (0 bytes), where a zip holds at least its closing directory";
    unsigned char head[4] = {};
    const bool headRead = readAt(fd, head, sizeof head, 0);
    if (headRead && beginsAsZip(head))
        return "it is an ordinary zip, not a scrambled one: the game reads zips whose every byte is scrambled, which "
               "\"ArchiveBuilder scramble " + shown + " OUT.zip\" makes of it";
    if (headRead) scramble(head, sizeof head);
    const bool scrambledZip = headRead && beginsAsZip(head);
    // Whether the closing directory's record is there, scrambled.
    std::vector<unsigned char> tail;
    const std::size_t closing = closingRecordIn(fd, size, tail);
    if (tail.empty()) return "";
    if (closing != tail.size()) {
        // A zip tools write without files, its closing record counting no
        // entry (bytes 10 and 11): zziplib calls it corrupted.
        if (tail[closing + 10] == 0 && tail[closing + 11] == 0)
            return "it is a zip without entries (" + std::to_string(size) +
                   " bytes), which the game's zip reader does not take: a zip location holds at least one file";
        return "";
    }
    if (scrambledZip)
        return "it is cut at byte " + std::to_string(size) +
               ": it begins as a scrambled zip but ends before the directory that closes a zip, as an interrupted "
               "copy or download leaves it";
    return "it is not a zip: its " + std::to_string(size) +
           " bytes neither begin nor end as a zip does, scrambled or not";
}

}  // namespace qv::resource
