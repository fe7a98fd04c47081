#pragma once
// The words of a picture decoder that stops, shared by the readers of every
// picture that a library decodes (JPEG by libjpeg-turbo, PNG by libpng).

#include <cstddef>

namespace qv::platform {

// Writes "the DECODER decoder stops: ERROR" into `text` (cut to `size`
// bytes with its end), with the first of the warnings it gave before:
// " (after the warning: WARNING, of N warnings)".
void writeDecoderStop(char* text, std::size_t size, const char* decoder, const char* error, const char* firstWarning,
                      unsigned warnings);

}  // namespace qv::platform
