/*
 * Declares the `show` command and checks what the range of a single option cannot. Parsing writes
 * straight into options.request, so `options` must outlive the parse. The option pointers are kept
 * for settle_show_options, which runs after it.
 */
#include "cli/commands/show_options.h"

namespace ce2bp::cli {

CLI::App* add_show_options(CLI::App& app, ShowOptions& options) {
  CLI::App* show = app.add_subcommand("show", "Draws each picture in the terminal in 24-bit colour");
  ShowRequest& request = options.request;
  show->add_option("FILE", request.files, "Files to draw")->required();
  options.width = show->add_option("--width", request.width,
                                   "Columns to fit, by default the terminal's (COLUMNS in a pipe, else 80)")
                      ->check(CLI::Range(1, 100000));
  // At least 2: one line for the caption and one for the picture.
  options.height = show->add_option("--height", request.height,
                                    "Lines to fit, caption included, by default the terminal's")
                       ->check(CLI::Range(2, 100000));
  options.scale = show->add_option("--scale", request.scale,
                                   "Draw each pixel this many times larger, instead of fitting")
                      ->check(CLI::Range(1, 64));
  show->add_flag("--no-color", request.no_color, "Print the info line instead (as NO_COLOR does)");
  return show;
}

std::string settle_show_options(const ShowOptions& options) {
  // Asks whether each option was given, not what it holds. The pointers are null until
  // add_show_options has run.
  if (options.scale->count() > 0 && (options.width->count() > 0 || options.height->count() > 0)) {
    return "--scale draws at a size of its own: give it without --width and --height";
  }
  return {};
}

}  // namespace ce2bp::cli
