/*
 * Runs one GetPicture call with marked output slots and gathers the result, lock counts and block
 * contents into a Decoded value. The blocks are freed here, so callers work on copies and own no
 * handles.
 */
#include "tests/support/decode_check.h"

#include "tests/support/plugin_api.h"

namespace ce2bp::test {

namespace {

// Slot contents that no real block has, so that any write shows.
HostBlock sentinel(uintptr_t value) { return reinterpret_cast<HostBlock>(value); }

}  // namespace

Decoded decode(const char* source, int32_t offset_or_length, uint32_t flags) {
  HostBlock header = sentinel(0xDEAD0001);
  HostBlock bits = sentinel(0xDEAD0002);
  Decoded out{};
  out.result = plugin().get_picture(source, offset_or_length, flags, &header, &bits, nullptr, 0);
  out.slots_untouched = header == sentinel(0xDEAD0001) && bits == sentinel(0xDEAD0002);
  // After any other result the slots may still hold the sentinels, which must not be locked or
  // freed.
  if (out.result == kOk) {
    out.header_locks = block_lock_count(header);
    out.bits_locks = block_lock_count(bits);
    out.header_locks_held = block_lock_count_while_locked(header);
    out.bits_locks_held = block_lock_count_while_locked(bits);
    out.header = block_bytes(header);
    out.bits = block_bytes(bits);
    free_block(header);
    free_block(bits);
  }
  return out;
}

}  // namespace ce2bp::test
