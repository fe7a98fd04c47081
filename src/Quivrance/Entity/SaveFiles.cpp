#include "Quivrance/Entity/SaveFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "Quivrance/Resource/Scrambling.h"

namespace qv {
namespace entity {

// Example: "saves/game.sav" with slot 2 gives "saves/game_2.sav". With "my.dir/save" the dot lies
// before nameStart, so the result is "my.dir/save_2". With ".cfg" the dot is at nameStart, so the
// result is "_2.cfg".
std::string slotFileName(const std::string& pattern, int slot)
{
    size_t separator = pattern.find_last_of("/\\");
    size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    size_t dot = pattern.rfind('.');
    std::string suffix = "_" + std::to_string(slot);
    if (dot == std::string::npos || dot < nameStart)
        return pattern + suffix;
    return pattern.substr(0, dot) + suffix + pattern.substr(dot);
}

std::string scrambleSaveText(std::string text) { return resource::scrambled(std::move(text)); }

bool writeFileReplacing(const std::string& path, const std::string& bytes, std::string& error)
{
    // The temporary file is path plus ".tmp", in the same directory, so a leftover from a failed
    // rename is easy to spot next to the save.
    std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // The first failing step gives the reason; the data must be on disk
    // before the rename makes it the save.
    int failure = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0)
        failure = errno ? errno : EIO;
    if (!failure && ::fsync(::fileno(file)) != 0)
        failure = errno;
    // fclose always runs. Its error counts only when no earlier step has already failed.
    if (std::fclose(file) != 0 && !failure)
        failure = errno;
    if (failure) {
        error = "cannot write " + path + ": " + std::strerror(failure);
        // On failure only the temporary file is removed, and the file at path is left as it was.
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool readWholeFile(const std::string& path, std::string& bytes)
{
    bool tooLarge = false;
    // The cap is the largest possible string, so tooLarge cannot matter for this overload.
    return readWholeFile(path, bytes, std::string().max_size(), tooLarge);
}

bool readWholeFile(const std::string& path, std::string& bytes, std::size_t maxBytes, bool& tooLarge)
{
    tooLarge = false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    struct stat info;
    // The size test applies only to regular files that fstat succeeds on. Pipes, devices, or a
    // failed fstat fall through to the bounded read loop.
    if (::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<unsigned long long>(info.st_size) > maxBytes) {
        std::fclose(file);
        tooLarge = true;
        return false;
    }
    std::string content;
    char buffer[8192];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Subtracting instead of adding cannot overflow, since content.size() never exceeds
        // maxBytes. For example, with maxBytes 10000 the second 8192-byte chunk exceeds the 1808
        // bytes left, so tooLarge is set.
        if (count > maxBytes - content.size()) {
            tooLarge = true;
            break;
        }
        content.append(buffer, count);
    }
    bool ok = !tooLarge && !std::ferror(file);
    std::fclose(file);
    // bytes is replaced only on success, so the caller's buffer is untouched on any failure.
    if (ok)
        bytes.swap(content);
    return ok;
}

bool fileIsReadable(const std::string& path)
{
    // Opening for reading is the whole test, and no byte is read.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

} // namespace entity
} // namespace qv
