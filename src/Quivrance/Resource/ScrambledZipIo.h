#pragma once
#include <zzip/plugin.h>

namespace qv::resource {

// zziplib's file I/O with every byte read unscrambled, headers and central
// directory included, so nothing else in the zip reader knows about the
// scrambling. A package is opened as a regular file only, without waiting on
// it (a FIFO is refused). Each package opened through it is read through a
// 64 KiB window (one pread, unscrambled once), so that an entry's header and
// data, and the entries after it, cost no further system call.
zzip_plugin_io_t scrambledZipIo();

// The unscrambling read entry: reads, then XORs exactly the bytes read.
zzip_ssize_t scrambledRead(int fd, void* buffer, zzip_size_t length);

}  // namespace qv::resource
