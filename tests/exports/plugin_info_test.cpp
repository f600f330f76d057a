/*
 * Tests the plug-in's text strings and its preview call. get_plugin_info copies the string for an
 * index into the caller's buffer and answers the characters written without the NUL. The buffers
 * are filled with '#' first where a stray write has to show.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/plugin_api.h"

namespace ce2bp::test {
namespace {

struct InfoCase {
  int32_t index;
  const char* text;
};

constexpr InfoCase kInfoStrings[] = {
    {0, "00IN"},
    {1, "2bp reader plug-in ver 1.0"},
    {2, "*.2bp"},
    {3, "2bp(WindowsCE 2bit BMP)"},
};

TEST(GetPluginInfo, WritesEachStringWithItsNulAndAnswersItsLength) {
  for (const InfoCase& info : kInfoStrings) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    int32_t length = plugin().get_plugin_info(info.index, buffer, sizeof buffer);
    size_t expected = std::strlen(info.text);
    EXPECT_EQ(length, static_cast<int32_t>(expected)) << info.index;
    EXPECT_EQ(std::string(buffer), info.text);
    // The NUL sits at index expected, so this is the first byte that must still hold the fill.
    EXPECT_EQ(buffer[expected + 1], '#') << "wrote past the NUL for index " << info.index;
  }
}

TEST(GetPluginInfo, LongestStringFitsExactlyInTwentySevenBytes) {
  char buffer[27];
  // The text has 26 characters and the NUL takes the last byte, so nothing is cut.
  EXPECT_EQ(plugin().get_plugin_info(1, buffer, sizeof buffer), 26);
  EXPECT_STREQ(buffer, "2bp reader plug-in ver 1.0");
}

TEST(GetPluginInfo, UnknownIndexWritesNothing) {
  for (int32_t index : {-1, 4, 1000, INT32_MIN}) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(plugin().get_plugin_info(index, buffer, sizeof buffer), 0) << index;
    EXPECT_EQ(std::string(buffer, sizeof buffer), "########") << index;
  }
}

TEST(GetPluginInfo, ShortBufferGetsATruncatedStringAndNoBytePastItsLength) {
  struct Case {
    int32_t length;
    int32_t answer;
    const char* written;
  };
  // One byte is kept for the NUL, so a length of 5 leaves room for 4 characters, and a length of 1
  // gives an empty string and the answer 0.
  for (Case c : {Case{1, 0, ""}, Case{2, 1, "2"}, Case{5, 4, "2bp "}, Case{26, 25, "2bp reader plug-in ver 1."}}) {
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(plugin().get_plugin_info(1, buffer, c.length), c.answer) << c.length;
    EXPECT_STREQ(buffer, c.written);
    EXPECT_EQ(buffer[c.length], '#') << "wrote past length " << c.length;
  }
}

TEST(GetPluginInfo, NoBufferOrNoRoomWritesNothing) {
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(plugin().get_plugin_info(0, buffer, 0), 0);
  // Read as unsigned, -5 would look like ample room, and the string would be written.
  EXPECT_EQ(plugin().get_plugin_info(0, buffer, -5), 0);
  EXPECT_EQ(plugin().get_plugin_info(0, nullptr, 8), 0);
  EXPECT_EQ(std::string(buffer, sizeof buffer), "########");
}

TEST(GetPreview, AlwaysAnswersNotImplemented) {
  HostBlock header = nullptr;
  HostBlock bits = nullptr;
  EXPECT_EQ(plugin().get_preview(nullptr, 0, 0, nullptr, nullptr, nullptr, 0), -1);
  EXPECT_EQ(plugin().get_preview("picture.2bp", 128, 1, &header, &bits, nullptr, 7), -1);
  EXPECT_EQ(header, nullptr);
  EXPECT_EQ(bits, nullptr);
}

}  // namespace
}  // namespace ce2bp::test
