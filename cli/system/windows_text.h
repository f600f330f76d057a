// The Windows command works in UTF-8 and speaks UTF-16 to the system.
#pragma once

#include <string>

namespace ce2bp::cli {

std::wstring utf8_to_wide(const std::string& text);
std::string wide_to_utf8(const std::wstring& text);

// The system's words for a Windows error code, such as GetLastError's.
std::string windows_error_text(unsigned long error);

}  // namespace ce2bp::cli
