#include "tests/support/plugin_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#include "platform/local_memory.h"
using namespace ce2bp::platform;
#endif

namespace ce2bp::test {

namespace {

[[noreturn]] void fail_setup(const char* what, const char* detail) {
  std::fprintf(stderr, "test set-up failed: %s %s\n", what, detail);
  std::exit(2);
}

#ifdef _WIN32
template <typename Function>
void resolve(HMODULE module, const char* name, Function* out) {
  FARPROC address = GetProcAddress(module, name);
  if (address == nullptr) fail_setup("missing export", name);
  *out = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

PluginApi load_plugin() {
  const char* path = std::getenv("CE2BP_PLUGIN");
  if (path == nullptr) path = "ce2bp.spi";
  HMODULE module = LoadLibraryA(path);
  if (module == nullptr) fail_setup("cannot load", path);
  PluginApi api;
  resolve(module, "GetPluginInfo", &api.get_plugin_info);
  resolve(module, "IsSupported", &api.is_supported);
  resolve(module, "GetPictureInfo", &api.get_picture_info);
  resolve(module, "GetPicture", &api.get_picture);
  resolve(module, "GetPreview", &api.get_preview);
  return api;
}
#else
PluginApi load_plugin() {
  return PluginApi{&GetPluginInfo, &IsSupported, &GetPictureInfo, &GetPicture, &GetPreview};
}
#endif

}  // namespace

const PluginApi& plugin() {
  static const PluginApi api = load_plugin();
  return api;
}

std::vector<uint8_t> block_bytes(LocalMemoryHandle block) {
  size_t size = LocalSize(block);
  auto* address = static_cast<const uint8_t*>(LocalLock(block));
  std::vector<uint8_t> bytes(address, address + size);
  LocalUnlock(block);
  return bytes;
}

size_t block_size(LocalMemoryHandle block) { return LocalSize(block); }

unsigned block_lock_count(LocalMemoryHandle block) { return LocalFlags(block) & LMEM_LOCKCOUNT; }

void free_block(LocalMemoryHandle block) { LocalFree(block); }

#ifdef _WIN32
HostFile::HostFile(const std::string& path) : handle_(_lopen(path.c_str(), OF_READ)) {}
HostFile::~HostFile() {
  if (is_open()) _lclose(handle_);
}
bool HostFile::is_open() const { return handle_ != HFILE_ERROR; }
long HostFile::position() const { return _llseek(handle_, 0, FILE_CURRENT); }
void HostFile::seek(long offset) const { _llseek(handle_, offset, FILE_BEGIN); }
#else
HostFile::HostFile(const std::string& path) : handle_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
HostFile::~HostFile() {
  if (is_open()) close(handle_);
}
bool HostFile::is_open() const { return handle_ >= 0; }
long HostFile::position() const { return static_cast<long>(lseek(handle_, 0, SEEK_CUR)); }
void HostFile::seek(long offset) const { lseek(handle_, offset, SEEK_SET); }
#endif

HandleOrAddress HostFile::handle() const { return static_cast<HandleOrAddress>(handle_); }

std::string fixture_path(const std::string& name) {
  const char* directory = std::getenv("CE2BP_TEST_DATA");
  if (directory == nullptr) fail_setup("CE2BP_TEST_DATA is not set", "");
  return std::string(directory) + "/" + name;
}

}  // namespace ce2bp::test
