#include "Quivrance/Resource/Zip64Forms.h"

#include "Quivrance/Resource/Scrambling.h"
#include "Quivrance/Resource/ZipRecords.h"

#include <algorithm>
#include <cstdint>

namespace qv::resource {

namespace {

constexpr std::uint32_t kSeeExtension32 = 0xFFFFFFFF;
constexpr std::uint32_t kSeeExtension16 = 0xFFFF;

const char* const kKeepUnder4GiB = "the game's zip reader reads zips of at most 4 GiB: keep each zip and each file in "
                                   "it under 4 GiB";

// A directory entry: 46 bytes, then its name, extra fields and comment.
constexpr std::size_t kEntrySize = 46;
constexpr std::size_t kCompressedAt = 20, kSizeAt = 24, kNameSizeAt = 28, kExtraSizeAt = 30, kCommentSizeAt = 32,
                      kDiskAt = 34, kOffsetAt = 42;
// The extension's extra field.
constexpr std::uint64_t kExtensionField = 0x0001;

// The entry at `entry` of the directory read at directoryAt: its fields in
// the extension amended, or why the zip is refused.
std::string amendEntry(const std::vector<unsigned char>& directory, std::size_t entry, std::uint64_t directoryAt,
                       std::vector<ReadAmendment>& amendments) {
    const unsigned char* record = &directory[entry];
    const std::size_t nameSize = littleEndian(record + kNameSizeAt, 2),
                      extraSize = littleEndian(record + kExtraSizeAt, 2);
    const std::string name(reinterpret_cast<const char*>(record + kEntrySize), nameSize);
    // The extension's field holds, in 8 bytes each, the size, the compressed
    // size and the offset whose 32-bit field says "see there", in that order,
    // then the disk in 4.
    struct Field {
        std::size_t at, size, extended;
        const char* what;
        const char* before;
        const char* after;
    };
    const Field fields[] = {{kSizeAt, 4, 8, "size", "is ", " bytes"},
                            {kCompressedAt, 4, 8, "compressed size", "is compressed to ", " bytes"},
                            {kOffsetAt, 4, 8, "offset", "begins at byte ", ""},
                            {kDiskAt, 2, 4, "disk", "is on disk ", ""}};
    const unsigned char* extra = record + kEntrySize + nameSize;
    const unsigned char* values = nullptr;
    std::size_t valuesSize = 0;
    for (std::size_t at = 0; at + 4 <= extraSize;) {
        const std::size_t size = littleEndian(extra + at + 2, 2);
        if (at + 4 + size > extraSize) break;
        if (littleEndian(extra + at, 2) == kExtensionField) {
            values = extra + at + 4;
            valuesSize = size;
            break;
        }
        at += 4 + size;
    }
    std::size_t read = 0;
    for (const Field& field : fields) {
        const std::uint64_t marker = field.size == 4 ? kSeeExtension32 : kSeeExtension16;
        if (littleEndian(record + field.at, field.size) != marker) continue;
        // A field saying "see there" where there is no value is damage:
        // left as it is, zziplib dropped the entry unsaid or read past it.
        if (!values || read + field.extended > valuesSize)
            return "its entry '" + name + "' gives its " + field.what +
                   " in the zip format's 64-bit extension, which does not hold it: the zip is damaged";
        const std::uint64_t value = littleEndian(values + read, field.extended);
        read += field.extended;
        if (value >= marker)
            return "its entry '" + name + "' " + field.before + std::to_string(value) + field.after +
                   " in the zip format's 64-bit extension: " + kKeepUnder4GiB;
        amendments.push_back(ReadAmendment{directoryAt + entry + field.at, std::uint32_t(value),
                                           std::uint8_t(field.size)});
    }
    return std::string();
}

}  // namespace

Zip64Reading zip64Reading(int fd) {
    Zip64Reading reading;
    const ClosingRecords records = closingRecordsOf(fd);
    if (records.closing.empty()) return reading;
    // The closing record's directory size (12) and offset (16); the
    // extension's in place of those it marks "see there".
    std::uint64_t directorySize = littleEndian(&records.closing[12], 4),
                  directoryAt = littleEndian(&records.closing[16], 4);
    if (!records.extension.empty()) {
        // The closing record's counts (8, 10), directory size (12) and
        // offset (16), and the extension's (24, 32, 40, 48). A count beyond
        // 16 bits stays: it is refused as such.
        const std::uint64_t count = reading.entryCount = littleEndian(&records.extension[32], 8);
        directorySize = littleEndian(&records.extension[40], 8);
        directoryAt = littleEndian(&records.extension[48], 8);
        struct Field {
            std::size_t at, size;
            std::uint64_t value;
        };
        const std::uint64_t countOnDisk = littleEndian(&records.extension[24], 8);
        for (const Field& field : {Field{8, 2, countOnDisk}, Field{10, 2, count}, Field{12, 4, directorySize},
                                   Field{16, 4, directoryAt}}) {
            const std::uint64_t marker = field.size == 4 ? kSeeExtension32 : kSeeExtension16;
            if (littleEndian(&records.closing[field.at], field.size) != marker) continue;
            if (field.value >= marker) {
                if (field.size == 2) continue;
                reading.refusal = (field.at == 12 ? "its directory is " + std::to_string(field.value) + " bytes"
                                                  : "its directory begins at byte " + std::to_string(field.value)) +
                                  " in the zip format's 64-bit extension: " + kKeepUnder4GiB;
                return reading;
            }
            reading.amendments.push_back(
                ReadAmendment{records.closingAt + field.at, std::uint32_t(field.value), std::uint8_t(field.size)});
        }
    }
    // The directory's entries may give their fields in the extension also
    // where the zip has no closing record of the extension: Python's
    // zipfile writes an entry of 4 GiB or more so when the directory's
    // count, size and offset fit their 32-bit fields. One that is not there
    // (or a directory the closing record cannot place) is zziplib's to call
    // corrupted.
    if (directoryAt > records.closingAt || records.closingAt - directoryAt < directorySize) return reading;
    std::vector<unsigned char> directory(directorySize);
    if (!readAt(fd, directory.data(), directory.size(), directoryAt)) return reading;
    scramble(directory.data(), directory.size());
    std::vector<ReadAmendment> entries;
    for (std::size_t entry = 0; entry + kEntrySize <= directory.size() && isRecordSignature(&directory[entry], 1);) {
        const std::size_t length = kEntrySize + littleEndian(&directory[entry + kNameSizeAt], 2) +
                                   littleEndian(&directory[entry + kExtraSizeAt], 2) +
                                   littleEndian(&directory[entry + kCommentSizeAt], 2);
        if (entry + length > directory.size()) break;
        reading.refusal = amendEntry(directory, entry, directoryAt, entries);
        if (!reading.refusal.empty()) {
            reading.amendments.clear();
            return reading;
        }
        entry += length;
    }
    entries.insert(entries.end(), reading.amendments.begin(), reading.amendments.end());
    reading.amendments = std::move(entries);
    // An entry's fields come in the extension's order, not the record's.
    std::sort(reading.amendments.begin(), reading.amendments.end(),
              [](const ReadAmendment& one, const ReadAmendment& other) { return one.offset < other.offset; });
    return reading;
}

}  // namespace qv::resource
