#pragma once
// A folder under the temp directory, unique to this process, removed with
// everything in it when its owner goes (at exit, for the usual static owner).

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace qvtest {

class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& prefix)
        : path_((std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))).string()) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace qvtest
