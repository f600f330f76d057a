// Names of this process's own open files, which Linux gives under
// /proc/self/fd. A chroot or container without /proc has none, so callers
// ask first and fall back to a path of their own.
#pragma once

#include <string>

namespace ce2bp::cli {

bool own_descriptors_have_names();
std::string descriptor_name(int descriptor);

}  // namespace ce2bp::cli
