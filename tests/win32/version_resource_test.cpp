// Both Windows binaries carry a version resource that Windows itself reads
// back: the numbers and the strings a user sees in the file's properties.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace ce2bp::test {
namespace {

// Checks the version resources of built Windows binaries, found through environment variables.
// read_version loads the raw resource into block, copies the fixed numbers out of it and sets
// found; value() then looks up named strings in that same block on demand. The tests assert found
// before they compare anything, since a failed read leaves the numbers at zero and block possibly
// empty.
struct VersionInfo {
  bool found = false;
  DWORD file_ms = 0, file_ls = 0, product_ms = 0, product_ls = 0, file_type = 0;
  std::vector<char> block;
  std::string value(const char* name) const {
    // Strings are looked up under this one language and code page key only; a resource that files
    // them under another key yields "(none)".
    std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
    char* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) return "(none)";
    // For a string the reported length counts the terminating null, so "1.0.0" comes back as 6 and
    // 5 characters are copied. The zero check keeps the unsigned subtraction from wrapping.
    return std::string(text, length > 0 ? length - 1 : 0);
  }
};

VersionInfo read_version(const char* path) {
  VersionInfo info;
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return info;
  info.block.resize(size);
  if (!GetFileVersionInfoA(path, 0, size, info.block.data())) return info;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root query "\\" yields the fixed numeric part. The pointer it returns points into
  // info.block, so the fields are copied out rather than the pointer kept.
  if (!VerQueryValueA(info.block.data(), "\\", reinterpret_cast<void**>(&fixed), &length)) return info;
  info.found = true;
  info.file_ms = fixed->dwFileVersionMS;
  info.file_ls = fixed->dwFileVersionLS;
  info.product_ms = fixed->dwProductVersionMS;
  info.product_ls = fixed->dwProductVersionLS;
  info.file_type = fixed->dwFileType;
  return info;
}

TEST(VersionResource, BothBinariesSayWhatTheyAre) {
  struct Binary {
    const char* variable;
    const char* file_name;
    DWORD file_type;
    const char* description;
  };
  const Binary binaries[] = {
      {"CE2BP_PLUGIN", "ce2bp.spi", VFT_DLL, "2bp reader plug-in ver 1.0"},
      {"CE2BP_COMMAND", "ce2bp.exe", VFT_APP,
       "ce2bp: converts 2-bit Windows CE bitmaps through ce2bp.spi"},
  };
  for (const Binary& binary : binaries) {
    const char* path = std::getenv(binary.variable);
    // An unset variable fails the test here, before a null path can reach read_version.
    ASSERT_NE(path, nullptr) << binary.variable << " is not set";
    VersionInfo info = read_version(path);
    ASSERT_TRUE(info.found) << binary.file_name;
    EXPECT_EQ(info.file_ms, 0x00010000u) << binary.file_name;  // 1.0
    EXPECT_EQ(info.file_ls, 0x00000000u) << binary.file_name;  // .0.0
    EXPECT_EQ(info.product_ms, 0x00010000u);
    EXPECT_EQ(info.product_ls, 0x00000000u);
    EXPECT_EQ(info.file_type, binary.file_type);
    EXPECT_EQ(info.value("FileVersion"), "1.0.0");
    EXPECT_EQ(info.value("ProductVersion"), "1.0.0");
    EXPECT_EQ(info.value("ProductName"), "ce2bp");
    EXPECT_EQ(info.value("OriginalFilename"), binary.file_name);
    EXPECT_EQ(info.value("FileDescription"), binary.description);
    EXPECT_EQ(info.value("LegalCopyright"), "Copyright (c) the ce2bp authors. MIT licence.");
  }
}

TEST(VersionResource, EachNumberOfTheVersionHasItsOwnField) {
  // Version 1.0.0 puts zeros in three of the four fields; the probe, built
  // from the same template as 4.3.2, tells them apart. Major and minor
  // share the high word, patch and build (0) the low one.
  const char* path = std::getenv("CE2BP_VERSION_PROBE");
  // Unlike the two binaries above, a missing probe skips the test instead of failing it.
  if (path == nullptr) GTEST_SKIP() << "the version probe is built with the Windows tests only";
  VersionInfo info = read_version(path);
  ASSERT_TRUE(info.found);
  // Major 4 fills the upper 16 bits and minor 3 the lower, so swapped fields would read
  // 0x00030004.
  EXPECT_EQ(info.file_ms, 0x00040003u);
  EXPECT_EQ(info.file_ls, 0x00020000u);
  EXPECT_EQ(info.product_ms, 0x00040003u);
  EXPECT_EQ(info.product_ls, 0x00020000u);
  EXPECT_EQ(info.value("FileVersion"), "4.3.2");
}

}  // namespace
}  // namespace ce2bp::test
