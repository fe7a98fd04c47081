// Small runtime helpers of the movie player that never depend on the
// process locale: formatting with truncation, wide-text length, ASCII
// case-insensitive comparison and fixed-table case mapping of UTF-16 text.
#pragma once

#include "Gmv/Kernel/GTypes.h"
#include <cstdarg>

// Formats into buf (size bytes, always terminated when size > 0); a longer
// text is cut. Returns the number of characters stored.
int G_sprintf(char* buf, UPInt size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int G_vsprintf(char* buf, UPInt size, const char* format, va_list args);

UPInt G_wcslen(const wchar16* text);
// Case-insensitive comparison of two terminated texts (ASCII letters only).
int G_stricmp(const char* a, const char* b);
inline int G_tolower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
inline int G_toupper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Simple case mapping of a UTF-16 code unit from fixed tables (Latin,
// Greek, Cyrillic, Armenian, Latin Extended Additional, Roman numerals,
// circled and full-width letters). Other characters are returned unchanged.
wchar16 G_towlower(wchar16 c);
wchar16 G_towupper(wchar16 c);
// White space of the Unicode White_Space property.
bool G_iswspace(wchar16 c);
// Letters as the C library's UTF-8 character classes have them, asked of a
// locale object of its own (the program's locale is never consulted); only
// ASCII letters when the library has no such locale. Surrogates are not.
bool G_iswalpha(wchar16 c);

// The decimal number at the start of a text: white space, an optional
// sign, digits with an optional fraction (at least one digit), an optional
// exponent (taken only when digits follow it). Hexadecimal, octal and the
// words "inf" and "nan" are not numbers here ("0x14" reads as 0, stopping
// at the x). *end (when given) is where the number ended, the text itself
// when there was none; the result is then 0.
double G_strtodDecimal(const char* text, const char** end);
