// The loaders' own refusals in words, beside the reader's: a picture the
// reader accepts but this process cannot hold.
#pragma once

namespace ce2bp::loaders {

inline constexpr char kNotEnoughMemory[] = "not enough memory";

}  // namespace ce2bp::loaders
