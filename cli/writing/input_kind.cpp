/*
 * Tries the tests in a fixed order, the plug-in first, so a 2bp that also looks like a BMP is
 * TwoBit.
 */
#include "cli/writing/input_kind.h"

#include "cli/writing/picture_signatures.h"

namespace ce2bp::cli {

InputKind input_kind(const PluginHost& host, const uint8_t* leading, uint64_t size) {
  if (host.supports(leading)) return InputKind::TwoBit;
  if (looks_like_png(leading, size)) return InputKind::Png;
  if (looks_like_bmp(leading, size)) return InputKind::Bmp;
  return InputKind::Other;
}

}  // namespace ce2bp::cli
