// The module's entry point: the plug-in descriptor and the state interface.
// No exception leaves a host call.

#include <cstring>
#include <memory>

#include "formats/lv2/LV2Uris.h"
#include "formats/lv2/RuvoPlugAdapter.h"
#include "kit/GuardedCall.h"
#include "kit/HostRules.h"

namespace {

IPlugLV2* Plug(LV2_Handle handle) { return static_cast<IPlugLV2*>(handle); }

LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
  // Instance creation is serialised module-wide, as in the other modules.
  return GuardedCall<LV2_Handle>(nullptr, [&] {
    // The lambda's plain return type lets both a null return and the released pointer convert to
    // LV2_Handle.
    return CreateOneAtATime([&]() -> LV2_Handle {
      PlugInstanceInfo info;
      info.sample_rate = rate;
      info.features = features;
      std::unique_ptr<IPlugLV2> plug(MakePlug(info));
      // A rate the constructor refused leaves Usable() false; the unique_ptr then frees the object
      // and the host sees a failed instantiation.
      if (!plug || !plug->Usable()) return nullptr;
      plug->FinishCreation();
      // Ownership passes to the host here, until Cleanup deletes the instance. An exception from
      // FinishCreation, one line earlier, still destroys it.
      return plug.release();
    });
  });
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data) { Plug(handle)->ConnectPort(port, data); }

void Activate(LV2_Handle handle) {
  GuardedCall([&] { Plug(handle)->Activate(); });
}

void Run(LV2_Handle handle, uint32_t frames) { Plug(handle)->Run(frames); }

void Deactivate(LV2_Handle handle) { Plug(handle)->Deactivate(); }

void Cleanup(LV2_Handle handle) {
  GuardedCall([&] { delete Plug(handle); });
}

LV2_State_Status Save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      const LV2_Feature* const*) {
  // An exception inside Save turns into LV2_STATE_ERR_UNKNOWN.
  return GuardedCall(LV2_STATE_ERR_UNKNOWN, [&] { return Plug(handle)->Save(store, state); });
}

LV2_State_Status Restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                         const LV2_Feature* const*) {
  return GuardedCall(LV2_STATE_ERR_UNKNOWN, [&] { return Plug(handle)->Restore(retrieve, state); });
}

const LV2_State_Interface kStateInterface = {Save, Restore};

const void* ExtensionData(const char* uri) {
  // A null answer tells the host that the extension is not supported.
  if (uri && std::strcmp(uri, LV2_STATE__interface) == 0) return &kStateInterface;
  return nullptr;
}

// The URI is the product's (MakePlugIdentity), made at the first call.
const LV2_Descriptor* Descriptor() {
  // The URI pointer refers into the static names of ProductLV2Names, so it stays valid for as long
  // as the descriptor. If making them throws, the static stays unset and the next call tries
  // again.
  static const LV2_Descriptor descriptor = {
      ProductLV2Names().plugin.c_str(), Instantiate, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData};
  return &descriptor;
}

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  // Hosts count up from index 0 until they get null, so this module offers exactly one plug-in.
  return index == 0 ? GuardedCall<const LV2_Descriptor*>(nullptr, Descriptor) : nullptr;
}
