/*
 * Turns each decode status into a fixed phrase worded to follow a file's name; the strings are
 * literals, so no caller frees them.
 */
#include "reader/decode_status.h"

namespace ce2bp {

const char* describe(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::Ok: return "";
    case DecodeStatus::HeadersTruncated: return "file ends inside its headers";
    case DecodeStatus::PaletteTruncated: return "file ends inside its colour table";
    case DecodeStatus::WidthNotPositive: return "has no valid size: the width is not positive";
    case DecodeStatus::HeightZero: return "has no valid size: the height is 0";
    case DecodeStatus::HeightWithoutMagnitude:
      return "has no valid size: a height of -2147483648 has no row count";
    case DecodeStatus::BlockTooLarge: return "too large to decode: a block would pass 2 GiB";
    case DecodeStatus::PixelsTruncated: return "file ends before its pixel rows";
  }
  // With no default above, a compiler can warn about an enumerator without a case; only values
  // outside the enumeration get here.
  return "";
}

}  // namespace ce2bp
