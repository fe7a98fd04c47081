#pragma once
#include <stdexcept>
#include <string>

namespace qv::core {

// A localisation file that cannot be opened (missing, a folder, a link out
// of its folder). what() is the whole message, `Cannot open localization
// file "PATH": REASON`; reason() is REASON alone, for a caller that names
// the file in its own words (the index that names it).
class LocalizationFileError : public std::runtime_error {
public:
    LocalizationFileError(const std::string& path, const std::string& reason)
        : std::runtime_error("Cannot open localization file \"" + path + "\": " + reason), why(reason) {}

    const std::string& reason() const { return why; }

private:
    std::string why;
};

}  // namespace qv::core
