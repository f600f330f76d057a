// The Windows host loads the plug-in as a host viewer does: the .spi with
// LoadLibrary, the exports by name.
#include <windows.h>

#include "cli/reading/plugin_exports.h"
#include "cli/reading/plugin_host.h"
#include "cli/system/windows_text.h"
#include "platform/dynamic_library.h"

namespace ce2bp::cli {

PluginHost::PluginHost(const std::string& plugin_file) {
  HMODULE module = LoadLibraryW(utf8_to_wide(plugin_file).c_str());
  if (module == nullptr) {
    DWORD error = GetLastError();
    load_error_ = "cannot load plug-in " + plugin_file + ": " + windows_error_text(error);
    // A zip unpacked without the .spi beside the program, or a --plugin
    // name that leads nowhere: where it was looked for, and what to do.
    if (GetFileAttributesW(utf8_to_wide(plugin_file).c_str()) == INVALID_FILE_ATTRIBUTES) {
      load_error_ = "cannot load plug-in: there is no " + plugin_file +
                    " (put ce2bp.spi beside ce2bp.exe, or name it with --plugin PATH)";
    }
    return;
  }
  module_ = module;
  static Exports exports;
  using platform::find_export;
  if (!find_export(module, "GetPluginInfo", &exports.get_plugin_info) ||
      !find_export(module, "IsSupported", &exports.is_supported) ||
      !find_export(module, "GetPictureInfo", &exports.get_picture_info) ||
      !find_export(module, "GetPicture", &exports.get_picture)) {
    load_error_ = plugin_file + " is not a picture import plug-in";
    return;
  }
  exports_ = &exports;
}

PluginHost::~PluginHost() {
  if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
}

bool plugin_is_loaded_from_a_file() { return true; }

std::string default_plugin_path() {
  wchar_t program[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::string path = wide_to_utf8(std::wstring(program, length));
  size_t slash = path.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "ce2bp.spi";
}

}  // namespace ce2bp::cli
