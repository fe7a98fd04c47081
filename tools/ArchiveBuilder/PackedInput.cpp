/*
 * Opens an input for the packer only if it is a regular file. It checks with stat before opening
 * and with fstat after, and puts any refusal or system error into why as a message.
 */
#include "tools/ArchiveBuilder/PackedInput.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "Platform/Files/FileKinds.h"

namespace qv::tools {

namespace {
std::string notAFile(mode_t mode) {
    return "it is " + qv::platform::fileKindText(mode) + ", not a file: the packer reads files only";
}
}  // namespace

qv::platform::OwnedDescriptor openPackedInput(const std::string& path, std::string& why) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        why = std::strerror(errno);
        return {};
    }
    // This first check refuses a FIFO before open could block while waiting for a writer.
    if (!S_ISREG(info.st_mode)) {
        why = notAFile(info.st_mode);
        return {};
    }
    // Opened without waiting and judged again: what lies there may have
    // been swapped since.
    qv::platform::OwnedDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        why = std::strerror(errno);
        return {};
    }
    if (::fstat(file.get(), &info) != 0) {
        why = std::strerror(errno);
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        why = notAFile(info.st_mode);
        return {};
    }
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

}  // namespace qv::tools
