#pragma once
#include <zzip/plugin.h>

namespace qv::resource {

// zziplib's file I/O with every byte read unscrambled in place, headers and
// central directory included, so nothing else in the zip reader knows about
// the scrambling.
zzip_plugin_io_t scrambledZipIo();

// The unscrambling read entry: reads, then XORs exactly the bytes read.
zzip_ssize_t scrambledRead(int fd, void* buffer, zzip_size_t length);

}  // namespace qv::resource
