#pragma once
#include <string>

#include "Quivrance/Core/Manager.h"

namespace qv::core {

// The manager behind the engine's asserts. It holds nothing; asserts fetch it
// so that it is registered like every other manager.
class AssertManager : public Manager<AssertManager> {
public:
    // When failed is set, throws std::runtime_error with the assert banner:
    // "QUIVRANCE ASSERT ERROR\n\n<file>\n line <line>\n<message>".
    static void check(const char* file, int line, bool failed, const std::string& message);
};

}  // namespace qv::core

// Asserts that condition holds; throws std::runtime_error with the banner otherwise.
#define QV_ASSERT(condition, message) \
    ::qv::core::AssertManager::check(__FILE__, __LINE__, !(condition), (message))
