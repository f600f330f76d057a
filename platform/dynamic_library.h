// Finding a loaded plug-in's exports by name: Windows only, for the
// programs that load ce2bp.spi as a host does.
#pragma once

#include <windows.h>

namespace ce2bp::platform {

// Stores the export `name` of `module` as a `Function`; false when the
// module has no such export.
template <typename Function>
bool find_export(HMODULE module, const char* name, Function* out) {
  FARPROC address = GetProcAddress(module, name);
  *out = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
  return address != nullptr;
}

}  // namespace ce2bp::platform
