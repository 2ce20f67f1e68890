/*
 * Carries parameter values between the editor and the host's control ports. An edit is stored in
 * the UI's own parameter and then written to the port; a port event updates that parameter and the
 * editor, and PortEvent itself writes nothing back. Both paths hold state_lock and drop NaN.
 */
#include "formats/lv2/ui/IPlugLV2UI.h"

#include <cmath>

#include "formats/lv2/LV2Ports.h"

using Lock = std::lock_guard<std::recursive_mutex>;

IPlugLV2UI::IPlugLV2UI(const PlugInstanceInfo& info, const PlugIdentity& identity)
    : IPlugBase(identity, kInterfaceLV2UI), write_(info.write), controller_(info.controller), touch_(info.touch) {}

void IPlugLV2UI::SetParameterFromEditor(int index, double normalized) {
  Lock lock(state_lock);
  IPlugParameter* p = GetParam(index);
  if (!p || std::isnan(normalized)) return;
  p->SetNormalizedValue(normalized);
  // Read back from the parameter, so the host gets the plain value actually stored.
  const float value = static_cast<float>(p->Value());
  if (write_) write_(controller_, lv2ports::Control(index), sizeof value, 0, &value);
}

void IPlugLV2UI::BeginHostEdit(int index) { Touch(index, true); }

void IPlugLV2UI::EndHostEdit(int index) { Touch(index, false); }

void IPlugLV2UI::Touch(int index, bool grabbed) {
  if (touch_ && touch_->touch && GetParam(index)) touch_->touch(touch_->handle, lv2ports::Control(index), grabbed);
}

void IPlugLV2UI::PortEvent(uint32_t port, float value) {
  Lock lock(state_lock);
  // The enabled, free-wheeling and audio ports lie past the parameters and are ignored.
  if (port >= static_cast<uint32_t>(NParams()) || std::isnan(value)) return;
  const int index = static_cast<int>(port);
  GetParam(index)->SetPlainValue(value);
  if (IGraphics* editor = GetGUI()) editor->ShowParameterValue(index, value, false);
}
