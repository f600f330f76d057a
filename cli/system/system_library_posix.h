// Libraries of the system's that only some runs need, mapped by those runs
// alone: a 2bp made into a PNG maps neither libpng nor zlib, which are a
// large part of a small file's start-up, and a run without --hash never
// maps libcrypto. Each stays the system's shared library, so that its
// security updates reach the command.
#pragma once

#include <string>

namespace ce2bp::cli {

// The library of that soname, mapped for the rest of the run; nullptr, with
// the dynamic loader's reason in *why, when it cannot be.
void* map_system_library(const char* soname, std::string* why);

// The address `name` has in `library`, or nullptr.
void* library_symbol(void* library, const char* name);

// `name` of `library`, as a function of the type *function has.
template <typename Function>
bool find_function(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(library_symbol(library, name));
  return *function != nullptr;
}

}  // namespace ce2bp::cli
