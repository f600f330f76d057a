/*
 * Calls the plug-in through the exports_ table and turns its result codes into words, an empty
 * string meaning success. picture_size and decode take the same path: the name is converted to the
 * system code page, the export is called, and anything but ResultOk goes to refusal(). No call
 * checks exports_ for null, so load_error() must be empty beforehand.
 */
#include "cli/reading/plugin_host.h"

#include "cli/reading/plugin_exports.h"
#include "plugin/entry_points.h"
#include "plugin/result_codes.h"
#include "reader/byte_order.h"
#include "reader/decoder.h"
#include "reader/picture_info.h"

namespace ce2bp::cli {

namespace {

constexpr const char* kCannotOpen = "the plug-in cannot open it";
constexpr const char* kNotInCodePage =
    "cannot be named to the plug-in: its name has characters outside the system code page";

}  // namespace

std::vector<std::string> PluginHost::info_strings() const {
  std::vector<std::string> strings;
  for (int32_t index = 0; index < 4; ++index) {
    char buffer[256];
    int32_t length = exports_->get_plugin_info(index, buffer, sizeof buffer);
    // A result of 0 or less adds an empty string, so each string keeps its index in the list.
    strings.emplace_back(buffer, length > 0 ? static_cast<size_t>(length) : 0);
  }
  return strings;
}

bool PluginHost::supports(const uint8_t* leading) const {
  // The buffer's address is passed as an integer, in the argument that can hold a handle instead.
  // Only an answer of exactly 1 counts as support.
  uintptr_t address = reinterpret_cast<uintptr_t>(leading);
  return exports_->is_supported(nullptr, static_cast<HandleOrAddress>(address)) == 1;
}

std::string PluginHost::picture_size(const std::string& plugin_name, const InputProbe& probe,
                                     int32_t* width, int32_t* height) const {
  std::string code_page_name;
  if (!code_page_name_of(plugin_name, &code_page_name)) return kNotInCodePage;
  PictureInfoRecord record;
  int32_t result = exports_->get_picture_info(code_page_name.c_str(), 0, 0, &record);
  // The record is read only after ResultOk; on a refusal the caller's width and height stay as
  // they were.
  if (result != ResultOk) return refusal(result, plugin_name, probe);
  *width = load_i32le(record.bytes + info_record::kWidth);
  *height = load_i32le(record.bytes + info_record::kHeight);
  return std::string();
}

std::string PluginHost::decode(const std::string& plugin_name, const InputProbe& probe,
                               DecodedPicture* picture) const {
  std::string code_page_name;
  if (!code_page_name_of(plugin_name, &code_page_name)) return kNotInCodePage;
  LocalMemoryHandle header = nullptr;
  LocalMemoryHandle bits = nullptr;
  int32_t result = exports_->get_picture(code_page_name.c_str(), 0, 0, &header, &bits, nullptr, 0);
  if (result != ResultOk) return refusal(result, plugin_name, probe);
  // The picture owns both blocks from here on, even when take() fails, so this function frees
  // neither.
  if (!picture->take(header, bits)) return kNotEnoughMemory;
  return std::string();
}

std::string PluginHost::refusal(int32_t result, const std::string& plugin_name, const InputProbe& probe) const {
  switch (result) {
    case ResultFileError: {
      // The plug-in answers only that it could not; the system says why
      // (a limit on open files, say).
      std::string why = open_failure(plugin_name);
      return why.empty() ? kCannotOpen : std::string(kCannotOpen) + ": " + why;
    }
    case ResultOutOfMemory: return kNotEnoughMemory;
    case ResultBrokenData: {
      std::string reason = decode_refusal(probe);
      // The bytes the command looked at were fine, so the file changed
      // between that look and the plug-in's.
      return reason.empty() ? "file changed while it was read" : reason;
    }
    default: return "the plug-in refused it with code " + std::to_string(result);
  }
}

std::string decode_refusal(const InputProbe& probe) {
  // The plan itself is dropped: only the planner's result is wanted, put into words.
  DecodePlan plan;
  return describe(plan_decode(probe.leading, probe.size, &plan));
}

}  // namespace ce2bp::cli
