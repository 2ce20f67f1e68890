// The UI module's entry point: the editor as an X11 UI embedded in the
// host's window, driven by the host's idle calls.

#include <cstring>
#include <memory>

#include "effect/RuvoTransientShaperDefinition.h"
#include "effect/RuvoTransientShaperEditor.h"
#include "formats/lv2/LV2Features.h"
#include "formats/lv2/LV2Uris.h"
#include "formats/lv2/ui/IPlugLV2UI.h"
#include "kit/GuardedCall.h"
#include "platform/x11/IGraphicsLinux.h"

namespace {

struct UiInstance {
  std::unique_ptr<IPlugLV2UI> plug;
  IGraphicsLinux* editor = nullptr;
};

LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char* plugin_uri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
  return GuardedCall<LV2UI_Handle>(nullptr, [&]() -> LV2UI_Handle {
    void* parent = FindLV2Feature(features, LV2_UI__parent);
    if (!plugin_uri || plugin_uri != ProductLV2Names().plugin || !parent || !widget) return nullptr;
    PlugInstanceInfo info;
    info.write = write;
    info.controller = controller;
    info.touch = static_cast<const LV2UI_Touch*>(FindLV2Feature(features, LV2_UI__touch));
    auto ui = std::make_unique<UiInstance>();
    // The parameters and the editor only: the UI never builds the filter graph.
    ui->plug = std::make_unique<IPlugLV2UI>(info, MakePlugIdentity());
    DefineShaperParameters(*ui->plug);
    AttachShaperEditor(*ui->plug);
    ui->editor = dynamic_cast<IGraphicsLinux*>(ui->plug->GetGUI());
    if (!ui->editor || !ui->editor->OpenWindow(parent)) return nullptr;
    if (const auto* resize = static_cast<const LV2UI_Resize*>(FindLV2Feature(features, LV2_UI__resize)))
      if (resize->ui_resize) resize->ui_resize(resize->handle, ui->editor->Width(), ui->editor->Height());
    *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(ui->editor->WindowId()));
    return ui.release();
  });
}

void Cleanup(LV2UI_Handle handle) {
  auto* ui = static_cast<UiInstance*>(handle);
  GuardedCall([&] {
    if (ui->editor) ui->editor->CloseWindow();
  });
  delete ui;
}

void PortEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  // Control ports only: a float in the host's port format 0.
  if (format != 0 || size != sizeof(float) || !buffer) return;
  float value;
  std::memcpy(&value, buffer, sizeof value);
  static_cast<UiInstance*>(handle)->plug->PortEvent(port, value);
}

// Input, then the redraw of whatever changed; the editor keeps no thread.
int Idle(LV2UI_Handle handle) {
  return GuardedCall(1, [&] {
    IGraphicsLinux* editor = static_cast<UiInstance*>(handle)->editor;
    if (!editor->WindowIsOpen()) return 1;
    editor->Idle();
    return 0;
  });
}

const LV2UI_Idle_Interface kIdleInterface = {Idle};

const void* ExtensionData(const char* uri) {
  if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdleInterface;
  return nullptr;
}

// The URI is the product's (MakePlugIdentity), made at the first call.
const LV2UI_Descriptor* Descriptor() {
  static const LV2UI_Descriptor descriptor = {ProductLV2Names().ui.c_str(), Instantiate, Cleanup, PortEvent,
                                              ExtensionData};
  return &descriptor;
}

}  // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? GuardedCall<const LV2UI_Descriptor*>(nullptr, Descriptor) : nullptr;
}
