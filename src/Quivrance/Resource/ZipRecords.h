#pragma once
// The records that close a scrambled zip, read through its descriptor and
// unscrambled, for the zip reader's own look at a zip besides zziplib's:
// what a file zziplib refuses is (ZipFileKind.h), and the format's 64-bit
// forms zziplib does not read (Zip64Forms.h).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::resource {

// A zip's records begin "PK" and two bytes naming them: 1 2 a directory
// entry, 3 4 a local entry, 5 6 the directory's end, 6 6 and 6 7 the 64-bit
// extension's end and its locator, 7 8 a spanned zip's marker.
bool isRecordSignature(const unsigned char* bytes, unsigned char kind, unsigned char second);
inline bool isRecordSignature(const unsigned char* bytes, unsigned char kind) {
    return isRecordSignature(bytes, kind, static_cast<unsigned char>(kind + 1));
}

// Whether count bytes were read whole at offset (as they are on disk).
bool readAt(int fd, unsigned char* bytes, std::size_t count, std::uint64_t offset);

std::uint64_t littleEndian(const unsigned char* bytes, std::size_t count);

// The end-of-directory record stands in the last 22 bytes of a zip, before
// a comment of at most 65,535 bytes.
constexpr std::uint64_t kDirectoryEndReach = 22 + 65535;

// Where the scrambled file's closing record begins, searched in its last
// bytes (unscrambled into tail): tail.size() when it has none.
std::size_t closingRecordIn(int fd, std::uint64_t size, std::vector<unsigned char>& tail);

// The closing records of the scrambled zip open at fd, unscrambled.
struct ClosingRecords {
    std::uint64_t size = 0;                // the file's
    std::uint64_t closingAt = 0;           // where the closing record begins
    std::vector<unsigned char> closing;    // its 22 bytes; empty when there is none
    std::vector<unsigned char> extension;  // the 64-bit extension's closing record's first 56 bytes, when the
                                           // locator before the closing record leads to one
};
ClosingRecords closingRecordsOf(int fd);

}  // namespace qv::resource
