#pragma once
// The plug-in base on the UI side of an LV2 plug-in. It holds the
// parameters the editor shows and talks to the plug-in only through the
// port protocol: an edit becomes a write to the parameter's control port, a
// port event from the host moves the knobs. It never processes audio.

#include <lv2/ui/ui.h>

#include "kit/IPlugBase.h"

// What the UI's instantiate hands to the new object.
struct PlugInstanceInfo {
  LV2UI_Write_Function write = nullptr;
  LV2UI_Controller controller = nullptr;
  const LV2UI_Touch* touch = nullptr;  // null when the host offers none
};

inline constexpr int32_t kInterfaceLV2UI = 4;

class IPlugLV2UI : public IPlugBase {
 public:
  IPlugLV2UI(const PlugInstanceInfo& info, const PlugIdentity& identity);

  // Writes the new plain value, as a float, to the parameter's port; the
  // plug-in applies it at its next run.
  void SetParameterFromEditor(int index, double normalized) override;
  // Gestures through the host's touch interface, when it has one.
  void BeginHostEdit(int index) override;
  void EndHostEdit(int index) override;

  // The host reports a control port's value.
  void PortEvent(uint32_t port, float value);

 private:
  void Touch(int index, bool grabbed);

  LV2UI_Write_Function write_;
  LV2UI_Controller controller_;
  const LV2UI_Touch* touch_;
};
