/*
 * Words the refusal of a name that exists but is no regular file, from its stat mode, as "it is a
 * FIFO, not a file: zips are read from files only".
 */
#include "Platform/Files/FileKinds.h"

#include <sys/stat.h>

namespace qv::platform {

std::string fileKindText(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

std::string notAFileText(mode_t mode, const std::string& what) {
    return "it is " + fileKindText(mode) + ", not a file: " + what + " are read from files only";
}

}  // namespace qv::platform
