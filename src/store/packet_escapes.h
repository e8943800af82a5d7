#pragma once

// The bytes that the data packet writer writes as character references, for
// the writer and for the reader, which leaves a text as written only when it
// stands exactly as the writer would write it.

// The scans look at 16 bytes at a time with SSE2 where the compiler has it
// (every x86-64), unless the build asks for the byte-at-a-time fallbacks
// (KRANTER_SCALAR), which the test command builds and tests as well.
#if defined(__SSE2__) && !defined(KRANTER_SCALAR)
#define KRANTER_SSE2 1
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && !defined(KRANTER_SCALAR) && !defined(KRANTER_SSE2)
#error "every x86-64 has SSE2: the 16-byte scans were switched off by mistake"
#endif

#include <bit>
#include <cstddef>
#include <cstring>

namespace kranter::store {

/// True for a byte written as a reference: up to 31 (0 included: texts never
/// hold it, and a scan stops at it), or one of < > & ' " \.
inline bool IsEscapedByte(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 32 || c == '<' || c == '>' || c == '&' || c == '\'' || c == '"' || c == '\\';
}

#if defined(KRANTER_SSE2)
/// One bit per byte of `chunk` for which IsEscapedByte holds.
inline unsigned EscapeMask(__m128i chunk) {
  const __m128i low = _mm_set1_epi8(31);
  // Unsigned "at most 31": the maximum with 31 is 31. Written out compare by
  // compare so that the constants stay in registers across a loop.
  __m128i hits = _mm_cmpeq_epi8(_mm_max_epu8(chunk, low), low);
  hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('<')));
  hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('>')));
  hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('&')));
  hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\'')));
  hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')));
  hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\')));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

/// The first byte in [p, end) that is written as a reference, or `end`.
/// Looks at 16 bytes at a time where SSE2 is there.
inline const char* FindEscape(const char* p, const char* end) {
#if defined(KRANTER_SSE2)
  while (end - p >= 16) {
    unsigned mask = EscapeMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  while (p < end && !IsEscapedByte(*p)) ++p;
  return p;
}

/// The length of the writer's escape of & ' " < or > at `p` (`left` bytes
/// on), or 0. Compares of a known length, which the compiler writes out.
inline size_t NamedEscapeAt(const char* p, size_t left) {
  if (left < 4 || p[0] != '&') return 0;
  switch (p[1]) {
    case 'a':
      if (left >= 5 && std::memcmp(p, "&amp;", 5) == 0) return 5;
      return left >= 6 && std::memcmp(p, "&apos;", 6) == 0 ? 6 : 0;
    case 'q':
      return left >= 6 && std::memcmp(p, "&quot;", 6) == 0 ? 6 : 0;
    case 'l':
      return std::memcmp(p, "&lt;", 4) == 0 ? 4 : 0;
    case 'g':
      return std::memcmp(p, "&gt;", 4) == 0 ? 4 : 0;
    default:
      return 0;
  }
}

}  // namespace kranter::store
