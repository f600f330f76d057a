/*
 * Declares the command line of `convert`, then turns what was parsed into a ConvertRequest. The
 * first half binds options to fields before parsing; the second runs after it, checks combinations
 * the parser lets through and fills in the rest of the request. Both work on one ConvertOptions,
 * which holds raw text, such as the palette, until it is settled into the request.
 */
#include "cli/commands/convert_options.h"

#include "cli/batch/output_format.h"
#include "cli/writing/palette_choice.h"
#include "cli/writing/palette_file.h"

namespace ce2bp::cli {

// The parser writes through references into `options`, so that object must stay alive and in place
// until parsing is over.
CLI::App* add_convert_options(CLI::App& app, ConvertOptions& options, unsigned most_jobs) {
  ConvertRequest& request = options.request;
  CLI::App* convert = app.add_subcommand(
      "convert", "Converts IN to OUT (.bmp or .png from a 2bp, .2bp from a PNG or BMP; - for standard "
                 "output with --to), or each FILE into DIR");
  convert->add_option("FILE", options.operands, "IN OUT, or FILE... with -o DIR")->required();
  convert->add_option("-o,--output-dir", request.output_directory, "Directory to write into, made when missing");
  // The transform stores the listed spelling whatever case was typed, so `--to PNG` arrives as
  // "png" and later code compares lower case only.
  convert->add_option("--to", options.to,
                      "Format written: bmp or png from 2bp files, 2bp from PNG and BMP files; by default OUT's, "
                      "or into DIR bmp for a 2bp and 2bp for the others")
      ->transform(CLI::IsMember({"bmp", "png", "2bp"}, CLI::ignore_case));
  CLI::Option* palette = convert->add_option(
      "--palette", options.palette,
      "Colours of a 2bp written: auto (the picture's own, at most 4), choose (four picked for the picture), "
      "gray (CE's four greys), or RRGGBB,RRGGBB,RRGGBB,RRGGBB (# before each, or #RGB, if you like); pixels "
      "take the nearest by a weighted RGB distance (redmean)");
  CLI::Option* palette_from = convert->add_option(
      "--palette-from", options.palette_from,
      "Colours and their order taken from FILE: a 2bp, or a PNG or BMP with a palette of at most 4 colours");
  // Giving both palette options already fails in the parser, so the settling below has no check
  // for that pair.
  palette_from->option_text("FILE")->excludes(palette);
  // Kept so that the settling can ask whether each was typed. The pointers belong to `app`, which
  // must therefore outlive that call.
  options.for_two_bit = {
      palette,
      palette_from,
      convert->add_flag("--dither", request.two_bit.dither, "Spread the colour error (Floyd-Steinberg)"),
      convert->add_option("--background", options.background,
                          "Colour that transparent pixels are composited over, RRGGBB or #RGB (white)"),
  };
  convert->footer(
      "Making 2bp files:\n"
      "  ce2bp convert toolbar.png toolbar.2bp                    its own colours, at most 4\n"
      "  ce2bp convert --palette choose photo.png p.2bp           four colours picked for it\n"
      "  ce2bp convert --palette gray --dither photo.png p.2bp    CE's greys, the error spread\n"
      "  ce2bp convert --palette-from old.2bp edited.png new.2bp  old.2bp's palette and order\n"
      "  ce2bp convert --to 2bp -r pictures -o res                every PNG and BMP below pictures\n"
      "Transparent pixels are composited over --background (white unless given).");
  convert->add_flag("-f,--force", options.force, "Replace existing outputs");
  convert->add_flag("--skip-existing", options.skip_existing, "Keep outputs that exist and count them as done");
  convert->add_flag("--update", options.update, "Replace only outputs older than their input, keep the others");
  convert->add_flag("-p,--preserve", request.preserve,
                    "Give each output its input's modification and access times, as cp -p does");
  convert->add_flag("-q,--quiet", options.quiet, "Say nothing but errors");
  convert->add_flag("-v,--verbose", options.verbose, "Also name each file left alone, and why");
  convert->add_flag("-r,--recursive", request.recursive,
                    "Convert the files of folders and their sub-folders that the plug-in reads; "
                    "DIR mirrors each folder's tree");
  // The help shows the value jobs_at_once holds at this moment, so a default has to be set before
  // this function is called. Zero is refused by the range.
  convert->add_option("-j,--jobs", request.jobs_at_once, "Files converted at once")
      ->check(CLI::Range(1u, most_jobs))
      ->capture_default_str();
  return convert;
}

// Stops at the first mistake, by which time part of the request may be filled in: use the request
// only when the answer is empty.
std::string settle_convert_options(ConvertOptions& options, const PluginHost& host, const Recogniser& reads,
                                   const OperandExpander& expand) {
  ConvertRequest& request = options.request;
  // The flags add up as 0 or 1 each: --force with --update gives 2 and is refused. At most one is
  // set below, so the order of the choices there does not matter.
  if (options.force + options.skip_existing + options.update > 1) {
    return "--force, --skip-existing and --update exclude each other";
  }
  if (options.quiet && options.verbose) return "--quiet and --verbose exclude each other";
  request.existing = options.force           ? ExistingOutput::Replace
                     : options.skip_existing ? ExistingOutput::Keep
                     : options.update        ? ExistingOutput::ReplaceOlder
                                             : ExistingOutput::Refuse;
  request.verbosity = options.quiet ? Verbosity::Quiet : options.verbose ? Verbosity::Verbose : Verbosity::Normal;
  // Runs even when --palette was not typed, since the field then holds "auto".
  std::string mistake = parse_palette(options.palette, &request.two_bit);
  if (!mistake.empty()) return mistake;
  if (!parse_colour(options.background, &request.two_bit.background)) {
    return "--background takes a colour RRGGBB or #RGB, not \"" + options.background + "\"";
  }
  // After the background: a palette's transparent entries are composited
  // over it, as the pixels are.
  if (!options.palette_from.empty()) {
    mistake = read_palette_file(host, options.palette_from, &request.two_bit);
    if (!mistake.empty()) return "--palette-from " + options.palette_from + ": " + mistake;
  }
  // Has to follow both palette steps, as it judges the kind they leave behind.
  if (request.two_bit.dither && request.two_bit.kind == PaletteChoice::Kind::Auto) {
    return "--dither needs --palette choose, gray or four colours, or --palette-from: auto keeps a picture's "
           "own colours";
  }
  // Must come before the format check below, because this call sets request.format.
  mistake = settle_convert_operands(options.operands, options.to, reads, expand, &request);
  if (!mistake.empty()) return mistake;
  size_t for_two_bit = 0;
  // Counts uses on the command line, not values, so a typed `--palette auto` counts though it
  // equals the default. `convert --palette auto a.2bp b.png` gives a count of 1 and the format
  // png, and is refused. With a folder and no --to the format is empty and nothing is refused
  // here, as each input's kind decides.
  for (const CLI::Option* option : options.for_two_bit) for_two_bit += option->count();
  if (for_two_bit != 0 && request.format && request.format != OutputFormat::TwoBit) {
    return std::string("--palette, --palette-from, --dither and --background are for 2bp outputs, not .") +
           format_name(*request.format);
  }
  return {};
}

}  // namespace ce2bp::cli
