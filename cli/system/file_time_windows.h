// Windows file times on the command's clock: nanoseconds since 1970, as
// POSIX counts them. FILETIME counts 100-nanosecond steps since 1601,
// which in nanoseconds would pass 64 bits in 1893.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace ce2bp::cli {

constexpr int64_t kStepsBefore1970 = 116444736000000000;

// None past the 64 bits of nanoseconds, 1677 to 2262 (FILETIME goes on to
// 30828): a time outside them is none the command can keep.
inline std::optional<int64_t> nanoseconds(const FILETIME& time) {
  constexpr int64_t kMostSteps = INT64_MAX / 100 - 1;
  int64_t steps = static_cast<int64_t>(uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) - kStepsBefore1970;
  if (steps > kMostSteps || steps < -kMostSteps) return std::nullopt;
  return steps * 100;
}

// Cut to the 100 ns that FILETIME keeps, towards the past.
inline FILETIME file_time(int64_t nanoseconds) {
  int64_t steps = nanoseconds / 100 - (nanoseconds % 100 < 0 ? 1 : 0) + kStepsBefore1970;
  return FILETIME{static_cast<DWORD>(static_cast<uint64_t>(steps)), static_cast<DWORD>(static_cast<uint64_t>(steps) >> 32)};
}

}  // namespace ce2bp::cli
