#include "loaders/qt/index_rows.h"

#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ce2bp::loaders {

namespace {

// The four indexes of every stored byte.
using IndexTable = std::array<std::array<uint8_t, 4>, 256>;

IndexTable make_table() {
  IndexTable table;
  for (int byte = 0; byte < 256; ++byte) {
    for (int i = 0; i < 4; ++i) table[byte][i] = static_cast<uint8_t>(byte >> (6 - 2 * i) & 3);
  }
  return table;
}

const IndexTable kIndexes = make_table();

}  // namespace

void expand_indexes(const uint8_t* stored, size_t width, uint8_t* out) {
  size_t x = 0;
#ifdef __SSE2__
  // 64 pixels from 16 bytes: each of the four bit pairs masked out of every
  // byte, then interleaved so that the four of one byte lie side by side.
  // At 8192 x 8192 the table's byte at a time was a fifth of the load.
  const __m128i low_pair = _mm_set1_epi8(3);
  for (; x + 64 <= width; x += 64) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + x / 4));
    __m128i first = _mm_and_si128(_mm_srli_epi16(bytes, 6), low_pair);
    __m128i second = _mm_and_si128(_mm_srli_epi16(bytes, 4), low_pair);
    __m128i third = _mm_and_si128(_mm_srli_epi16(bytes, 2), low_pair);
    __m128i fourth = _mm_and_si128(bytes, low_pair);
    __m128i first_second_low = _mm_unpacklo_epi8(first, second);
    __m128i first_second_high = _mm_unpackhi_epi8(first, second);
    __m128i third_fourth_low = _mm_unpacklo_epi8(third, fourth);
    __m128i third_fourth_high = _mm_unpackhi_epi8(third, fourth);
    auto* to = reinterpret_cast<__m128i*>(out + x);
    _mm_storeu_si128(to, _mm_unpacklo_epi16(first_second_low, third_fourth_low));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(first_second_low, third_fourth_low));
    _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(first_second_high, third_fourth_high));
    _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(first_second_high, third_fourth_high));
  }
#endif
  for (; x + 4 <= width; x += 4) std::memcpy(out + x, kIndexes[stored[x / 4]].data(), 4);
  // A width that is no multiple of 4 ends inside a byte, on its high pixels.
  if (x < width) std::memcpy(out + x, kIndexes[stored[x / 4]].data(), width - x);
}

}  // namespace ce2bp::loaders
