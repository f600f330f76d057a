/*
 * Calls the plug-in's exported functions through a table of pointers and turns their result codes
 * into words. On Windows the constructor fills the table from a loaded library; elsewhere it
 * points to functions linked into the program. The remaining methods are shared and go through
 * exports_, so load_error must be empty before they are called. When the plug-in reports broken
 * data, the host runs the reader's own planning on the probed bytes to say what is wrong.
 */
#include "cli/plugin_host.h"

#include "plugin/entry_points.h"
#include "plugin/result_codes.h"
#include "reader/byte_order.h"
#include "reader/decoder.h"
#include "reader/picture_info.h"

#ifdef _WIN32
#include <windows.h>

#include "cli/windows_text.h"
#include "platform/dynamic_library.h"
#endif

namespace ce2bp::cli {

namespace {

constexpr const char* kNotInCodePage =
    "cannot be named to the plug-in: its name has characters outside the system code page";

}  // namespace

// decltype takes each pointer's type from the declared entry point, so a changed signature there
// carries over to the calls here.
struct PluginHost::Exports {
  decltype(&GetPluginInfo) get_plugin_info;
  decltype(&IsSupported) is_supported;
  decltype(&GetPictureInfo) get_picture_info;
  decltype(&GetPicture) get_picture;
};

#ifdef _WIN32
// A constructor has no result to return, so failure goes to load_error_ and exports_ stays null.
PluginHost::PluginHost(const std::string& plugin_path) {
  HMODULE module = LoadLibraryW(utf8_to_wide(plugin_path).c_str());
  if (module == nullptr) {
    load_error_ = "cannot load plug-in " + plugin_path + ": " + windows_error_text(GetLastError());
    return;
  }
  // Stored before the exports are looked up, so the destructor also frees a library that turns out
  // not to be a plug-in.
  module_ = module;
  // Static because exports_ keeps pointing here after the constructor returns. Every PluginHost
  // shares this table, and a later one fills it again.
  static Exports exports;
  using platform::find_export;
  if (!find_export(module, "GetPluginInfo", &exports.get_plugin_info) ||
      !find_export(module, "IsSupported", &exports.is_supported) ||
      !find_export(module, "GetPictureInfo", &exports.get_picture_info) ||
      !find_export(module, "GetPicture", &exports.get_picture)) {
    load_error_ = plugin_path + " is not a picture import plug-in";
    return;
  }
  exports_ = &exports;
}

PluginHost::~PluginHost() {
  if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
}

std::string default_plugin_path() {
  wchar_t program[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::string path = wide_to_utf8(std::wstring(program, length));
  size_t slash = path.find_last_of("\\/");
  // The slash is kept: C:\tools\x.exe gives C:\tools\ce2bp.spi.
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "ce2bp.spi";
}
#else
PluginHost::PluginHost(const std::string&) {
  static const Exports exports{&GetPluginInfo, &IsSupported, &GetPictureInfo, &GetPicture};
  exports_ = &exports;
}

PluginHost::~PluginHost() = default;

// Empty because the constructor above ignores the path.
std::string default_plugin_path() { return std::string(); }
#endif

std::vector<std::string> PluginHost::info_strings() const {
  std::vector<std::string> strings;
  for (int32_t index = 0; index < 4; ++index) {
    char buffer[256];
    int32_t length = exports_->get_plugin_info(index, buffer, sizeof buffer);
    // The length comes from the plug-in's answer, not from a terminator. Zero or less gives an
    // empty string without reading the buffer, so the list has four entries regardless.
    strings.emplace_back(buffer, length > 0 ? static_cast<size_t>(length) : 0);
  }
  return strings;
}

bool PluginHost::supports(const InputProbe& probe) const {
  // The export takes an integer parameter, so the address of the leading bytes is passed as a
  // number. Only an answer of exactly 1 counts as support.
  uintptr_t address = reinterpret_cast<uintptr_t>(probe.leading);
  return exports_->is_supported(nullptr, static_cast<HandleOrAddress>(address)) == 1;
}

// `width` and `height` are set only on success; on a refusal they keep what they held.
std::string PluginHost::picture_size(const std::string& path, const InputProbe& probe,
                                     int32_t* width, int32_t* height) const {
  std::string plugin_path;
  if (!plugin_path_of(path, &plugin_path)) return kNotInCodePage;
  PictureInfoRecord record;
  int32_t result = exports_->get_picture_info(plugin_path.c_str(), 0, 0, &record);
  if (result != ResultOk) return refusal(result, probe);
  *width = load_i32le(record.bytes + info_record::kWidth);
  *height = load_i32le(record.bytes + info_record::kHeight);
  return std::string();
}

std::string PluginHost::decode(const std::string& path, const InputProbe& probe,
                               DecodedPicture* picture) const {
  std::string plugin_path;
  if (!plugin_path_of(path, &plugin_path)) return kNotInCodePage;
  LocalMemoryHandle header = nullptr;
  LocalMemoryHandle bits = nullptr;
  int32_t result = exports_->get_picture(plugin_path.c_str(), 0, 0, &header, &bits, nullptr, 0);
  if (result != ResultOk) return refusal(result, probe);
  // Both blocks go to `picture` together, and a failed take is reported as lack of memory.
  if (!picture->take(header, bits)) return "not enough memory";
  return std::string();
}

// Puts a result code other than ResultOk into words. `probe` matters only for broken data, where
// the code alone does not say what is wrong.
std::string PluginHost::refusal(int32_t result, const InputProbe& probe) const {
  switch (result) {
    case ResultFileError: return "the plug-in cannot open it";
    case ResultOutOfMemory: return "not enough memory";
    case ResultBrokenData: {
      std::string reason = decode_refusal(probe);
      // The bytes the command looked at were fine, so the file changed
      // between that look and the plug-in's.
      return reason.empty() ? "file changed while it was read" : reason;
    }
    default: return "the plug-in refused it with code " + std::to_string(result);
  }
}

// Plans a decode from the probe alone, without calling the plug-in, and keeps only the verdict;
// the plan is dropped. refusal takes an empty answer to mean that these bytes were acceptable.
std::string decode_refusal(const InputProbe& probe) {
  DecodePlan plan;
  return describe(plan_decode(probe.leading, probe.size, &plan));
}

}  // namespace ce2bp::cli
