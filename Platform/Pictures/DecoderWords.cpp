/*
 * Formats a decoder's stopping error into the caller's buffer, choosing the warning wording by
 * count.
 */
#include "Platform/Pictures/DecoderWords.h"

#include <cstdio>

namespace qv::platform {

void writeDecoderStop(char* text, std::size_t size, const char* decoder, const char* error, const char* firstWarning,
                      unsigned warnings) {
    // With no warnings the warning clause is left out, and with exactly one the count is; three
    // warnings end with ", of 3 warnings)".
    if (warnings == 0)
        std::snprintf(text, size, "the %s decoder stops: %s", decoder, error);
    else if (warnings == 1)
        std::snprintf(text, size, "the %s decoder stops: %s (after the warning: %s)", decoder, error, firstWarning);
    else
        std::snprintf(text, size, "the %s decoder stops: %s (after the warning: %s, of %u warnings)", decoder, error,
                      firstWarning, warnings);
}

}  // namespace qv::platform
