// The times the engine's fuzz targets stamp their scratch files with. The
// engine keeps what it read of a folder until the folder's stamp changes,
// and reads it again when it read it within a tick of the clock after a
// change (Platform/Files/FolderReading.h): files stamped by the clock as
// they are written would make how often a run reads its folder depend on
// how fast the runs went, and with it what the run allocates and where, so
// that two runs of the fuzz stage went apart. Stamped here with times long
// past, no reading is taken for one made within a tick.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <system_error>

namespace qvfuzz {

// Stamps the folder and everything below it with `when`, in seconds since the epoch.
inline void stampTree(const std::filesystem::path& folder, std::time_t when)
{
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        ::utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    ::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Stamps a folder that a run has written anew with a time of the run's own,
// one second after the last run's: the engine sees each run's folder as
// changed since the last run read it, as it would by the clock.
inline void stampRun(const std::filesystem::path& folder)
{
    static std::time_t run = 1000000000;
    stampTree(folder, ++run);
}

}  // namespace qvfuzz
