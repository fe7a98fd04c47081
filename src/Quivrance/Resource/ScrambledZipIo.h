#pragma once
#include <zzip/plugin.h>

#include <cstdint>
#include <vector>

namespace qv::resource {

// A field of a zip's directory read as another value than the file holds
// (Zip64Forms.h), little-endian.
struct ReadAmendment {
    std::uint64_t offset = 0;  // in the file
    std::uint32_t value = 0;
    std::uint8_t size = 4;  // bytes
};

// zziplib's file I/O with every byte read unscrambled, headers and central
// directory included, so nothing else in the zip reader knows about the
// scrambling. zziplib is handed descriptors the zip reader opened
// (ZipFileOpening.h), never a name: the table's open refuses every name. A
// descriptor given to readThroughWindow is read through a 64 KiB window (one
// pread, unscrambled once), so that an entry's header and data, and the
// entries after it, cost no further system call.
zzip_plugin_io_t scrambledZipIo();

// Reads the zip open at fd through a window from now on, until the table's
// close closes it (without memory for a window it is read straight through).
void readThroughWindow(int fd);

// Reads of the zip at fd, read through a window, see these fields (sorted by
// offset) in place of the file's bytes until the table's close closes it;
// false when it is read straight through.
bool amendReads(int fd, std::vector<ReadAmendment> amendments);

// The unscrambling read entry: reads, then XORs exactly the bytes read.
zzip_ssize_t scrambledRead(int fd, void* buffer, zzip_size_t length);

}  // namespace qv::resource
