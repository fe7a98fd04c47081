/*
 * Throws the assert banner, built by a MessageBuilder, as std::runtime_error when a check fails.
 */
#include "Quivrance/Core/AssertManager.h"

#include <stdexcept>

#include "Quivrance/Core/MessageBuilder.h"

namespace qv::core {

void AssertManager::check(const char* file, int line, bool failed, const std::string& message) {
    // Fetched even when the check passes.
    Manager<AssertManager>::getInstance();
    if (!failed)
        return;
    MessageBuilder builder(false);
    builder << "QUIVRANCE ASSERT ERROR\n\n" << file << "\n line " << line << "\n" << message;
    throw std::runtime_error(builder.str());
}

}  // namespace qv::core
