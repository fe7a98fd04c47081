/*
 * Converts between UTF-8 and UTF-16 and walks UTF-8 text by characters. Every decoding walk goes
 * through DecodeNextChar, which accepts the 1-to-6-byte lead forms, turns malformed input into
 * U+FFFD and returns 0 at a zero byte without passing it. The encoders size each code point with
 * GetEncodeCharSize before writing.
 */
#include "Gmv/Kernel/GUTF8Util.h"

namespace GUTF8Util {

UInt32 DecodeNextChar(const char** cursor)
{
    const UByte* p = reinterpret_cast<const UByte*>(*cursor);
    // A zero lead byte leaves the cursor on it, so repeated calls keep returning 0.
    UInt32 b0 = p[0];
    if (b0 == 0)
        return 0;
    if (b0 < 0x80) {
        *cursor += 1;
        return b0;
    }
    int follow;
    UInt32 value;
    UInt32 minimum;
    // Each lead pattern gives the count of continuation bytes, the payload bits of the lead and
    // the smallest value that needs that length; that smallest value is what refuses overlong
    // forms below.
    if ((b0 & 0xE0) == 0xC0) { follow = 1; value = b0 & 0x1F; minimum = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { follow = 2; value = b0 & 0x0F; minimum = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { follow = 3; value = b0 & 0x07; minimum = 0x10000; }
    else if ((b0 & 0xFC) == 0xF8) { follow = 4; value = b0 & 0x03; minimum = 0x200000; }
    else if ((b0 & 0xFE) == 0xFC) { follow = 5; value = b0 & 0x01; minimum = 0x4000000; }
    else {
        *cursor += 1; // stray continuation byte, 0xFE or 0xFF
        return 0xFFFD;
    }
    for (int i = 1; i <= follow; ++i) {
        UInt32 b = p[i];
        if (b == 0) {
            *cursor += i; // end of text inside the form
            return 0;
        }
        // Only the bytes already consumed are skipped: in C3 41 the 0x41 is decoded next.
        if ((b & 0xC0) != 0x80) {
            *cursor += i; // decode the offending byte next
            return 0xFFFD;
        }
        value = (value << 6) | (b & 0x3F);
    }
    *cursor += follow + 1;
    if (value < minimum)
        return 0xFFFD; // overlong
    if (follow == 2 && ((value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF))
        return 0xFFFD;
    return value;
}

int GetEncodeCharSize(UInt32 ucs)
{
    if (ucs & 0x80000000u) return 0;
    if (ucs < 0x80) return 1;
    if (ucs < 0x800) return 2;
    if (ucs <= 0xFFFF) return 3;
    if (ucs <= 0x1FFFFF) return 4;
    if (ucs <= 0x3FFFFFF) return 5;
    return 6;
}

void EncodeChar(char* buffer, SPInt* index, UInt32 ucs)
{
    int size = GetEncodeCharSize(ucs);
    if (!size)
        return;
    UByte* out = reinterpret_cast<UByte*>(buffer) + *index;
    // Example: U+20AC has size 3; the loop writes 0xAC and 0x82 from the low six-bit groups,
    // leaving 2 for lead 0xE0, giving E2 82 AC.
    static const UByte lead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    if (size == 1) {
        out[0] = (UByte)ucs;
    } else {
        for (int i = size - 1; i > 0; --i) {
            out[i] = (UByte)(0x80 | (ucs & 0x3F));
            ucs >>= 6;
        }
        out[0] = (UByte)(lead[size] | ucs);
    }
    *index += size;
}

SPInt GetEncodeStringSize(const wchar16* text, SPInt length)
{
    SPInt bytes = 0;
    // A negative length runs to the zero unit; each UTF-16 unit is sized alone, so any unit from
    // 0x800 up counts 3 bytes.
    for (SPInt i = 0; length < 0 || i < length; ++i) {
        if (!text[i])
            break;
        bytes += GetEncodeCharSize(text[i]);
    }
    return bytes;
}

void EncodeString(char* dest, const wchar16* text, SPInt length)
{
    SPInt index = 0;
    if (length != 0) {
        for (SPInt i = 0; length < 0 || i < length; ++i) {
            if (!text[i])
                break;
            EncodeChar(dest, &index, text[i]);
        }
    }
    dest[index] = 0;
}

void DecodeString(wchar16* dest, const char* utf8, SPInt length)
{
    SPInt n = 0;
    if (length != 0) {
        const char* cursor = utf8;
        while (length < 0 || n < length) {
            UInt32 c = DecodeNextChar(&cursor);
            if (!c)
                break;
            // Values above 16 bits and 0xFFFF itself become U+FFFD, so each character fills
            // exactly one UTF-16 unit.
            dest[n++] = c >= 0xFFFF ? (wchar16)0xFFFD : (wchar16)c;
        }
    }
    dest[n] = 0;
}

SPInt GetLength(const char* utf8, SPInt byteLength)
{
    const char* cursor = utf8;
    SPInt n = 0;
    while (byteLength < 0 || cursor - utf8 < byteLength) {
        if (!DecodeNextChar(&cursor))
            break;
        ++n;
    }
    return n;
}

SPInt GetByteIndex(SPInt index, const char* utf8, SPInt byteLength)
{
    const char* cursor = utf8;
    // Stops after index characters, at the terminator, or once byteLength bytes are used; for C3
    // A9 21, index 1 gives 2.
    for (SPInt i = 0; i < index; ++i) {
        if (byteLength >= 0 && cursor - utf8 >= byteLength)
            break;
        if (!DecodeNextChar(&cursor))
            break;
    }
    return cursor - utf8;
}

} // namespace GUTF8Util
