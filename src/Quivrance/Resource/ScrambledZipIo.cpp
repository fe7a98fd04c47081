#include "Quivrance/Resource/ScrambledZipIo.h"

#include "Quivrance/Resource/Scrambling.h"

#include <unistd.h>

namespace qv::resource {

zzip_ssize_t scrambledRead(int fd, void* buffer, zzip_size_t length) {
    zzip_ssize_t got = ::read(fd, buffer, length);
    if (got > 0) scramble(buffer, size_t(got));
    return got;
}

zzip_plugin_io_t scrambledZipIo() {
    static zzip_plugin_io_handlers io = [] {
        zzip_plugin_io_handlers table;
        zzip_init_io(&table, 0);
        table.fd.read = scrambledRead;
        return table;
    }();
    return &io;
}

}  // namespace qv::resource
