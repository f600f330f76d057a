// The result codes a host relies on, written out here rather than taken
// from the plug-in, so that a changed code fails the tests.
#pragma once

#include <cstdint>

namespace ce2bp::test {

constexpr int32_t kOk = 0;
constexpr int32_t kNotImplemented = -1;
constexpr int32_t kBrokenData = 3;
constexpr int32_t kOutOfMemory = 4;
constexpr int32_t kFileError = 6;
constexpr int32_t kUnsupportedSource = 8;

}  // namespace ce2bp::test
