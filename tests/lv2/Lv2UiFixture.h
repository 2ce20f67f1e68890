/*
 * Plays an LV2 host around the plug-in's UI module, so tests can compare the embedded window with
 * an offscreen drawing and see what the UI sends back. SetUp loads the module and activates a
 * plug-in instance; a test then calls Open, SendAllPorts and Idle before it reads pixels with
 * Shown. UI callbacks arrive through static functions whose handle is the fixture itself: they
 * record each call, and float port writes also go on to the instance. Host values travel the other
 * way, through PortEvent.
 */
#pragma once
// The UI module loaded as hosts load it, with the host's side of the port
// protocol, touch, resize, options and instance access, on the test's X
// server.

#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "tests/editor/EditorFixture.h"
#include "tests/editor/HostWindowFixture.h"
#include "tests/lv2/LilvHost.h"

namespace lv2test {

inline constexpr int kWidth = 1261;
inline constexpr int kHeight = 155;

// The editor drawn offscreen in this process with the given plain values:
// what the VST modules' editors show at them.
inline std::vector<uint32_t> OffscreenAt(const std::vector<std::pair<int, double>>& values, double scale = 1.0) {
  // A fresh editor for each call, so parameters not listed in values are drawn at their defaults.
  RecordingShaper plug;
  for (const auto& [index, value] : values) {
    plug.GetParam(index)->SetPlainValue(value);
    plug.GetGUI()->ShowParameterValue(index, value, false);
  }
  auto* gui = dynamic_cast<IGraphicsCairo*>(plug.GetGUI());
  gui->SetScale(scale);
  // The shown values are pending until applied, and the pixels are read only after the draw; the
  // scale is set first so that the drawing has its size.
  gui->ApplyPendingValues();
  gui->DrawDirty();
  return OpaquePixels(gui->Pixels(), gui->Stride(), gui->Width(), gui->Height());
}

// The UI's binary, found the way hosts find it: through the plug-in's UIs.
inline std::string UiBinaryPath(LilvHost& host) {
  LilvUIs* uis = lilv_plugin_get_uis(host.Plugin());
  std::string path;
  LILV_FOREACH(uis, i, uis) {
    const LilvUI* ui = lilv_uis_get(uis, i);
    char* file = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
    // Copied before lilv_free releases the parsed string. With several UIs the last one's path
    // would win; with none the path stays empty.
    path = file;
    lilv_free(file);
  }
  lilv_uis_free(uis);
  return path;
}

struct Write {
  uint32_t port;
  float value;
};
struct TouchCall {
  uint32_t port;
  bool grabbed;
};

class Lv2Ui : public HostSide {
 protected:
  void SetUp() override {
    HostSide::SetUp();
    library = dlopen(UiBinaryPath(host).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
    ASSERT_NE(entry, nullptr);
    descriptor = entry(0);
    ASSERT_NE(descriptor, nullptr);
    // A null second descriptor shows that the module offers exactly one UI.
    EXPECT_EQ(entry(1), nullptr);
    ASSERT_TRUE(plugin.Valid());
    plugin.Activate();
  }
  void TearDown() override {
    // The UI's cleanup code lives in the library and its window in the host's, so it closes before
    // either goes away. GoogleTest runs TearDown even after a fatal failure in SetUp, hence the
    // null check on library.
    Close();
    if (library) dlclose(library);
    HostSide::TearDown();
  }

  // The host's side of the port protocol: writes reach the plug-in's ports.
  static void WritePort(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format,
                        const void* buffer) {
    auto* self = static_cast<Lv2Ui*>(controller);
    // Format 0 is LV2's plain float protocol; anything else is neither recorded nor passed on.
    if (format != 0 || size != sizeof(float)) return;
    float v;
    std::memcpy(&v, buffer, sizeof v);
    self->writes.push_back({port, v});
    self->plugin.ControlAt(port) = v;
  }
  static void TouchPort(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed) {
    static_cast<Lv2Ui*>(handle)->touches.push_back({port, grabbed});
  }
  static int Resize(LV2UI_Feature_Handle handle, int width, int height) {
    // Only records the requested size and reports success; the host window is not resized here.
    static_cast<Lv2Ui*>(handle)->size = {width, height};
    return 0;
  }

  // What the host offers beyond parent, idle, touch and resize.
  struct Offer {
    bool parent = true;
    float scale_factor = 0;  // ui:scaleFactor among the options when > 0
    bool instance_access = false;
  };

  LV2UI_Handle Open(bool with_parent = true) { return Open(Offer{with_parent}); }
  LV2UI_Handle Open(const Offer& offer) {
    parent_feature = {LV2_UI__parent, ParentHandle()};
    idle_feature = {LV2_UI__idleInterface, nullptr};
    touch = {this, TouchPort};
    touch_feature = {LV2_UI__touch, &touch};
    resize = {this, Resize};
    resize_feature = {LV2_UI__resize, &resize};
    // Without a parent the first slot repeats the idle feature, so the list holds no parent at
    // all.
    std::vector<const LV2_Feature*> features = {offer.parent ? &parent_feature : &idle_feature, &idle_feature,
                                                &touch_feature, &resize_feature};
    map_feature = {LV2_URID__map, host.Urids().MapFeature()};
    features.push_back(&map_feature);
    if (offer.scale_factor > 0) {
      scale_factor = offer.scale_factor;
      // The zeroed second entry ends the option array. Options and feature structs are members
      // because the UI receives pointers to them, and touch and resize are called long after Open
      // returns.
      options = {ScaleOption(&scale_factor), LV2_Options_Option{}};
      options_feature = {LV2_OPTIONS__options, options.data()};
      features.push_back(&options_feature);
    }
    instance_feature = {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(plugin.Raw())};
    if (offer.instance_access) features.push_back(&instance_feature);
    features.push_back(nullptr);
    widget = nullptr;
    ui = descriptor->instantiate(descriptor, kPluginUri, RUVO_LV2_BUNDLE_PATH "/", WritePort, this, &widget,
                                 features.data());
    if (ui) idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    return ui;
  }
  LV2_Options_Option ScaleOption(const float* value) {
    return LV2_Options_Option{LV2_OPTIONS_INSTANCE,
                              0,
                              host.Urids().Map(LV2_UI__scaleFactor),
                              sizeof(float),
                              host.Urids().Map(LV2_ATOM__Float),
                              value};
  }
  // The host changing the scale factor while the UI is open.
  uint32_t SetScaleFactor(float value) {
    const auto* interface =
        static_cast<const LV2_Options_Interface*>(descriptor->extension_data(LV2_OPTIONS__interface));
    if (!interface) return LV2_OPTIONS_ERR_UNKNOWN;
    // Stored before the call because the option carries a pointer to this member, not the value.
    scale_factor = value;
    const LV2_Options_Option changed[] = {ScaleOption(&scale_factor), LV2_Options_Option{}};
    return interface->set(ui, changed);
  }
  void Close() {
    if (ui) descriptor->cleanup(ui);
    // Clearing the handle makes a second Close harmless, as when a test closes the UI itself and
    // TearDown follows.
    ui = nullptr;
  }
  // What a host does after instantiating: every control port's value.
  void SendAllPorts() {
    for (uint32_t p = 0; p < 12; ++p) PortEvent(p, plugin.ControlAt(p));
  }
  void PortEvent(uint32_t port, float value) { descriptor->port_event(ui, port, sizeof value, 0, &value); }
  // Needs a successful Open first, which fetches the idle interface.
  int Idle() { return idle->idle(ui); }
  std::vector<uint32_t> Shown(double scale = 1.0) {
    // Halves round away from zero: at scale 1.5, 1891.5 by 232.5 becomes 1892 by 233, the size the
    // UI requests.
    return Screenshot(display, EditorWindow(), static_cast<int>(std::lround(kWidth * scale)),
                      static_cast<int>(std::lround(kHeight * scale)));
  }

  LilvHost host;
  // Declared after host, so it is built from a finished host and destroyed before it.
  Instance plugin{host, 44100};
  void* library = nullptr;
  const LV2UI_Descriptor* descriptor = nullptr;
  LV2UI_Handle ui = nullptr;
  LV2UI_Widget widget = nullptr;
  const LV2UI_Idle_Interface* idle = nullptr;
  LV2_Feature parent_feature{}, idle_feature{}, touch_feature{}, resize_feature{};
  LV2_Feature map_feature{}, options_feature{}, instance_feature{};
  std::vector<LV2_Options_Option> options;
  float scale_factor = 0;
  LV2UI_Touch touch{};
  LV2UI_Resize resize{};
  std::vector<Write> writes;
  std::vector<TouchCall> touches;
  std::pair<int, int> size{0, 0};
};

}  // namespace lv2test
