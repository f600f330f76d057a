// Why a picture cannot be decoded, found from its headers and the bytes
// present before anything is allocated.
#pragma once

namespace ce2bp {

enum class DecodeStatus {
  Ok,
  HeadersTruncated,        // fewer than 54 bytes: the info header is incomplete
  PaletteTruncated,        // 54 to 69 bytes: the colour table is incomplete
  WidthNotPositive,        // biWidth of 0 or below
  HeightZero,              // biHeight of 0: no rows
  HeightWithoutMagnitude,  // biHeight of -2^31 has no positive row count
  BlockTooLarge,           // a block would pass 0x7FFFFFFF bytes
  PixelsTruncated,         // the file ends before the last row's pixels
};

// What every front end says when it cannot have the memory a picture takes
// (the reader itself allocates nothing); a batch tells such a file by it.
inline constexpr char kNotEnoughMemory[] = "not enough memory";

// The status in words for a person, such as "file ends before its pixel
// rows"; empty for Ok.
const char* describe(DecodeStatus status);

}  // namespace ce2bp
