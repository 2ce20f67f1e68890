// The module's entry points: the only symbols it exports.

#include "formats/vst2/RuvoPlugAdapter.h"
#include "kit/HostRules.h"

#ifdef _WIN32
#include "resources/ModuleInstance.h"
#define RUVO_VST2_EXPORT __declspec(dllexport)
RUVO_DEFINE_DLLMAIN
#else
#define RUVO_VST2_EXPORT __attribute__((visibility("default")))
#endif

namespace {

vst2::AEffect* CreateEffect(vst2::audioMasterCallback host) {
  // One plug-in is constructed at a time, whatever threads the host uses.
  try {
    return CreateOneAtATime([host]() -> vst2::AEffect* {
      PlugInstanceInfo info;
      info.host_callback = host;
      RuvoPlugAdapter* plug = MakePlug(info);
      if (!plug) return nullptr;
      plug->FinishCreation();
      return plug->GetEffect();
    });
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

extern "C" {

RUVO_VST2_EXPORT vst2::AEffect* VSTPluginMain(vst2::audioMasterCallback host) { return CreateEffect(host); }

// Older hosts look for "main"; C++ reserves that name, so bind it by symbol.
RUVO_VST2_EXPORT vst2::AEffect* VSTMainAlias(vst2::audioMasterCallback host) __asm__("main");
vst2::AEffect* VSTMainAlias(vst2::audioMasterCallback host) { return CreateEffect(host); }
}
