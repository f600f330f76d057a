// The blocks GetPicture hands a host, read the way a host reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/host_abi.h"

namespace ce2bp::test {

// Locks the block, copies its bytes and unlocks it again.
std::vector<uint8_t> block_bytes(HostBlock block);
size_t block_size(HostBlock block);
unsigned block_lock_count(HostBlock block);
// The lock count while one lock is held: 1 for a moveable block, 0 for a
// fixed one, which Windows does not count locks of.
unsigned block_lock_count_while_locked(HostBlock block);
void free_block(HostBlock block);

}  // namespace ce2bp::test
