#pragma once
// Plain records shared by the plug-in base and its adapters.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Which adapter an IPlugBase belongs to.
enum InterfaceKind : int32_t {
  kInterfaceVST2 = 0,
  kInterfaceVST3 = 1,
  kInterfaceOffline = 2,
};

// Four-character code with the first character in the most significant byte.
constexpr int32_t FourCC(const char (&s)[5]) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(s[3])));
}

// Copies src into a buffer of dst_size bytes, always terminated, never past
// the end. A null src copies the empty text. Answers the characters copied.
size_t CopyText(char* dst, size_t dst_size, const char* src);

// Length of s, looking at no more than max_len bytes.
size_t BoundedLength(const char* s, size_t max_len);

// A NUL-terminated text of fixed capacity (terminator included); longer
// texts are cut, so nothing is ever written past the field.
template <size_t Capacity>
class FixedText {
  static_assert(Capacity > 0);

 public:
  FixedText() { text_[0] = '\0'; }
  explicit FixedText(const char* s) { Set(s); }

  void Set(const char* s) { CopyText(text_, Capacity, s); }
  // Sets from len bytes that need not be terminated; stops at an embedded NUL.
  void Set(const char* s, size_t len) {
    size_t n = 0;
    while (n < len && n + 1 < Capacity && s[n] != '\0') {
      text_[n] = s[n];
      ++n;
    }
    text_[n] = '\0';
  }
  const char* Get() const { return text_; }
  size_t Length() const { return BoundedLength(text_, Capacity); }
  bool Empty() const { return text_[0] == '\0'; }
  static constexpr size_t capacity() { return Capacity; }

 private:
  char text_[Capacity];
};

// Widths of the kit's text fields, terminator included.
inline constexpr size_t kParamTextCapacity = 32;    // parameter name, label, group, display texts
inline constexpr size_t kNameCapacity = 128;        // effect, product, manufacturer names
inline constexpr size_t kPresetNameCapacity = 128;  // preset names

// Identity values a plug-in hands to its base at construction.
struct PlugIdentity {
  std::string effect_name;
  std::string product_name;
  std::string manufacturer_name;
  int32_t version = 0;            // 0xMMMMmmrr
  int32_t unique_code = 0;        // FourCC
  int32_t manufacturer_code = 0;  // FourCC
  int parameter_count = 0;
  std::string channel_config;  // e.g. "1-1" or "1-1 2-2"
  int preset_count = 0;
  int latency = 0;
  bool receives_midi = false;
  bool keeps_own_state_chunks = false;
  bool instrument = false;
};

// Defined by the plug-in: its identity, known without building an instance
// (a host's scan asks only for names and identifiers).
PlugIdentity MakePlugIdentity();

// "major.minor.revision" of a 0xMMMMmmrr version word.
std::string VersionText(int32_t version);

// One allowed pair of input and output channel counts.
struct IOConfig {
  int32_t inputs = 0;
  int32_t outputs = 0;
};

// A short MIDI message with its offset in the block.
struct IMidiMsg {
  int offset = 0;
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
};

// A system-exclusive message; data is only borrowed for the call.
struct ISysEx {
  int offset = 0;
  int size = 0;
  const uint8_t* data = nullptr;
};

// Transport state as a host reports it.
struct ITimeInfo {
  double sample_pos = 0.0;
  double tempo = 0.0;
  double ppq_pos = 0.0;
  double last_bar = 0.0;
  double cycle_start = 0.0;
  double cycle_end = 0.0;
  int numerator = 0;
  int denominator = 0;
  int samples_to_next_clock = 0;
  bool transport_is_running = false;
  bool transport_cycle = false;
};

// One input channel. A disconnected channel's slot points at its scratch
// buffer, so processing always has block-size samples to read.
struct InputChannel {
  bool connected = false;
  double** source = nullptr;       // entry in the base's input pointer array
  std::vector<double> scratch;     // 32-bit input converted here
  const float* host32 = nullptr;   // host buffer of a 32-bit block, else null
  const double* host64 = nullptr;  // host buffer of a 64-bit block, else null
  std::string label;
};

// One output channel. A disconnected channel writes into its scratch buffer.
struct OutputChannel {
  bool connected = false;
  double** destination = nullptr;  // entry in the base's output pointer array
  float* host32 = nullptr;         // final destination of a 32-bit block
  double* host64 = nullptr;        // host buffer of a 64-bit block, else null
  std::vector<double> scratch;     // 64-bit result before conversion
  std::string label;
};
