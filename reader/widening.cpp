#include "reader/widening.h"

#if defined(__i386__) || defined(__x86_64__)
#define CE2BP_SSE2_WIDENING 1
#include <emmintrin.h>
#endif

namespace ce2bp {

namespace {

// The two output bytes of every stored byte, built at compile time so that
// the table needs no start-up code in the DLL.
struct WideningTable {
  uint8_t pairs[256][2];
};

constexpr WideningTable make_widening_table() {
  WideningTable table{};
  for (int m = 0; m < 256; ++m) {
    table.pairs[m][0] = static_cast<uint8_t>(((m >> 6) & 3) << 4 | ((m >> 4) & 3));
    table.pairs[m][1] = static_cast<uint8_t>(((m >> 2) & 3) << 4 | (m & 3));
  }
  return table;
}

constexpr WideningTable kWidening = make_widening_table();

}  // namespace

void widen_bytes_scalar(const uint8_t* in, size_t count, uint8_t* out) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* pair = kWidening.pairs[in[i]];
    out[2 * i] = pair[0];
    out[2 * i + 1] = pair[1];
  }
}

#ifdef CE2BP_SSE2_WIDENING
namespace {

// Sixteen stored bytes into 32. The 32-bit Windows build targets processors
// without SSE2 by default; the SSE2 functions are compiled for it and
// chosen at run time.
__attribute__((target("sse2"))) inline void widen_16_sse2(const uint8_t* in, uint8_t* out) {
  // SSE2 shifts 16-bit lanes only; the masks drop every bit that a shift
  // carries across from the neighbouring byte.
  const __m128i high_pair = _mm_set1_epi8(0x30);
  const __m128i low_pair = _mm_set1_epi8(0x03);
  __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  // Pixels 0 and 1 of each byte: bits 7-6 to 5-4, bits 5-4 to 1-0.
  __m128i left = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(m, 2), high_pair),
                              _mm_and_si128(_mm_srli_epi16(m, 4), low_pair));
  // Pixels 2 and 3: bits 3-2 to 5-4, bits 1-0 stay.
  __m128i right = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(m, 2), high_pair),
                               _mm_and_si128(m, low_pair));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(left, right));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(left, right));
}

__attribute__((target("sse2"))) void widen_bytes_sse2(const uint8_t* in, size_t count,
                                                      uint8_t* out) {
  if (count < 16) {
    widen_bytes_scalar(in, count, out);
    return;
  }
  size_t i = 0;
  for (; i + 16 <= count; i += 16) widen_16_sse2(in + i, out + 2 * i);
  // The tail as the last sixteen bytes once more, overlapping bytes already
  // widened with the same values: through the table, a padded row of 255
  // bytes (15 of them in the tail) widens a third slower.
  if (i < count) widen_16_sse2(in + count - 16, out + 2 * (count - 16));
}

}  // namespace
#endif

WideningFunction widening_function(WideningPath path) {
#ifdef CE2BP_SSE2_WIDENING
  if (path == WideningPath::Sse2) return widen_bytes_sse2;
#else
  (void)path;  // no SSE2 on this target: the table serves every caller
#endif
  return widen_bytes_scalar;
}

}  // namespace ce2bp
