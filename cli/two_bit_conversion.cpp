#include "cli/two_bit_conversion.h"

#include <new>

#include "cli/decoded_picture_rows.h"
#include "cli/file_bytes.h"
#include "cli/palette_mapping.h"
#include "cli/picture_readers.h"

namespace ce2bp::cli {

InputKind input_kind(const PluginHost& host, const InputProbe& probe) {
  if (host.supports(probe)) return InputKind::TwoBit;
  if (looks_like_png(probe.leading, probe.size)) return InputKind::Png;
  if (looks_like_bmp(probe.leading, probe.size)) return InputKind::Bmp;
  return InputKind::Other;
}

std::string output_format_following(const PluginHost& host, const std::string& path) {
  InputKind kind = input_kind(host, probe_input(path));
  return kind == InputKind::Png || kind == InputKind::Bmp ? "2bp" : "bmp";
}

bool walk_takes(const PluginHost& host, const InputProbe& probe, const std::string& format) {
  InputKind kind = input_kind(host, probe);
  if (format == "2bp") return kind == InputKind::Png || kind == InputKind::Bmp;
  return kind == InputKind::TwoBit;
}

std::string make_2bp(const PluginHost& host, const InputFile& input, const PaletteChoice& choice,
                     TwoBitPicture* picture) {
  PaletteMapping mapping(choice, picture);
  std::string error;
  // Rows are kept as they come; a picture larger than memory fails here,
  // whichever reader was at work.
  try {
    switch (input_kind(host, input.probe())) {
      case InputKind::TwoBit: {
        DecodedPicture decoded;
        error = host.decode(input.source(), input.probe(), &decoded);
        if (error.empty()) error = deliver_rows(decoded, mapping);
        break;
      }
      case InputKind::Png:
      case InputKind::Bmp: {
        FileBytes bytes;
        error = bytes.open(input.source());
        if (error.empty()) {
          error = input_kind(host, input.probe()) == InputKind::Png ? read_png(bytes, choice.background, mapping)
                                                                  : read_bmp(bytes, choice.background, mapping);
        }
        break;
      }
      case InputKind::Other: return "not a 2bp, PNG or BMP picture";
    }
  } catch (const std::bad_alloc&) {
    return "not enough memory";
  }
  if (error.empty()) error = mapping.finish();
  return error;
}

}  // namespace ce2bp::cli
