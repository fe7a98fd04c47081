// Basic fixed-size types of the movie player kernel.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t  UByte;
typedef int8_t   SByte;
typedef uint16_t UInt16;
typedef int16_t  SInt16;
typedef uint32_t UInt32;
typedef int32_t  SInt32;
typedef uint64_t UInt64;
typedef int64_t  SInt64;
typedef size_t   UPInt;
typedef ptrdiff_t SPInt;

// Wide text of the movie player is UTF-16 code units, whatever the platform's wchar_t is.
typedef char16_t wchar16;

// Every block the kernel allocators hand out is aligned to this many bytes.
enum { GMemory_MinAlign = 16 };
