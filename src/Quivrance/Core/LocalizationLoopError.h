#pragma once
#include <stdexcept>
#include <string>

namespace qv::core {

// A localisation file that, while it runs, switches to a language whose file
// is one being loaded (itself, or a file that switched to it): the switch is
// refused, as it would load the files again without end. what() is Lua's
// message of the file that stopped there.
class LocalizationLoopError : public std::runtime_error {
public:
    explicit LocalizationLoopError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace qv::core
