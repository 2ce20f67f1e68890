#pragma once
// The effect with its editor, drawn offscreen, and a record of what the
// editor told the host.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effect/IKnobMultiControlText.h"
#include "effect/RuvoTransientShaper.h"
#include "effect/RuvoTransientShaperEditor.h"
#include "gui/IGraphicsCairo.h"

struct HostCall {
  enum Kind { kBegin, kEdit, kEnd, kMenu } kind;
  int index;
  double value;
};

// The real effect; only the host callbacks are recorded.
class RecordingShaper : public RuvoTransientShaper {
 public:
  RecordingShaper() : RuvoTransientShaper(PlugInstanceInfo{}) {}
  void BeginHostEdit(int index) override { calls.push_back({HostCall::kBegin, index, 0.0}); }
  void NotifyHostOfEdit(int index, double n) override { calls.push_back({HostCall::kEdit, index, n}); }
  void EndHostEdit(int index) override { calls.push_back({HostCall::kEnd, index, 0.0}); }
  bool PopupHostContextMenuForParam(int index, int x, int y) override {
    calls.push_back({HostCall::kMenu, index, x * 10000.0 + y});
    return host_has_menu;
  }
  int Edits() const {
    int n = 0;
    for (const HostCall& c : calls) n += c.kind == HostCall::kEdit;
    return n;
  }

  std::vector<HostCall> calls;
  bool host_has_menu = false;
};

// Knob columns in parameter order.
inline int ColumnLeft(int param) { return 27 + 103 * param; }
inline bool IsTextKnob(int param) { return param <= kSlope || param == kMakeupGain; }
inline bool IsBipolar(int param) { return param == kColor || param == kDryWet; }

class EditorTest : public testing::Test {
 protected:
  void SetUp() override {
    plug = std::make_unique<RecordingShaper>();
    // The effect builds its editor itself once it is wired in; until then
    // the test hands it over the same way.
    if (!plug->GetGUI()) plug->AttachEditor(MakeShaperEditor(plug.get()));
    gui = dynamic_cast<IGraphicsCairo*>(plug->GetGUI());
    ASSERT_NE(gui, nullptr);
    gui->DrawDirty();
    plug->calls.clear();
  }

  IControl* Knob(int param) const { return gui->GetControl(param + 1); }
  double Normalized(int param) const { return plug->GetParam(param)->NormalizedValue(); }
  uint32_t Pixel(int x, int y) const { return gui->Pixels()[y * gui->Stride() / 4 + x]; }

  // A press, moves and a release, as the platform delivers them.
  void Drag(int x, int y, int dx, int dy, IMouseMod mod = {}) {
    mod.L = true;
    gui->OnMouseDown(x, y, mod);
    gui->OnMouseDrag(x + dx, y + dy, mod);
    gui->OnMouseUp(x + dx, y + dy, mod);
  }
  void Click(int x, int y, IMouseMod mod = {}) {
    if (!mod.R) mod.L = true;
    gui->OnMouseDown(x, y, mod);
    gui->OnMouseUp(x, y, mod);
  }
  void Type(const std::string& keys) {
    for (char c : keys) gui->OnValueEntryKey(static_cast<unsigned char>(c));
  }

  std::unique_ptr<RecordingShaper> plug;
  IGraphicsCairo* gui = nullptr;
};
