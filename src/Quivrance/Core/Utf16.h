#pragma once
#include <string>

// The engine's localised text is UTF-16 (char16_t), while Lua and file names
// carry UTF-8.
namespace qv::core {

// Strict decoding: false (output unspecified) for malformed UTF-8, overlong
// forms, surrogate code points or values past U+10FFFF.
bool utf8ToUtf16(const std::string& utf8, std::u16string& utf16);
// Lenient decoding for text that must still show: each malformed sequence
// becomes U+FFFD.
std::u16string utf8ToUtf16Lenient(const std::string& utf8);
// A lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(const std::u16string& utf16);

}  // namespace qv::core
