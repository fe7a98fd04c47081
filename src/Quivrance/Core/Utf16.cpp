/*
 * Converts text between UTF-8 and UTF-16 one code point at a time: a decoder reads one UTF-8
 * sequence into a code point, and two encoders append a code point as UTF-16 units or as UTF-8
 * bytes. The strict conversion stops at the first sequence the decoder rejects. The lenient one
 * puts U+FFFD in its place and resumes one byte later. The reverse conversion joins surrogate
 * pairs and turns a lone surrogate into U+FFFD.
 */
#include "Quivrance/Core/Utf16.h"

#include <cstdint>

namespace qv::core {

namespace {

// U+FFFD is the replacement character, written by lenient decoding and for a lone surrogate.
constexpr char32_t replacement = 0xFFFD;

// Decodes the code point at pos; on success advances pos past it. On a
// malformed sequence returns false and advances pos by one byte.
bool decodeOne(const std::string& text, std::size_t& pos, char32_t& codePoint) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    std::size_t length;
    char32_t value;
    char32_t minimum;
    // The lead byte gives the length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three and
    // 11110xxx four. A continuation byte (10xxxxxx) or 11111xxx in lead position fails. For
    // example, lead 0xC3 gives length 2 and starting bits 0x03.
    if (lead < 0x80) {
        codePoint = lead;
        ++pos;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return false;
    }
    // A sequence cut off by the end of the text fails here, before any byte past the end is read.
    if (pos + length > text.size()) {
        ++pos;
        return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return false;
        }
        // Each continuation byte adds six bits: for C3 A9, (0x03 << 6) | 0x29 gives U+00E9.
        value = (value << 6) | (next & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return false;
    }
    codePoint = value;
    pos += length;
    return true;
}

void appendUtf16(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        // For U+1F600 the offset is 0xF600, which gives the high unit 0xD800 + 0x3D = 0xD83D and
        // the low unit 0xDC00 + 0x200 = 0xDE00.
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

}  // namespace

bool utf8ToUtf16(const std::string& utf8, std::u16string& utf16) {
    utf16.clear();
    // Each UTF-8 byte yields at most one UTF-16 unit (a four-byte sequence yields two), so the
    // input size is an upper bound.
    utf16.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t codePoint;
        // On failure, utf16 keeps the units converted before the bad sequence.
        if (!decodeOne(utf8, pos, codePoint))
            return false;
        appendUtf16(utf16, codePoint);
    }
    return true;
}

std::u16string utf8ToUtf16Lenient(const std::string& utf8) {
    std::u16string utf16;
    utf16.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t codePoint;
        appendUtf16(utf16, decodeOne(utf8, pos, codePoint) ? codePoint : replacement);
    }
    return utf16;
}

std::string utf16ToUtf8(const std::u16string& utf16) {
    std::string utf8;
    utf8.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t unit = utf16[i];
        // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600, and i skips the low unit.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            appendUtf8(utf8, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(utf8, replacement);
        } else {
            appendUtf8(utf8, unit);
        }
    }
    return utf8;
}

}  // namespace qv::core
