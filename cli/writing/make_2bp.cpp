#include "cli/writing/make_2bp.h"

#include <new>

#include "cli/terminal/refusal_words.h"
#include "cli/writing/decoded_picture_rows.h"
#include "cli/writing/file_bytes.h"
#include "cli/writing/input_kind.h"
#include "cli/writing/palette_mapping.h"
#include "cli/writing/picture_readers.h"

namespace ce2bp::cli {

std::string make_2bp(const PluginHost& host, const InputFile& input, const PaletteChoice& choice,
                     TwoBitPicture* picture) {
  PaletteMapping mapping(choice, picture);
  std::string error;
  InputKind kind = input_kind(host, input.probe().leading, input.probe().size);
  // Rows are kept as they come; a picture larger than memory fails here,
  // whichever reader was at work.
  try {
    switch (kind) {
      case InputKind::TwoBit: {
        DecodedPicture decoded;
        error = host.decode(input.plugin_name(), input.probe(), &decoded);
        if (error.empty()) error = deliver_rows(decoded, mapping);
        break;
      }
      case InputKind::Png:
      case InputKind::Bmp: {
        FileBytes bytes;
        error = bytes.open(input.plugin_name());
        if (error.empty()) {
          error = kind == InputKind::Png ? read_png(bytes, choice.background, mapping)
                                         : read_bmp(bytes, choice.background, mapping);
        }
        break;
      }
      case InputKind::Other: return "not a 2bp, PNG or BMP picture";
    }
  } catch (const std::bad_alloc&) {
    return kNotEnoughMemory;
  }
  if (error.empty()) error = mapping.finish();
  return error;
}

}  // namespace ce2bp::cli
