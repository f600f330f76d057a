#include "cli/writing/make_2bp.h"

#include <new>

#include "cli/terminal/refusal_words.h"
#include "cli/writing/colour_quantiser.h"
#include "cli/writing/palette_mapping.h"
#include "cli/writing/picture_source.h"

namespace ce2bp::cli {

std::string make_2bp(const PluginHost& host, const InputFile& input, const PaletteChoice& choice,
                     TwoBitPicture* picture) {
  PaletteChoice given = choice;
  // Rows are kept as they come; a picture larger than memory fails here,
  // whichever reader was at work.
  try {
    if (choice.kind == PaletteChoice::Kind::Choose) {
      // The colours are counted on a first reading and the rows mapped on a
      // second, so that a large picture is never held whole.
      ColourQuantiser quantiser;
      std::string error = read_picture_rows(host, input, choice.background, quantiser);
      if (!error.empty()) return error;
      given.kind = PaletteChoice::Kind::Given;
      given.entries = quantiser.choose(&given.colours);
    }
    PaletteMapping mapping(given, picture);
    std::string error = read_picture_rows(host, input, choice.background, mapping);
    return error.empty() ? mapping.finish() : error;
  } catch (const std::bad_alloc&) {
    return kNotEnoughMemory;
  }
}

}  // namespace ce2bp::cli
