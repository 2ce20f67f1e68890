/*
 * Builds a small plug-in on the offline base class so that tests can drive it and then read back
 * what reached it. One table of twelve rows feeds the parameter set-up, the default values and
 * both presets, so its row order is also the parameter index order. Calls leave their traces in
 * public members: parameter indices, block lengths and the flush-to-zero mode on the plug-in,
 * shown values and a draw count on the editor. The byte helpers at the end build and unpack state
 * chunks for comparison.
 */
#pragma once
// A plug-in with the effect's twelve parameters and two factory presets, a
// simple known ProcessBlock and a recording editor: enough to see what the
// base does without the real effect.

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "formats/offline/RuvoPlugAdapter.h"
#include "gui/IGraphics.h"
#include "kit/Denormals.h"

namespace host_test {

inline PlugIdentity ShaperIdentity(const char* channels = "1-1", int presets = 2) {
  PlugIdentity id;
  id.effect_name = "RuvoTransientShaper";
  id.product_name = "";
  id.manufacturer_name = "Harlwick";
  id.version = 0x00010000;
  id.unique_code = FourCC("Rvts");
  id.manufacturer_code = FourCC("Hwck");
  id.parameter_count = 12;
  id.channel_config = channels;
  id.preset_count = presets;
  return id;
}

struct ParamDef {
  const char* name;
  const char* label;
  double def, min, max, step, shape;
};

inline constexpr ParamDef kShaperParams[12] = {
    {"Power", "ms", 10, 0, 100, 0.1, 2},
    {"Attack", "ms", 10, 1, 100, 0.1, 2},
    {"Attack Ratio", "%", 10, 0.1, 100, 0.1, 1},
    {"Release", "ms", 10, 1, 100, 0.1, 2},
    {"Release Ratio", "%", 100, 0.1, 100, 0.1, 1},
    {"Threshold", "dB", -30, -60, -20, 0.1, 1},
    {"Slope", "-", 2, 0.1, 10, 0.1, 2},
    {"Softness", "-", -2, -4, 0, 0.1, 2},
    {"Color", "-", 0, -0.5, 0.5, 0.01, 1},
    {"Quality", "-", 0.1, 0.01, 0.2, 0.01, 1},
    {"Makeup Gain", "dB", 0, 0, 40, 0.1, 1},
    {"Dry/Wet", "-", 1, 0, 1, 0.01, 1},
};

inline std::vector<double> Defaults() {
  std::vector<double> v;
  for (const ParamDef& p : kShaperParams) v.push_back(p.def);
  return v;
}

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
  // Presets are added after the parameters are set up, and their values follow the same table
  // order. The second preset is the default list with index 11, Dry/Wet, changed from 1 to 0.5. At
  // most two are added, whatever count the identity declares.
  explicit TestPlug(const char* channels = "1-1", int presets = 2)
      : IPlugOffline(PlugInstanceInfo{}, ShaperIdentity(channels, presets)) {
    for (int i = 0; i < 12; ++i) {
      const ParamDef& p = kShaperParams[i];
      GetParam(i)->InitDouble(p.name, p.def, p.min, p.max, p.step, p.label);
      if (p.shape != 1) GetParam(i)->SetShape(p.shape);
    }
    std::vector<double> parallel = Defaults();
    parallel[11] = 0.5;
    if (presets > 0) AddPreset("Serial Shaper", Defaults());
    if (presets > 1) AddPreset("Parallel Shaper", parallel);
  }

  // The base handler runs first and the index is appended after it, so repeated notifications and
  // their order are kept.
  void ParameterChanged(int index) override {
    IPlugBase::ParameterChanged(index);
    changed.push_back(index);
  }

  // out = gain * in on every channel that has an input; records the mode.
  void ProcessBlock(double** inputs, double** outputs, int frames) override {
    // Read inside the call, so it shows the mode in force while audio is processed, not the one
    // before or after.
    flush_to_zero_seen = DenormalsGuard::FlushToZeroActive();
    frames_seen.push_back(frames);
    for (int c = 0; c < NOutChannels(); ++c) {
      // An output channel beyond the inputs gets zeros, so no stale samples stay in the buffer.
      // With the default gain of 0.1, an input of 0.5 gives 0.05.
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
  bool flush_to_zero_seen = false;
  std::vector<int> changed;
  std::vector<int> frames_seen;
};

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
