#include "cli/plugin_host.h"

#include <fstream>

#include "plugin/entry_points.h"
#include "plugin/result_codes.h"
#include "reader/bitmap_layout.h"
#include "reader/byte_order.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/local_memory.h"
using namespace ce2bp::platform;
#endif

namespace ce2bp::cli {

namespace {

constexpr int64_t kLargestBlock = 0x7FFFFFFF;

// Offsets in the header block and in the information record.
constexpr size_t kHeaderWidth = 4;
constexpr size_t kHeaderHeight = 8;
constexpr size_t kHeaderColours = 40;
constexpr size_t kRecordWidth = 8;
constexpr size_t kRecordHeight = 12;

std::vector<uint8_t> copy_block(LocalMemoryHandle block) {
  auto* address = static_cast<const uint8_t*>(LocalLock(block));
  std::vector<uint8_t> bytes(address, address + LocalSize(block));
  LocalUnlock(block);
  return bytes;
}

}  // namespace

struct PluginHost::Exports {
  decltype(&GetPluginInfo) get_plugin_info;
  decltype(&IsSupported) is_supported;
  decltype(&GetPictureInfo) get_picture_info;
  decltype(&GetPicture) get_picture;
};

int32_t Picture::width() const { return load_i32le(&header[kHeaderWidth]); }
int32_t Picture::height() const { return load_i32le(&header[kHeaderHeight]); }
uint32_t Picture::rows() const {
  int64_t height = this->height();
  return static_cast<uint32_t>(height < 0 ? -height : height);
}
const uint8_t* Picture::colour(int index) const { return &header[kHeaderColours + 4 * index]; }

const char* describe(Recognition recognition) {
  switch (recognition) {
    case Recognition::Supported: break;
    case Recognition::NotTwoBit: return "not a 2-bit bitmap";
    case Recognition::CannotOpen: return "cannot open";
  }
  return "";
}

#ifdef _WIN32
namespace {

template <typename Function>
bool resolve(HMODULE module, const char* name, Function* out) {
  FARPROC address = GetProcAddress(module, name);
  *out = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
  return address != nullptr;
}

}  // namespace

PluginHost::PluginHost(const std::string& plugin_path) {
  HMODULE module = LoadLibraryA(plugin_path.c_str());
  if (module == nullptr) {
    load_error_ = "cannot load plug-in " + plugin_path;
    return;
  }
  module_ = module;
  static Exports exports;
  if (!resolve(module, "GetPluginInfo", &exports.get_plugin_info) ||
      !resolve(module, "IsSupported", &exports.is_supported) ||
      !resolve(module, "GetPictureInfo", &exports.get_picture_info) ||
      !resolve(module, "GetPicture", &exports.get_picture)) {
    load_error_ = plugin_path + " is not a picture import plug-in";
    return;
  }
  exports_ = &exports;
}

PluginHost::~PluginHost() {
  if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
}

std::string default_plugin_path() {
  char program[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string path(program, length);
  size_t slash = path.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "ce2bp.spi";
}
#else
PluginHost::PluginHost(const std::string&) {
  static const Exports exports{&GetPluginInfo, &IsSupported, &GetPictureInfo, &GetPicture};
  exports_ = &exports;
}

PluginHost::~PluginHost() = default;

std::string default_plugin_path() { return std::string(); }
#endif

std::vector<std::string> PluginHost::info_strings() const {
  std::vector<std::string> strings;
  for (int32_t index = 0; index < 4; ++index) {
    char buffer[256];
    int32_t length = exports_->get_plugin_info(index, buffer, sizeof buffer);
    strings.emplace_back(buffer, length > 0 ? static_cast<size_t>(length) : 0);
  }
  return strings;
}

Recognition PluginHost::recognise(const std::string& path) const {
  // The host's side of recognition: the file's leading bytes in a buffer,
  // zero-padded so that a short file can never be read past.
  std::ifstream in(path, std::ios::binary);
  if (!in) return Recognition::CannotOpen;
  std::vector<char> leading(64, 0);
  in.read(leading.data(), static_cast<std::streamsize>(leading.size()));
  uintptr_t address = reinterpret_cast<uintptr_t>(leading.data());
  return exports_->is_supported(path.c_str(), static_cast<HandleOrAddress>(address)) == 1
             ? Recognition::Supported
             : Recognition::NotTwoBit;
}

std::string PluginHost::decode(const std::string& path, Picture* picture) const {
  LocalMemoryHandle header = nullptr;
  LocalMemoryHandle bits = nullptr;
  int32_t result = exports_->get_picture(path.c_str(), 0, 0, &header, &bits, nullptr, 0);
  if (result != ResultOk) return describe_refusal(path, result);
  picture->header = copy_block(header);
  picture->bits = copy_block(bits);
  LocalFree(header);
  LocalFree(bits);
  return std::string();
}

std::string PluginHost::describe_refusal(const std::string& path, int32_t result) const {
  switch (result) {
    case ResultFileError: return describe(Recognition::CannotOpen);
    case ResultOutOfMemory: return "not enough memory to decode";
    case ResultBrokenData: break;
    default: return "plug-in refused it with code " + std::to_string(result);
  }
  // The plug-in says only that the data is broken; its reported size tells
  // which way.
  PictureInfoRecord record;
  if (exports_->get_picture_info(path.c_str(), 0, 0, &record) != ResultOk) {
    return "file ends inside its headers";
  }
  int64_t width = load_i32le(record.bytes + kRecordWidth);
  int64_t height = load_i32le(record.bytes + kRecordHeight);
  std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width <= 0 || height == 0 || height == INT32_MIN) return "has no valid size (" + size + ")";
  int64_t rows = height < 0 ? -height : height;
  if (layout::dst_stride(width) > kLargestBlock / rows) return "too large to decode (" + size + ")";
  return "file ends before its pixel rows";
}

}  // namespace ce2bp::cli
