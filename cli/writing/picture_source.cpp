/*
 * Picks the way to read an input from its leading bytes and hands its rows to the sink: a 2bp is
 * decoded by the host first and then delivered, a PNG or BMP is opened by name for its own reader.
 */
#include "cli/writing/picture_source.h"

#include "cli/writing/decoded_picture_rows.h"
#include "cli/writing/file_bytes.h"
#include "cli/writing/input_kind.h"
#include "cli/writing/picture_readers.h"

namespace ce2bp::cli {

std::string read_picture_rows(const PluginHost& host, const InputFile& input, Rgb background, RowSink& sink) {
  InputKind kind = input_kind(host, input.probe().leading, input.probe().size);
  switch (kind) {
    case InputKind::TwoBit: {
      DecodedPicture decoded;
      std::string error = host.decode(input.plugin_name(), input.probe(), &decoded);
      // The sink sees nothing of a picture that failed to decode.
      return error.empty() ? deliver_rows(decoded, sink) : error;
    }
    case InputKind::Png:
    case InputKind::Bmp: {
      FileBytes bytes;
      std::string error = bytes.open(input.plugin_name());
      if (!error.empty()) return error;
      return kind == InputKind::Png ? read_png(bytes, background, sink) : read_bmp(bytes, background, sink);
    }
    case InputKind::Other: break;
  }
  return "not a 2bp, PNG or BMP picture";
}

}  // namespace ce2bp::cli
