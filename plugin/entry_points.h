// The five functions a host calls. In the Windows DLL they are exported
// under these plain names with the Windows API calling convention; in the
// native build they are plain functions of the static library, with
// pointer-sized values where Windows passes a pointer or a handle-or-address.
#pragma once

#include <stdint.h>

#include "platform/local_memory.h"
#include "reader/picture_info.h"

#ifdef _WIN32
#define CE2BP_API __stdcall
// A 32-bit value: a host file handle below 0x10000, a buffer address above.
typedef unsigned long HandleOrAddress;  // DWORD
#else
#define CE2BP_API
typedef uintptr_t HandleOrAddress;
#endif
typedef ce2bp::platform::LocalMemory LocalMemoryHandle;  // HLOCAL on Windows

// The 26-byte record GetPictureInfo fills in the host's memory. Its fields
// lie packed with no gaps, so it is handled as bytes, never as a struct of
// typed fields.
struct PictureInfoRecord {
  uint8_t bytes[ce2bp::kPictureInfoRecordBytes];
};
static_assert(sizeof(PictureInfoRecord) == ce2bp::kPictureInfoRecordBytes,
              "the host's record is exactly 26 bytes");

// Progress callback of GetPicture; the plug-in never calls it.
typedef int32_t(CE2BP_API* ProgressCallback)(int32_t done, int32_t total, int32_t data);

extern "C" {

int32_t CE2BP_API GetPluginInfo(int32_t index, char* buffer, int32_t buffer_length);

int32_t CE2BP_API IsSupported(const char* file_name, HandleOrAddress handle_or_address);

int32_t CE2BP_API GetPictureInfo(const char* source, int32_t offset_or_length, uint32_t flags,
                                 PictureInfoRecord* record);

int32_t CE2BP_API GetPicture(const char* source, int32_t offset_or_length, uint32_t flags,
                             LocalMemoryHandle* header_slot, LocalMemoryHandle* bits_slot,
                             ProgressCallback progress, int32_t callback_data);

int32_t CE2BP_API GetPreview(const char* source, int32_t offset_or_length, uint32_t flags,
                             LocalMemoryHandle* header_slot, LocalMemoryHandle* bits_slot,
                             ProgressCallback progress, int32_t callback_data);

}  // extern "C"
