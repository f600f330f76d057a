#include "plugin/entry_points.h"

#include "plugin/get_picture.h"
#include "plugin/info_table.h"
#include "plugin/is_supported.h"
#include "plugin/picture_info.h"
#include "plugin/result_codes.h"

extern "C" {

int32_t CE2BP_API GetPluginInfo(int32_t index, char* buffer, int32_t buffer_length) {
  return ce2bp::copy_info_string(index, buffer, buffer_length);
}

int32_t CE2BP_API IsSupported(const char* /*file_name*/, HandleOrAddress handle_or_address) {
  return ce2bp::is_supported(handle_or_address);
}

int32_t CE2BP_API GetPictureInfo(const char* source, int32_t offset_or_length, uint32_t flags,
                                 PictureInfoRecord* record) {
  return ce2bp::get_picture_info(source, offset_or_length, flags,
                                 record == nullptr ? nullptr : record->bytes);
}

// The progress callback is never called and its data never read.
int32_t CE2BP_API GetPicture(const char* source, int32_t offset_or_length, uint32_t flags,
                             LocalMemoryHandle* header_slot, LocalMemoryHandle* bits_slot, ProgressCallback,
                             int32_t) {
  return ce2bp::get_picture(source, offset_or_length, flags, header_slot, bits_slot);
}

int32_t CE2BP_API GetPreview(const char*, int32_t, uint32_t, LocalMemoryHandle*, LocalMemoryHandle*,
                             ProgressCallback, int32_t) {
  return ce2bp::ResultNotImplemented;
}

#ifdef _WIN32
// The plug-in keeps no state, so there is nothing to set up or tear down
// for any notification.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

}  // extern "C"
