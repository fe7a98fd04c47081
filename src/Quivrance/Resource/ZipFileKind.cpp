/*
 * Explains in words why a descriptor's file cannot be opened as a scrambled zip. It uses fstat and
 * the file's first four bytes, tested plain and then unscrambled, and the unscrambled tail,
 * searched for a closing record by closingRecordIn. An empty answer leaves the error to zziplib.
 */
#include "Quivrance/Resource/ZipFileKind.h"

#include "Platform/Files/FileKinds.h"
#include "Quivrance/Resource/Scrambling.h"
#include "Quivrance/Resource/ZipRecords.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace qv::resource {

namespace {

// The head holds four bytes and is tested for the record kinds 3, 5 and 7 after "PK", each with
// isRecordSignature's default second byte.
bool beginsAsZip(const unsigned char* head) {
    return isRecordSignature(head, 3) || isRecordSignature(head, 5) || isRecordSignature(head, 7);
}

}  // namespace

std::string notAFileReason(mode_t mode) {
    return qv::platform::notAFileText(mode, "zips");
}

std::string unopenableZipReason(int fd, const std::string& shown) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return "";
    if (!S_ISREG(status.st_mode)) return notAFileReason(status.st_mode);
    const std::uint64_t size = std::uint64_t(status.st_size);
    // This is checked before anything is read, so a zero-byte file is called empty instead of
    // reaching the tail search, which would find nothing in it.
    if (size == 0) return "it is empty (0 bytes), where a zip holds at least its closing directory";
    unsigned char head[4] = {};
    const bool headRead = readAt(fd, head, sizeof head, 0);
    if (headRead && beginsAsZip(head))
        return "it is an ordinary zip, not a scrambled one: the game reads zips whose every byte is scrambled, which "
               "\"ArchiveBuilder scramble " + shown + " OUT.zip\" makes of it";
    // The plain test has to come first, because scramble rewrites head in place and the same four
    // bytes are then tested as unscrambled.
    if (headRead) scramble(head, sizeof head);
    const bool scrambledZip = headRead && beginsAsZip(head);
    // Whether the closing directory's record is there, scrambled.
    std::vector<unsigned char> tail;
    const std::size_t closing = closingRecordIn(fd, size, tail);
    // A tail that could not be read leaves the verdict to zziplib.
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
