/*
 * Declares the command line of `info` and settles its output format once parsed. Most options go
 * straight into the InfoRequest, while the two JSON flags are held apart until the settling turns
 * them into one InfoFormat.
 */
#include "cli/commands/info_options.h"

namespace ce2bp::cli {

// `options` is written to during parsing, so it must outlive that.
CLI::App* add_info_options(CLI::App& app, InfoOptions& options, unsigned most_jobs) {
  CLI::App* info = app.add_subcommand("info", "Says whether the plug-in reads each file, and its "
                                              "size, row order and colours");
  InfoRequest& request = options.request;
  info->add_option("FILE", request.files, "Files to inspect")->required();
  info->add_flag("--json", options.json, "Print a JSON array for scripts");
  info->add_flag("--jsonl", options.json_lines, "Print one JSON object a line, each as soon as it is known");
  info->add_flag("-r,--recursive", request.recursive,
                 "Inspect the 2bp files of folders and their sub-folders; count the others");
  info->add_flag("--hash", request.hash, "Decode each picture and give the SHA-256 of its size and pixel colours");
  info->add_flag("-v,--verbose", request.verbose,
                 "Also name each file left alone, and why (on standard error with --json or --jsonl)");
  // Shows the current jobs_at_once as the default in the help, so set it beforehand.
  info->add_option("-j,--jobs", request.jobs_at_once, "Files inspected at once")
      ->check(CLI::Range(1u, most_jobs))
      ->capture_default_str();
  return info;
}

// Call after parsing: before it both flags still hold their initial values. On a mistake the
// format is left untouched.
std::string settle_info_options(InfoOptions& options) {
  if (options.json && options.json_lines) return "--json and --jsonl exclude each other";
  options.request.format = options.json         ? InfoFormat::JsonArray
                           : options.json_lines ? InfoFormat::JsonLines
                                                : InfoFormat::Text;
  return {};
}

}  // namespace ce2bp::cli
