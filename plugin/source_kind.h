// Where a picture function's bytes come from: the three lowest bits of its
// flags, the higher bits being ignored.
#pragma once

#include <cstdint>

namespace ce2bp {

enum class SourceKind : uint32_t {
  SourceFile = 0,    // a path and a start offset in the file
  SourceMemory = 1,  // an address and the bytes available there
  Unsupported,       // kinds 2 to 7
};

inline SourceKind decode_source_kind(uint32_t flags) {
  switch (flags & 7u) {
    case 0: return SourceKind::SourceFile;
    case 1: return SourceKind::SourceMemory;
    default: return SourceKind::Unsupported;
  }
}

}  // namespace ce2bp
