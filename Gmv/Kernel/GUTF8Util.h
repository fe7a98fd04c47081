// UTF-8 <-> UTF-16 conversion and walking UTF-8 text by characters.
// Malformed input decodes to U+FFFD; decoding never reads past a zero byte.
#pragma once

#include "Gmv/Kernel/GTypes.h"

namespace GUTF8Util {

// Next code point at *cursor, moving the cursor behind it; 0 at the
// terminator (the cursor stays on it).
UInt32 DecodeNextChar(const char** cursor);
// Writes 1 to 6 bytes at buffer[*index] and advances *index; a code point
// with bit 31 set writes nothing.
void EncodeChar(char* buffer, SPInt* index, UInt32 ucs);
// Byte count of the UTF-8 form of wide text (length -1: up to its zero).
SPInt GetEncodeStringSize(const wchar16* text, SPInt length = -1);
// Writes the UTF-8 form and a terminator (dest needs GetEncodeStringSize + 1 bytes).
void EncodeString(char* dest, const wchar16* text, SPInt length = -1);
// Writes at most length characters (all when -1) and a terminator; code
// points from 0xFFFF up become 0xFFFD. dest needs GetLength + 1 units.
void DecodeString(wchar16* dest, const char* utf8, SPInt length = -1);
// Number of characters in utf8 (byteLength -1: up to the terminator).
SPInt GetLength(const char* utf8, SPInt byteLength = -1);
// Byte offset of character index (the end when the text is shorter).
SPInt GetByteIndex(SPInt index, const char* utf8, SPInt byteLength = -1);
// Encoded size of one code point (0 for bit 31 set).
int GetEncodeCharSize(UInt32 ucs);

} // namespace GUTF8Util
