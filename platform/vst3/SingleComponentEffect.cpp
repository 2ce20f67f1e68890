/*
 * Implements the shared half of an effect that serves as processor and controller in one object.
 * Four interfaces lead to the same instance and the same reference count, so a release through any
 * of them can delete it. Between initialize and terminate it holds references on the host context
 * and, once set, the component handler. Bus and parameter queries are answered from the protected
 * lists, which this code only reads, toggles or clears; filling them is left to the derived class.
 */
#include "platform/vst3/SingleComponentEffect.h"

namespace vst3 {

SingleComponentEffect::SingleComponentEffect() = default;

SingleComponentEffect::~SingleComponentEffect() {
  // Covers an object destroyed without terminate, which would otherwise have nulled both pointers.
  if (component_handler_ != nullptr) component_handler_->release();
  if (host_context_ != nullptr) host_context_->release();
}

tresult SingleComponentEffect::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  // Each attempt casts to its own base, because the bases sit at different addresses inside the
  // object. The iid must therefore match the pointer stored.
  if (AnswerInterface<IComponent>(this, iid, obj) || AnswerInterface<IAudioProcessor>(this, iid, obj) ||
      AnswerInterface<IEditController>(this, iid, obj) || AnswerInterface<IEditController2>(this, iid, obj))
    return kResultOk;
  if (UidEquals(iid, IPluginBase::iid) || UidEquals(iid, FUnknown::iid)) {
    // FUnknown is reachable through all four bases and IPluginBase through two, so a direct cast
    // would be ambiguous. Going through IComponent settles it and gives the same address each
    // time, which callers rely on when they compare FUnknown pointers for identity.
    IComponent* component = this;
    component->addRef();
    *obj = component;
    return kResultOk;
  }
  return RefuseInterface(obj);
}

uint32 SingleComponentEffect::addRef() { return refs_.Add(); }

uint32 SingleComponentEffect::release() {
  const uint32 left = refs_.Drop();
  if (left == 0) delete this;
  return left;
}

tresult SingleComponentEffect::initialize(FUnknown* context) {
  // Refused before anything is stored, so the first context keeps its single reference. A derived
  // class should stop on this result, or it would add its buses a second time.
  if (initialized_) return kResultFalse;
  initialized_ = true;
  host_context_ = context;
  if (host_context_ != nullptr) host_context_->addRef();
  return kResultOk;
}

tresult SingleComponentEffect::terminate() {
  // BusList appends without looking for duplicates, so an effect that adds its buses in initialize
  // would announce them twice after a restart if they stayed here.
  audio_inputs_.Clear();
  audio_outputs_.Clear();
  event_inputs_.Clear();
  parameters_.Clear();
  if (component_handler_ != nullptr) component_handler_->release();
  // Nulling after the release keeps the destructor or a second terminate from releasing again.
  component_handler_ = nullptr;
  if (host_context_ != nullptr) host_context_->release();
  host_context_ = nullptr;
  initialized_ = false;
  return kResultOk;
}

tresult SingleComponentEffect::getControllerClassId(TUID) { return kNotImplemented; }
tresult SingleComponentEffect::setIoMode(IoMode) { return kNotImplemented; }

// The one place that maps a type and direction to a list. Event output has none, so kEvent with
// kOutput gives null, as do values outside the enums; callers have to test for it.
BusList* SingleComponentEffect::Buses(MediaType type, BusDirection dir) {
  if (type == kAudio && dir == kInput) return &audio_inputs_;
  if (type == kAudio && dir == kOutput) return &audio_outputs_;
  if (type == kEvent && dir == kInput) return &event_inputs_;
  return nullptr;
}

int32 SingleComponentEffect::getBusCount(MediaType type, BusDirection dir) {
  BusList* list = Buses(type, dir);
  // An unknown pair counts as zero buses, while getBusInfo and activateBus answer it with
  // kInvalidArgument.
  return list == nullptr ? 0 : list->Count();
}

tresult SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
  BusList* list = Buses(type, dir);
  if (list == nullptr || !list->Describe(index, bus)) return kInvalidArgument;
  return kResultTrue;
}

tresult SingleComponentEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
  BusList* list = Buses(type, dir);
  Bus* bus = list == nullptr ? nullptr : list->At(index);
  if (bus == nullptr) return kInvalidArgument;
  // Changes only the running state; the flags that getBusInfo reports keep the announced default.
  bus->active = state != 0;
  return kResultTrue;
}

tresult SingleComponentEffect::setActive(TBool) { return kResultOk; }

tresult SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
  // The media type is fixed to audio, since event buses carry no arrangement.
  BusList* list = Buses(kAudio, dir);
  const Bus* bus = list == nullptr ? nullptr : list->At(index);
  if (bus == nullptr) return kInvalidArgument;
  arr = bus->arrangement;
  return kResultTrue;
}

tresult SingleComponentEffect::setProcessing(TBool) { return kNotImplemented; }
// Zero holds for an effect that adds no delay and falls silent with its input; others must
// override these two.
uint32 SingleComponentEffect::getLatencySamples() { return 0; }
uint32 SingleComponentEffect::getTailSamples() { return 0; }

tresult SingleComponentEffect::SetProcessorState(IBStream*) { return kNotImplemented; }
tresult SingleComponentEffect::GetProcessorState(IBStream*) { return kNotImplemented; }

tresult SingleComponentEffect::setComponentState(IBStream*) { return kNotImplemented; }

int32 SingleComponentEffect::getParameterCount() { return parameters_.Count(); }

tresult SingleComponentEffect::getParameterInfo(int32 param_index, ParameterInfo& info) {
  const ParameterInfo* found = parameters_.ByIndex(param_index);
  // An index out of range leaves info untouched, so the caller must look at the result first.
  if (found == nullptr) return kResultFalse;
  info = *found;
  return kResultTrue;
}

tresult SingleComponentEffect::setComponentHandler(IComponentHandler* handler) {
  // Setting the same handler again must not change its count.
  if (handler == component_handler_) return kResultTrue;
  // The new handler is retained before the old one is released, in case the old one held the last
  // reference to it. Null simply drops the current handler.
  if (handler != nullptr) handler->addRef();
  if (component_handler_ != nullptr) component_handler_->release();
  component_handler_ = handler;
  return kResultTrue;
}

// Null tells the host there is no editor; an effect with one overrides this.
IPlugView* SingleComponentEffect::createView(FIDString) { return nullptr; }

tresult SingleComponentEffect::setKnobMode(KnobMode) { return kResultOk; }
tresult SingleComponentEffect::openHelp(TBool) { return kResultFalse; }
tresult SingleComponentEffect::openAboutBox(TBool) { return kResultFalse; }

}  // namespace vst3
