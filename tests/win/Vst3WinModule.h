#pragma once
// The VST3 module under the Windows host: the loaded DLL and one effect of
// it, shared by the host's checks (Vst3WinHost.cpp) and its editor modes
// (Vst3WinEditor.cpp).

#include <string>

#include "tests/vst3/TestHost.h"
#include "tests/win/WinCheck.h"

namespace vst3win {

using namespace testhost;
using wincheck::Library;

using InitDllProc = bool (*)();
using ExitDllProc = bool (*)();

// The loaded DLL: LoadLibrary, InitDll, the factory; undone in reverse.
class WinModule {
 public:
  explicit WinModule(const std::string& path) : library_(path) {
    init_ = library_.Symbol<InitDllProc>("InitDll");
    exit_ = library_.Symbol<ExitDllProc>("ExitDll");
    auto get_factory = library_.Symbol<GetFactoryProc>("GetPluginFactory");
    if (init_ == nullptr || exit_ == nullptr || get_factory == nullptr || !init_()) return;
    factory_ = get_factory();
  }
  ~WinModule() {
    if (factory_ != nullptr) factory_->release();
    if (exit_ != nullptr) exit_();
  }
  IPluginFactory* factory() const { return factory_; }
  const Library& library() const { return library_; }

 private:
  Library library_;
  InitDllProc init_ = nullptr;
  ExitDllProc exit_ = nullptr;
  IPluginFactory* factory_ = nullptr;
};

// testhost::CreateEffect over our module: the component asked for, the
// rest queried.
inline Effect CreateEffect(const WinModule& module, HostApplication* host) {
  Effect effect;
  PClassInfo info{};
  if (module.factory() == nullptr || module.factory()->getClassInfo(0, &info) != kResultOk) return effect;
  void* obj = nullptr;
  if (module.factory()->createInstance(info.cid, IComponent::iid.data, &obj) != kResultOk) return effect;
  effect.component = Ptr<IComponent>(static_cast<IComponent*>(obj));
  effect.component->initialize(host);
  effect.processor = Ptr<IAudioProcessor>::Query(effect.component.get());
  effect.controller = Ptr<IEditController>::Query(effect.component.get());
  effect.units = Ptr<IUnitInfo>::Query(effect.component.get());
  return effect;
}

inline bool Complete(const Effect& e) { return e.component && e.processor && e.controller && e.units; }

struct Fixture {
  explicit Fixture(const std::string& path) : module(path), effect(CreateEffect(module, &host)) {}
  ~Fixture() {
    if (effect.component) {
      effect.component->setActive(0);
      effect.component->terminate();
    }
  }
  WinModule module;
  HostApplication host;
  Effect effect;
};

// The editor modes: the view driven by synthetic input (editor), after the
// demo's drums (trace) and at the host's content scale (scaled).
int Editor(const std::string& path, const std::string& out_dir);
int Trace(const std::string& path, const std::string& out, double slope, double threshold);
int Scaled(const std::string& path, const std::string& out_dir);

}  // namespace vst3win
