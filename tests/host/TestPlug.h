#pragma once
// A plug-in with the effect's identity, parameters and factory presets (from
// its definition), a simple known ProcessBlock and a recording editor: enough to see what the
// base does without the real effect.

#include <cmath>
#include <cstring>
#include <future>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "effect/RuvoTransientShaperDefinition.h"
#include "formats/offline/RuvoPlugAdapter.h"
#include "gui/IGraphics.h"
#include "kit/Denormals.h"

namespace host_test {

// The effect's own identity; a test may ask for other channels or slots.
inline PlugIdentity ShaperIdentity(const char* channels = "1-1", int presets = kNumPresets) {
  PlugIdentity id = MakePlugIdentity();
  id.channel_config = channels;
  id.preset_count = presets;
  return id;
}

// Bytes of the parameter state and of the VST3 state (with the bypass word).
inline constexpr int kStateBytes = kNumParams * 8;
inline constexpr int kVst3StateBytes = kStateBytes + 4;

// Bytes one initialised slot takes in a bank: name, flag, state.
inline int SlotBytes(const char* name) { return 4 + static_cast<int>(std::strlen(name)) + 1 + kStateBytes; }

// Records what the base shows on the editor.
class RecordingEditor : public IGraphics {
 public:
  struct Shown {
    int index;
    double value;
    bool normalized;
  };
  int Width() const override { return 1261; }
  int Height() const override { return 155; }
  void ShowParameterValue(int index, double value, bool normalized) override {
    shown.push_back({index, value, normalized});
  }
  void PrepareDraw() override { ++prepared; }
  bool OpenWindow(void*) override { return open = true; }
  void CloseWindow() override { open = false; }
  bool WindowIsOpen() const override { return open; }

  std::vector<Shown> shown;
  int prepared = 0;
  bool open = false;
};

class TestPlug : public IPlugOffline {
 public:
  // The effect's parameters and factory presets (as many as fit the slots).
  explicit TestPlug(const char* channels = "1-1", int presets = kNumPresets)
      : IPlugOffline(PlugInstanceInfo{}, ShaperIdentity(channels, presets)) {
    DefineShaperParameters(*this);
  }

  // The base handler runs first and the index is appended after it, so repeated notifications and
  // their order are kept.
  void ParameterChanged(int index) override {
    IPlugBase::ParameterChanged(index);
    changed.push_back(index);
  }

  // out = gain * in on every channel that has an input; records the mode.
  void ProcessBlock(double** inputs, double** outputs, int frames) override {
    if (fail_block) throw std::runtime_error("the block failed");
    flush_to_zero_seen = DenormalsGuard::FlushToZeroActive();
    if (probe_state)
      state_free_in_block = std::async(std::launch::async, [this] {
                              return std::unique_lock(state_lock, std::try_to_lock).owns_lock();
                            }).get();
    frames_seen.push_back(frames);
    for (int c = 0; c < NOutChannels(); ++c) {
      for (int i = 0; i < frames; ++i) outputs[c][i] = c < NInChannels() ? gain * inputs[c][i] : 0.0;
    }
  }

  std::vector<double> Values() const {
    std::vector<double> v;
    for (int i = 0; i < NParams(); ++i) v.push_back(GetParam(i)->Value());
    return v;
  }

  RecordingEditor* AttachRecordingEditor() {
    auto* editor = new RecordingEditor;
    AttachEditor(editor);
    return editor;
  }

  std::recursive_mutex& Lock() { return state_lock; }

  double gain = 0.1;
  bool fail_block = false;
  bool flush_to_zero_seen = false;
  // With probe_state, each block asks another thread whether it can take state_lock.
  bool probe_state = false;
  bool state_free_in_block = false;
  std::vector<int> changed;
  std::vector<int> frames_seen;
};

// Every parameter's default, from the effect's definition.
inline std::vector<double> Defaults() {
  std::vector<double> v;
  const TestPlug plug;
  for (int i = 0; i < plug.NParams(); ++i) v.push_back(plug.GetParam(i)->Default());
  return v;
}

// The values a factory preset holds.
inline std::vector<double> PresetValues(int slot) {
  TestPlug plug;
  plug.RecallPreset(slot);
  return plug.Values();
}

// Bytes of the VST2 bank of the factory presets: header, then every slot.
inline int FactoryBankBytes() {
  const TestPlug plug;
  int bytes = 8;
  for (int slot = 0; slot < plug.NPresets(); ++slot) bytes += SlotBytes(plug.PresetName(slot));
  return bytes;
}

inline std::vector<uint8_t> Bytes(const IPlugChunk& c) { return std::vector<uint8_t>(c.Data(), c.Data() + c.Size()); }

// Copies the double's bytes as they lie in memory, so the byte order is that of the machine
// running the test. Twelve calls append 96 bytes.
inline void AppendDouble(std::vector<uint8_t>& bytes, double v) {
  uint8_t b[8];
  std::memcpy(b, &v, 8);
  bytes.insert(bytes.end(), b, b + 8);
}

inline void AppendInt32(std::vector<uint8_t>& bytes, int32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  bytes.insert(bytes.end(), b, b + 4);
}

inline IPlugChunk ChunkOf(const std::vector<uint8_t>& bytes) {
  IPlugChunk c;
  c.Assign(bytes.data(), static_cast<int>(bytes.size()));
  return c;
}

}  // namespace host_test
