// The command-line host's side of the plug-in interface. It reaches the
// plug-in only through its five exports: natively those of the static
// library, on Windows those of a .spi loaded with LoadLibrary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ce2bp::cli {

// What GetPicture handed over, copied out of the two blocks, which are
// freed again.
struct Picture {
  std::vector<uint8_t> header;  // 104 bytes: info header and 16 colours
  std::vector<uint8_t> bits;    // 4-bit rows
  int32_t width() const;
  int32_t height() const;       // negative: top row first
  uint32_t rows() const;        // |height|
  bool top_down() const { return height() < 0; }
  // Colour entry `index` as blue, green, red, reserved.
  const uint8_t* colour(int index) const;
};

// What IsSupported says of a file, or that the file could not be read.
enum class Recognition { Supported, NotTwoBit, CannotOpen };

// The words for a recognition that stops a conversion.
const char* describe(Recognition recognition);

class PluginHost {
 public:
  // Natively `plugin_path` is ignored: the plug-in is linked in.
  explicit PluginHost(const std::string& plugin_path);
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Empty when the plug-in is ready, else why it is not.
  const std::string& load_error() const { return load_error_; }

  // The plug-in's four information strings, by GetPluginInfo.
  std::vector<std::string> info_strings() const;

  Recognition recognise(const std::string& path) const;

  // Answers an empty string on success, else what is wrong with the file in
  // words.
  std::string decode(const std::string& path, Picture* picture) const;

 private:
  std::string describe_refusal(const std::string& path, int32_t result) const;

  void* module_ = nullptr;
  std::string load_error_;
  struct Exports;
  const Exports* exports_ = nullptr;
};

// Where the Windows host looks for the plug-in by default: ce2bp.spi beside
// the program.
std::string default_plugin_path();

}  // namespace ce2bp::cli
