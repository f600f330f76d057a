// The plug-in as a host sees it. Natively the exports are the static
// library's functions; in the Windows test program they come from
// ce2bp.spi through LoadLibrary and GetProcAddress, called through pointers
// with the Windows API calling convention. The same test cases run on both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/entry_points.h"

namespace ce2bp::test {

struct PluginApi {
  decltype(&GetPluginInfo) get_plugin_info;
  decltype(&IsSupported) is_supported;
  decltype(&GetPictureInfo) get_picture_info;
  decltype(&GetPicture) get_picture;
  decltype(&GetPreview) get_preview;
};

// Loads the plug-in on first use; a plug-in that cannot be loaded or lacks
// an export fails the test run at once.
const PluginApi& plugin();

// Local-memory blocks handed over by GetPicture.
std::vector<uint8_t> block_bytes(LocalMemoryHandle block);
size_t block_size(LocalMemoryHandle block);
unsigned block_lock_count(LocalMemoryHandle block);
void free_block(LocalMemoryHandle block);

// A host file handle of the kind IsSupported takes: an HFILE from _lopen on
// Windows, a descriptor natively.
class HostFile {
 public:
  explicit HostFile(const std::string& path);
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  bool is_open() const;
  HandleOrAddress handle() const;
  long position() const;
  void seek(long offset) const;

 private:
  int handle_;
};

inline HandleOrAddress address_of(const void* buffer) {
  return static_cast<HandleOrAddress>(reinterpret_cast<uintptr_t>(buffer));
}

// Directory of the bundled sample files.
std::string fixture_path(const std::string& name);

}  // namespace ce2bp::test
