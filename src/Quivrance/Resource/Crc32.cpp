#include "Quivrance/Resource/Crc32.h"

#include <zlib.h>

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics start from an "undefined" register that its own
// flow analysis then reports as uninitialised.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#endif

namespace qv::resource {

#if defined(__x86_64__)
namespace {

// Folding constants of the reflected polynomial 0xEDB88320: x^(4*128+32),
// x^(4*128-32), x^(128+32), x^(128-32) and x^64 modulo P (bit-reflected,
// shifted by one), then P and floor(x^64 / P) for the final reduction.
alignas(16) const uint64_t kFold4[2] = {0x0154442bd4, 0x01c6e41596};
alignas(16) const uint64_t kFold1[2] = {0x01751997d0, 0x00ccaa009e};
alignas(16) const uint64_t kFold64[2] = {0x0163cd6124, 0x0000000000};
alignas(16) const uint64_t kBarrett[2] = {0x01db710641, 0x01f7011641};
// x^(2048+32) and x^(2048-32): four 512-bit lanes folded forward 256 bytes.
alignas(16) const uint64_t kFold16[2] = {0x011542778a, 0x01322d1430};

// One 128-bit lane folded forward onto the next one.
__attribute__((target("pclmul,sse4.1"))) inline __m128i foldInto(__m128i lane, __m128i next, __m128i k) {
    const __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, next), low);
}

// The last steps of foldedCrc, from four 128-bit lanes holding the first
// 64 bytes (folded), over the remaining 16-byte blocks down to 32 bits.
__attribute__((target("pclmul,sse4.1"))) uint32_t finishCrc(__m128i x1, __m128i x2, __m128i x3, __m128i x4,
                                                            const unsigned char* buf, size_t len);

// Four 128-bit lanes folded forward 64 bytes at a time while 64 remain.
__attribute__((target("pclmul,sse4.1"))) uint32_t foldedCrc(const unsigned char* buf, size_t len, uint32_t crc) {
    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x00));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x10));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x20));
    __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x30));
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(crc)));
    const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
    buf += 64;
    len -= 64;
    // Four lanes folded forward 512 bits at a time.
    while (len >= 64) {
        const __m128i x5 = _mm_clmulepi64_si128(x1, k, 0x00);
        const __m128i x6 = _mm_clmulepi64_si128(x2, k, 0x00);
        const __m128i x7 = _mm_clmulepi64_si128(x3, k, 0x00);
        const __m128i x8 = _mm_clmulepi64_si128(x4, k, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k, 0x11);
        x2 = _mm_clmulepi64_si128(x2, k, 0x11);
        x3 = _mm_clmulepi64_si128(x3, k, 0x11);
        x4 = _mm_clmulepi64_si128(x4, k, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x00)));
        x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x10)));
        x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x20)));
        x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x30)));
        buf += 64;
        len -= 64;
    }
    return finishCrc(x1, x2, x3, x4, buf, len);
}

#define QV_WIDE_TARGET __attribute__((target("pclmul,sse4.1,avx512f,vpclmulqdq")))

// Four 128-bit lanes folded forward at once onto the next four.
QV_WIDE_TARGET inline __m512i fold(__m512i lanes, __m512i next, __m512i k) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lanes, k, 0x00),
                                     _mm512_clmulepi64_epi128(lanes, k, 0x11), next, 0x96);
}

// A 128-bit constant in all four lanes.
QV_WIDE_TARGET inline __m512i inEveryLane(const uint64_t* constant) {
    const long long low = (long long)constant[0], high = (long long)constant[1];
    return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

// Sixteen 128-bit lanes (four 512-bit registers) folded forward 256 bytes at
// a time while 256 remain, then four, then as foldedCrc.
QV_WIDE_TARGET uint32_t wideFoldedCrc(const unsigned char* buf, size_t len, uint32_t crc) {
    __m512i z0 = _mm512_loadu_si512(buf + 0x00);
    __m512i z1 = _mm512_loadu_si512(buf + 0x40);
    __m512i z2 = _mm512_loadu_si512(buf + 0x80);
    __m512i z3 = _mm512_loadu_si512(buf + 0xC0);
    z0 = _mm512_xor_si512(z0, _mm512_castsi128_si512(_mm_cvtsi32_si128(int(crc))));
    const __m512i k16 = inEveryLane(kFold16);
    buf += 256;
    len -= 256;
    while (len >= 256) {
        z0 = fold(z0, _mm512_loadu_si512(buf + 0x00), k16);
        z1 = fold(z1, _mm512_loadu_si512(buf + 0x40), k16);
        z2 = fold(z2, _mm512_loadu_si512(buf + 0x80), k16);
        z3 = fold(z3, _mm512_loadu_si512(buf + 0xC0), k16);
        buf += 256;
        len -= 256;
    }
    const __m512i k4 = inEveryLane(kFold4);
    z1 = fold(z0, z1, k4);
    z2 = fold(z1, z2, k4);
    z3 = fold(z2, z3, k4);
    return finishCrc(_mm512_extracti32x4_epi32(z3, 0), _mm512_extracti32x4_epi32(z3, 1),
                     _mm512_extracti32x4_epi32(z3, 2), _mm512_extracti32x4_epi32(z3, 3), buf, len);
}

uint32_t finishCrc(__m128i x1, __m128i x2, __m128i x3, __m128i x4, const unsigned char* buf, size_t len) {
    // The four lanes into one, then the remaining 16-byte blocks.
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
    x1 = foldInto(x1, x2, k);
    x1 = foldInto(x1, x3, k);
    x1 = foldInto(x1, x4, k);
    while (len >= 16) {
        x1 = foldInto(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf)), k);
        buf += 16;
        len -= 16;
    }
    // 128 bits to 64, then Barrett reduction to 32.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x2 = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), x2);
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), k, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return uint32_t(_mm_extract_epi32(x1, 1));
}

bool haveCarrylessMultiply() {
    static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return have;
}

bool haveWideCarrylessMultiply() {
    static const bool have = haveCarrylessMultiply() && __builtin_cpu_supports("avx512f") &&
                             __builtin_cpu_supports("vpclmulqdq");
    return have;
}

}  // namespace
#endif

uint32_t crc32Update(uint32_t crc, const void* data, size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
#if defined(__x86_64__)
    if (length >= 64 && haveCarrylessMultiply()) {
        const size_t folded = length & ~size_t(15);
        crc = ~(folded >= 256 && haveWideCarrylessMultiply() ? wideFoldedCrc(bytes, folded, ~crc)
                                                              : foldedCrc(bytes, folded, ~crc));
        bytes += folded;
        length -= folded;
    }
#endif
    return uint32_t(crc32_z(crc, bytes, length));
}

}  // namespace qv::resource
