// The plug-in's exports as a host declares them for itself: written out
// here, not taken from the plug-in's own header, so that an export built
// with another calling convention or other argument types fails the tests
// instead of being called the way it happened to be built.
#pragma once

#include <cstdint>

namespace ce2bp::test {

#ifdef _WIN32
// The Windows API convention: the called function removes its arguments.
#define CE2BP_HOST_CALL __attribute__((stdcall))
using HostHandleOrAddress = uint32_t;  // a handle below 0x10000, else an address
#else
#define CE2BP_HOST_CALL
using HostHandleOrAddress = uintptr_t;
#endif

using HostBlock = void*;  // HLOCAL

// 26 packed bytes: origin, width, height, densities, depth, text handle.
struct HostInfoRecord {
  uint8_t bytes[26];
};

using ProgressFunction = int32_t(CE2BP_HOST_CALL*)(int32_t done, int32_t total, int32_t data);
using GetPluginInfoFunction = int32_t(CE2BP_HOST_CALL*)(int32_t index, char* buffer, int32_t length);
using IsSupportedFunction = int32_t(CE2BP_HOST_CALL*)(const char* name, HostHandleOrAddress value);
using GetPictureInfoFunction = int32_t(CE2BP_HOST_CALL*)(const char* source, int32_t offset_or_length,
                                                          uint32_t flags, HostInfoRecord* record);
using GetPictureFunction = int32_t(CE2BP_HOST_CALL*)(const char* source, int32_t offset_or_length,
                                                      uint32_t flags, HostBlock* header_slot,
                                                      HostBlock* bits_slot, ProgressFunction progress,
                                                      int32_t callback_data);

}  // namespace ce2bp::test
