// The UI module's entry point: the editor as an X11 UI embedded in the
// host's window, driven by the host's idle calls, at the host's scale
// factor, with the gain trace read from the plug-in instance when the host
// gives access to it.

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <memory>
#include <optional>

#include "effect/RuvoTransientShaperDefinition.h"
#include "effect/RuvoTransientShaperEditor.h"
#include "formats/lv2/LV2Features.h"
#include "formats/lv2/LV2Uris.h"
#include "formats/lv2/ui/IPlugLV2UI.h"
#include "formats/lv2/ui/InstanceAccess.h"
#include "kit/GuardedCall.h"
#include "platform/x11/IGraphicsLinux.h"

namespace {

struct UiInstance {
  std::unique_ptr<IPlugLV2UI> plug;
  IGraphicsLinux* editor = nullptr;
  // The plug-in instance whose trace this UI reads, while it does.
  IPlugBase* dsp = nullptr;
  std::shared_ptr<GainTraceBuffer> trace;
  const LV2UI_Resize* resize = nullptr;
  LV2_URID scale_factor = 0;  // 0 without the host's URID map
  LV2_URID float_type = 0;

  ~UiInstance() {
    if (!trace) return;
    dsp->OnGUIClose();
    trace->ReleaseReader();
  }
};

// The host's ui:scaleFactor among options (a float), if it is there.
std::optional<float> ScaleFactor(const UiInstance& ui, const LV2_Options_Option* options) {
  for (int i = 0; ui.scale_factor && options && options[i].key; ++i) {
    const LV2_Options_Option& o = options[i];
    if (o.key == ui.scale_factor && o.type == ui.float_type && o.size == sizeof(float) && o.value)
      return *static_cast<const float*>(o.value);
  }
  return std::nullopt;
}

void TellHostTheSize(const UiInstance& ui) {
  if (ui.resize && ui.resize->ui_resize)
    ui.resize->ui_resize(ui.resize->handle, ui.editor->Width(), ui.editor->Height());
}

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
    ui->resize = static_cast<const LV2UI_Resize*>(FindLV2Feature(features, LV2_UI__resize));
    if (const auto* map = static_cast<const LV2_URID_Map*>(FindLV2Feature(features, LV2_URID__map))) {
      ui->scale_factor = map->map(map->handle, LV2_UI__scaleFactor);
      ui->float_type = map->map(map->handle, LV2_ATOM__Float);
    }
    // The trace: the instance's own ring, when the host lets the UI reach it
    // and no other UI reads it already.
    if (void* instance = FindLV2Feature(features, LV2_INSTANCE_ACCESS_URI)) {
      IPlugBase* dsp = PlugOfInstance(instance);
      std::shared_ptr<GainTraceBuffer> trace = dsp->EditorGainTrace();
      if (trace && trace->ClaimReader()) {
        ui->dsp = dsp;
        ui->trace = std::move(trace);
      }
    }
    // The parameters and the editor only: the UI never builds the filter graph.
    ui->plug = std::make_unique<IPlugLV2UI>(info, MakePlugIdentity());
    DefineShaperParameters(*ui->plug);
    AttachShaperEditor(*ui->plug, ui->trace);
    ui->editor = dynamic_cast<IGraphicsLinux*>(ui->plug->GetGUI());
    if (!ui->editor) return nullptr;
    const auto* options = static_cast<const LV2_Options_Option*>(FindLV2Feature(features, LV2_OPTIONS__options));
    if (const std::optional<float> scale = ScaleFactor(*ui, options)) ui->editor->SetScale(*scale);
    if (!ui->editor->OpenWindow(parent)) return nullptr;
    TellHostTheSize(*ui);
    if (ui->trace) ui->dsp->OnGUIOpen();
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

// The host changing options while the UI is open: a new scale factor
// resizes the editor.
uint32_t SetOptions(LV2_Handle handle, const LV2_Options_Option* options) {
  return GuardedCall<uint32_t>(LV2_OPTIONS_ERR_UNKNOWN, [&]() -> uint32_t {
    auto* ui = static_cast<UiInstance*>(handle);
    const std::optional<float> scale = ScaleFactor(*ui, options);
    if (!scale) return LV2_OPTIONS_ERR_BAD_KEY;
    if (!ui->editor->SetScale(*scale)) return LV2_OPTIONS_ERR_BAD_VALUE;
    TellHostTheSize(*ui);
    return LV2_OPTIONS_SUCCESS;
  });
}

// The UI offers no options to read.
uint32_t GetOptions(LV2_Handle, LV2_Options_Option*) { return LV2_OPTIONS_ERR_BAD_KEY; }

const LV2UI_Idle_Interface kIdleInterface = {Idle};
const LV2_Options_Interface kOptionsInterface = {GetOptions, SetOptions};

const void* ExtensionData(const char* uri) {
  if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdleInterface;
  if (uri && std::strcmp(uri, LV2_OPTIONS__interface) == 0) return &kOptionsInterface;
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
