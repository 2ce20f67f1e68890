#pragma once
// A small VST 2.4 host for tests: loads a module with dlopen, creates effects
// through its entry point and records every callback they make.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vst2/Vst2Interface.h"

namespace vst2test {

// The module file, loaded for the life of the object.
class LoadedModule {
 public:
  explicit LoadedModule(const std::string& path);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }
  // Address of an exported symbol, nullptr when the module has none.
  void* Symbol(const char* name) const;
  vst2::VstPluginMainProc EntryPoint() const;

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// One host callback as the effect made it.
struct HostCall {
  int32_t opcode;
  int32_t index;
  intptr_t value;
  float opt;
};

// How the host answers; tests change these before creating an effect.
struct HostAnswers {
  std::string product = "Ruvo Test Host";
  intptr_t vendor_version = 1000;
  intptr_t process_level = vst2::kVstProcessLevelOffline;
  bool give_time = true;
  vst2::VstTimeInfo time{};
  // Every opcode answers this, product texts are 64 bytes of 'X' without a
  // terminator and the time is a garbage address.
  bool nonsense = false;
  intptr_t nonsense_answer = 1;
};

class TestHost {
 public:
  TestHost();
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // Calls the entry point with this host's callback (or a null one).
  vst2::AEffect* Create(vst2::VstPluginMainProc entry, bool null_callback = false);

  HostAnswers answers;
  std::vector<HostCall> calls;
  std::vector<vst2::VstMidiEvent> midi_out;

  std::vector<HostCall> CallsWith(int32_t opcode) const;
  void ClearCalls() {
    calls.clear();
    midi_out.clear();
  }

  static intptr_t Callback(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

 private:
  intptr_t Answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
};

// An effect driven only through its record; closed on destruction.
class Effect {
 public:
  Effect(TestHost& host, vst2::VstPluginMainProc entry, bool null_callback = false);
  ~Effect();
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  vst2::AEffect* record() const { return effect_; }
  explicit operator bool() const { return effect_ != nullptr; }

  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
  // effOpen, sample rate, block size, effMainsChanged(1).
  void Start(float rate = 44100.0f, int block = 512);
  void Close();

  float Get(int index);
  void Set(int index, float normalized);
  // Texts of the text opcodes, read from a 256-byte buffer filled with 0x7F
  // so a missing terminator shows.
  std::string Text(int32_t opcode, int32_t index = 0, intptr_t value = 0, float opt = 0.0f);
  std::string ParamDisplay(int index) { return Text(vst2::effGetParamDisplay, index); }
  intptr_t StringToParam(int index, const char* text);
  intptr_t CanDo(const char* text);
  std::vector<uint8_t> GetChunk(bool bank);
  intptr_t SetChunk(bool bank, const std::vector<uint8_t>& bytes);

  std::vector<float> ProcessReplacing(const std::vector<float>& in);
  std::vector<float> ProcessAccumulating(const std::vector<float>& in, float preset_output);
  std::vector<double> ProcessDouble(const std::vector<double>& in);
  // One replacing block of one vector per channel (float or double).
  template <class Sample>
  std::vector<std::vector<Sample>> ProcessChannels(const std::vector<std::vector<Sample>>& in);

 private:
  std::vector<float> Process32(vst2::AEffectProcessProc process, const std::vector<float>& in, float preset_output);

  vst2::AEffect* effect_ = nullptr;
};

// Path of the module under test, and of the linked stereo one, passed in by
// the build.
const char* ModulePath();
const char* StereoModulePath();

// A test signal: decaying clicks over a quiet noise floor, deterministic.
std::vector<float> ClickSignal(int frames, uint32_t seed = 1);

}  // namespace vst2test
