#include "cli/system/windows_text.h"

#include <windows.h>

namespace ce2bp::cli {

std::wstring utf8_to_wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string wide_to_utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length,
                      nullptr, nullptr);
  return narrow;
}

std::string windows_error_text(unsigned long error) {
  wchar_t* words = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  std::wstring text = length == 0 ? L"error " + std::to_wstring(error) : std::wstring(words, length);
  if (words != nullptr) LocalFree(words);
  // A message's inserts (%1, "Bad EXE format for %1") would name what the
  // command's line names already, before the colon.
  for (size_t at = text.find(L'%'); at != std::wstring::npos; at = text.find(L'%', at)) {
    size_t end = at + 1;
    while (end < text.size() && iswdigit(text[end])) ++end;
    if (end == at + 1) {
      ++at;
      continue;
    }
    text.replace(at, end - at, L"it");
  }
  // System messages end in a full stop and a line end; the command's lines
  // add their own.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) {
    text.pop_back();
  }
  return wide_to_utf8(text);
}

}  // namespace ce2bp::cli
