#include "cli/system/system_library_posix.h"

#include <dlfcn.h>

namespace ce2bp::cli {

void* map_system_library(const char* soname, std::string* why) {
  // Its symbols stay its own: nothing of the command binds to them by name.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    *why = reason != nullptr ? reason : "it cannot be loaded";
  }
  return library;
}

void* library_symbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace ce2bp::cli
