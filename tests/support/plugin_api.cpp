/*
 * Gives the tests one table of plug-in functions and one file-handle class, whichever platform
 * they run on. The Windows half fills the table from a loaded library; the native half points it
 * at linked functions, through adapters where the types differ. The table is built once, by the
 * first call to plugin(), and set-up problems end the process instead of reaching a test.
 */
#include "tests/support/plugin_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "platform/dynamic_library.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include "plugin/entry_points.h"
#endif

namespace ce2bp::test {

namespace {

// Exits with status 2 rather than returning an error, so callers can go on without checking for a
// missing library, export or directory.
[[noreturn]] void fail_setup(const char* what, const char* detail) {
  std::fprintf(stderr, "test set-up failed: %s %s\n", what, detail);
  std::exit(2);
}

#ifdef _WIN32
template <typename Function>
void resolve(HMODULE module, const char* name, Function* out) {
  if (!platform::find_export(module, name, out)) fail_setup("missing export", name);
}

PluginApi load_plugin() {
  const char* path = std::getenv("CE2BP_PLUGIN");
  if (path == nullptr) path = "ce2bp.spi";
  // The module is not freed here, since the function pointers in the returned table lead into it.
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
// The native functions take the library's own handle and record types; these
// adapters give them the host's, slot for slot.
template <decltype(&GetPicture) Function>
int32_t CE2BP_HOST_CALL call_with_host_slots(const char* source, int32_t offset_or_length,
                                             uint32_t flags, HostBlock* header_slot,
                                             HostBlock* bits_slot, ProgressFunction progress,
                                             int32_t callback_data) {
  // The current slot contents go into the local copies, so a function that writes nothing hands
  // them back unchanged. decode() depends on this: its sentinels must survive a failed call. A
  // null slot is passed on as null, keeping that case testable.
  LocalMemoryHandle header = header_slot ? static_cast<LocalMemoryHandle>(*header_slot) : nullptr;
  LocalMemoryHandle bits = bits_slot ? static_cast<LocalMemoryHandle>(*bits_slot) : nullptr;
  int32_t result = Function(source, offset_or_length, flags, header_slot ? &header : nullptr,
                            bits_slot ? &bits : nullptr, progress, callback_data);
  // Copied back whatever the result, so a write made by a failing call also shows in the host's
  // slots.
  if (header_slot != nullptr) *header_slot = header;
  if (bits_slot != nullptr) *bits_slot = bits;
  return result;
}

PluginApi load_plugin() {
  PluginApi api;
  api.get_plugin_info = &GetPluginInfo;
  api.is_supported = &IsSupported;
  // A lambda without captures converts to the plain function pointer the table holds; only the
  // record pointer needs a cast.
  api.get_picture_info = [](const char* source, int32_t offset_or_length, uint32_t flags,
                            HostInfoRecord* record) {
    return GetPictureInfo(source, offset_or_length, flags, reinterpret_cast<PictureInfoRecord*>(record));
  };
  api.get_picture = &call_with_host_slots<&GetPicture>;
  api.get_preview = &call_with_host_slots<&GetPreview>;
  return api;
}
#endif

}  // namespace

const PluginApi& plugin() {
  // A function-local static is initialised once even when several threads make the first call
  // together.
  static const PluginApi api = load_plugin();
  return api;
}

#ifdef _WIN32
HostFile::HostFile(const std::string& path, Access access)
    : handle_(_lopen(path.c_str(), access == Access::Read ? OF_READ : OF_WRITE)) {}
HostFile::~HostFile() {
  if (is_open()) _lclose(handle_);
}
bool HostFile::is_open() const { return handle_ != HFILE_ERROR; }
// Moving by zero from the current position reports the position without changing it.
long HostFile::position() const { return _llseek(handle_, 0, FILE_CURRENT); }
void HostFile::seek(long offset) const { _llseek(handle_, offset, FILE_BEGIN); }
#else
HostFile::HostFile(const std::string& path, Access access)
    : handle_(open(path.c_str(), (access == Access::Read ? O_RDONLY : O_WRONLY) | O_CLOEXEC)) {}
HostFile::~HostFile() {
  if (is_open()) close(handle_);
}
// Zero is a valid descriptor, so only negative values mean that the open failed.
bool HostFile::is_open() const { return handle_ >= 0; }
long HostFile::position() const { return static_cast<long>(lseek(handle_, 0, SEEK_CUR)); }
void HostFile::seek(long offset) const { lseek(handle_, offset, SEEK_SET); }
#endif

// Check is_open() first: a failed open stores -1, which converts to the largest value of the type
// and so falls in the address range, not among handles below 0x10000.
HostHandleOrAddress HostFile::handle() const { return static_cast<HostHandleOrAddress>(handle_); }

std::string fixture_path(const std::string& name) {
  const char* directory = std::getenv("CE2BP_TEST_DATA");
  if (directory == nullptr) fail_setup("CE2BP_TEST_DATA is not set", "");
  return std::string(directory) + "/" + name;
}

}  // namespace ce2bp::test
