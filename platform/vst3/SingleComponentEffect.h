#pragma once
// One object that is component, audio processor and edit controller at
// once. Holds what every such effect shares: the reference count, the host
// context, the component handler, the buses and the parameter descriptions.
// The audio and controller answers specific to an effect are left to the
// derived class.

#include "platform/vst3/BusList.h"
#include "platform/vst3/Controller.h"
#include "platform/vst3/ParameterContainer.h"
#include "platform/vst3/RefCount.h"

namespace vst3 {

namespace detail {
// IComponent and IEditController declare setState and getState with the same
// signature; these facets give each interface its own answer.
class ComponentFacet : public IComponent {
 public:
  tresult setState(IBStream* state) final { return SetProcessorState(state); }
  tresult getState(IBStream* state) final { return GetProcessorState(state); }

 protected:
  virtual tresult SetProcessorState(IBStream* state) = 0;
  virtual tresult GetProcessorState(IBStream* state) = 0;
};

class ControllerFacet : public IEditController {
 public:
  tresult setState(IBStream* state) final { return SetControllerState(state); }
  tresult getState(IBStream* state) final { return GetControllerState(state); }

 protected:
  virtual tresult SetControllerState(IBStream* state) = 0;
  virtual tresult GetControllerState(IBStream* state) = 0;
};
}  // namespace detail

class SingleComponentEffect : public detail::ComponentFacet,
                              public IAudioProcessor,
                              public detail::ControllerFacet,
                              public IEditController2 {
 public:
  SingleComponentEffect(const SingleComponentEffect&) = delete;
  SingleComponentEffect& operator=(const SingleComponentEffect&) = delete;

  // FUnknown. The connection point is refused: there is nothing to connect.
  tresult queryInterface(const TUID iid, void** obj) override;
  uint32 addRef() override;
  uint32 release() override;

  // IPluginBase: a second initialize without terminate is refused.
  tresult initialize(FUnknown* context) override;
  tresult terminate() override;

  // IComponent
  tresult getControllerClassId(TUID class_id) override;
  tresult setIoMode(IoMode mode) override;
  int32 getBusCount(MediaType type, BusDirection dir) override;
  tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
  tresult getRoutingInfo(RoutingInfo& in_info, RoutingInfo& out_info) override;
  tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
  tresult setActive(TBool state) override;

  // IAudioProcessor
  tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
  tresult setProcessing(TBool state) override;
  uint32 getLatencySamples() override;
  uint32 getTailSamples() override;

  // IEditController
  tresult setComponentState(IBStream* state) override;
  int32 getParameterCount() override;
  tresult getParameterInfo(int32 param_index, ParameterInfo& info) override;
  tresult setComponentHandler(IComponentHandler* handler) override;
  IPlugView* createView(FIDString name) override;

  // IEditController2
  tresult setKnobMode(KnobMode mode) override;
  tresult openHelp(TBool only_check) override;
  tresult openAboutBox(TBool only_check) override;

 protected:
  SingleComponentEffect();
  // The component's own state is not used: kNotImplemented.
  tresult SetProcessorState(IBStream* state) override;
  tresult GetProcessorState(IBStream* state) override;

  virtual ~SingleComponentEffect();

  // None for a media type or direction that has no list.
  BusList* Buses(MediaType type, BusDirection dir);

  IComponentHandler* component_handler() const { return component_handler_; }
  FUnknown* host_context() const { return host_context_; }

  BusList audio_inputs_{kAudio, kInput};
  BusList audio_outputs_{kAudio, kOutput};
  BusList event_inputs_{kEvent, kInput};
  ParameterContainer parameters_;

 private:
  RefCount refs_;
  bool initialized_ = false;
  FUnknown* host_context_ = nullptr;
  IComponentHandler* component_handler_ = nullptr;
};

}  // namespace vst3
