// The plug-in as a host sees it. Natively the exports are the static
// library's functions; in the Windows test program they come from
// ce2bp.spi through LoadLibrary and GetProcAddress, called through the
// host's own stdcall function types. The same test cases run on both.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/block_access.h"
#include "tests/support/host_abi.h"

namespace ce2bp::test {

struct PluginApi {
  GetPluginInfoFunction get_plugin_info;
  IsSupportedFunction is_supported;
  GetPictureInfoFunction get_picture_info;
  GetPictureFunction get_picture;
  GetPictureFunction get_preview;
};

// Loads the plug-in on first use; a plug-in that cannot be loaded or lacks
// an export fails the test run at once.
const PluginApi& plugin();

// A host file handle of the kind IsSupported takes: an HFILE from _lopen on
// Windows, a descriptor natively.
class HostFile {
 public:
  enum class Access { Read, WriteOnly };
  explicit HostFile(const std::string& path, Access access = Access::Read);
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  bool is_open() const;
  HostHandleOrAddress handle() const;
  long position() const;
  void seek(long offset) const;

 private:
  int handle_;
};

inline HostHandleOrAddress address_of(const void* buffer) {
  return static_cast<HostHandleOrAddress>(reinterpret_cast<uintptr_t>(buffer));
}

// Directory of the bundled sample files.
std::string fixture_path(const std::string& name);

}  // namespace ce2bp::test
