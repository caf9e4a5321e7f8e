// Scans of host bytes sixteen at a time (SSE2, the x86-64 baseline; a
// byte loop elsewhere). They find where a run of bytes the output routines
// can take in one go ends.
#pragma once

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvara::engine {

inline bool IsGraphicAscii(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

inline bool IsCarriageReturnLineFeed(const std::uint8_t* data, int length) {
    return length >= 2 && data[0] == 0x0D && data[1] == 0x0A;
}

// The number of graphic ASCII bytes (0x20-0x7E) at the start of `data`,
// looking at no more than `limit` bytes.
inline int GraphicAsciiPrefix(const std::uint8_t* data, int limit) {
    int count = 0;
#if defined(__SSE2__)
    // Signed compares: bytes from 0x80 up are negative and fail the first.
    const __m128i aboveControls = _mm_set1_epi8(0x1F);
    const __m128i belowDelete = _mm_set1_epi8(0x7F);
    for (; count + 16 <= limit; count += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + count));
        const __m128i graphic =
            _mm_and_si128(_mm_cmpgt_epi8(bytes, aboveControls), _mm_cmplt_epi8(bytes, belowDelete));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(graphic));
        if (mask != 0xFFFF) return count + __builtin_ctz(~mask);
    }
#endif
    while (count < limit && IsGraphicAscii(data[count])) ++count;
    return count;
}

inline bool IsCommonPairByte(std::uint8_t byte) { return byte >= 0xA1 && byte <= 0xFE; }

// The number of bytes at the start of `data`, looking at no more than
// `limit`, that lie in 0xA1-0xFE: any two of them make a pair that both
// the GB and the GBK rules take as it is. `readable` bytes (at least
// `limit`) may be read at `data`: 16 at a time while that many are there.
inline int CommonPairBytePrefix(const std::uint8_t* data, int limit, int readable) {
    int count = 0;
#if defined(__SSE2__)
    // Signed compares: 0xA1-0xFE are -95..-2.
    const __m128i belowFirst = _mm_set1_epi8(static_cast<char>(0xA0));
    const __m128i aboveLast = _mm_set1_epi8(static_cast<char>(0xFF));
    for (; count < limit && count + 16 <= readable; count += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + count));
        const __m128i inside = _mm_and_si128(_mm_cmpgt_epi8(bytes, belowFirst), _mm_cmplt_epi8(bytes, aboveLast));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(inside));
        if (mask != 0xFFFF) return std::min(limit, count + __builtin_ctz(~mask));
    }
#else
    (void)readable;
#endif
    while (count < limit && IsCommonPairByte(data[count])) ++count;
    return std::min(limit, count);
}

}  // namespace kelvara::engine
