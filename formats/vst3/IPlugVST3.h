#pragma once
// The plug-in base as a VST3 single-component effect: one object that is
// component, audio processor, edit controller and unit information.

#include <atomic>
#include <memory>
#include <vector>

#include "kit/IPlugBase.h"
#include "platform/vst3/SingleComponentEffect.h"

// Nothing to pass at creation: the host talks to the object afterwards.
struct PlugInstanceInfo {};

class IPlugVST3View;

// Host parameter identifiers of the two parameters the module adds.
inline constexpr vst3::ParamID kPresetParamId = static_cast<vst3::ParamID>(FourCC("prst"));
inline constexpr vst3::ParamID kBypassParamId = static_cast<vst3::ParamID>(FourCC("bpas"));

class IPlugVST3 : public IPlugBase, public vst3::SingleComponentEffect, public vst3::IUnitInfo {
 public:
  IPlugVST3(const PlugInstanceInfo& info, const PlugIdentity& identity);
  ~IPlugVST3() override;

  // FUnknown
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;

  // IPluginBase
  vst3::tresult initialize(vst3::FUnknown* context) override;

  // IComponent
  vst3::tresult setActive(vst3::TBool state) override;

  // IAudioProcessor
  vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 num_ins,
                                   vst3::SpeakerArrangement* outputs, vst3::int32 num_outs) override;
  vst3::tresult canProcessSampleSize(vst3::int32 symbolic_sample_size) override;
  vst3::uint32 getLatencySamples() override;
  vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override;
  vst3::tresult process(vst3::ProcessData& data) override;
  vst3::uint32 getTailSamples() override;

  // IEditController
  vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue value_normalized,
                                      vst3::String128 string) override;
  vst3::tresult getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                      vst3::ParamValue& value_normalized) override;
  vst3::ParamValue normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue value_normalized) override;
  vst3::ParamValue plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plain_value) override;
  vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
  vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
  vst3::IPlugView* createView(vst3::FIDString name) override;

  // IUnitInfo
  vst3::int32 getUnitCount() override;
  vst3::tresult getUnitInfo(vst3::int32 unit_index, vst3::UnitInfo& info) override;
  vst3::int32 getProgramListCount() override;
  vst3::tresult getProgramListInfo(vst3::int32 list_index, vst3::ProgramListInfo& info) override;
  vst3::tresult getProgramName(vst3::ProgramListID list_id, vst3::int32 program_index, vst3::String128 name) override;
  vst3::tresult getProgramInfo(vst3::ProgramListID list_id, vst3::int32 program_index, vst3::CString attribute_id,
                               vst3::String128 attribute_value) override;
  vst3::tresult hasProgramPitchNames(vst3::ProgramListID list_id, vst3::int32 program_index) override;
  vst3::tresult getProgramPitchName(vst3::ProgramListID list_id, vst3::int32 program_index, vst3::int16 midi_pitch,
                                    vst3::String128 name) override;
  vst3::UnitID getSelectedUnit() override;
  vst3::tresult selectUnit(vst3::UnitID unit_id) override;
  vst3::tresult getUnitByBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 bus_index, vst3::int32 channel,
                             vst3::UnitID& unit_id) override;
  vst3::tresult setUnitProgramData(vst3::int32 list_or_unit_id, vst3::int32 program_index,
                                   vst3::IBStream* data) override;

  // IPlugBase hooks answered through the host.
  void BeginHostEdit(int index) override;
  void NotifyHostOfEdit(int index, double normalized) override;
  void EndHostEdit(int index) override;
  bool PopupHostContextMenuForParam(int index, int x, int y) override;
  bool IsRenderingOffline() override;
  int GetSamplePos() override;
  double GetTempo() override;
  void GetTimeSig(int& numerator, int& denominator) override;
  void GetTime(ITimeInfo* info) override;
  void ResizeGraphics(int width, int height) override;
  void SetLatency(int samples) override;

  // The views call these as they come and go.
  void AddView(IPlugVST3View* view);
  void RemoveView(IPlugVST3View* view);

 protected:
  // Controller state: the effect's state stream.
  vst3::tresult SetControllerState(vst3::IBStream* state) override;
  vst3::tresult GetControllerState(vst3::IBStream* state) override;

 private:
  void RegisterBuses();
  void RegisterParameters();
  // The last point of every queue; a preset change waits for a block that
  // gets the state (hold.TakeState() false) and applies first there.
  void ApplyParameterChanges(vst3::IParameterChanges* changes, AudioBlock& hold);
  // Whether a queued point changes parameter index: not when it is, in
  // single precision, the value last applied while the parameter still
  // holds that value (a host echoing a loaded state as floats); the
  // parameter then keeps the exact value.
  bool ChangesAppliedValue(int index, double point);
  // Takes every parameter's value as applied (start-up, state load, preset
  // recall, set-up).
  void RecordAppliedValues();
  void ApplyEvents(vst3::IEventList* events);
  // The parameter a host identifier names; nullptr for the host-only ones.
  IPlugParameter* ParamForId(vst3::ParamID id);
  // The block in the sample type its buffers hold.
  template <class Sample>
  vst3::tresult ProcessAs(vst3::ProcessData& data);
  // What comes before the audio of a block of frames: transport, parameter
  // changes (each point timed at its sample) and events; hold as
  // RunHostBlock hands it on.
  void PrepareBlock(vst3::ProcessData& data, int frames, AudioBlock& hold);

  vst3::ProcessSetup setup_{vst3::kRealtime, vst3::kSample32, 0, 44100.0};
  vst3::ProcessContext context_{};
  // Samples processed since the stream started (set-up or activation): the
  // timed changes' grid counts from there.
  int64_t stream_position_ = 0;
  std::vector<IPlugVST3View*> views_;
  // The controller's Bypass value: hosts set it apart from the queues that
  // switch the audio path, and read back what they set.
  std::atomic<bool> controller_bypass_{false};
  // A preset a block's queue asked for while another thread held the state; -1: none.
  std::atomic<int> pending_preset_{-1};
  // The plain value the processor last applied, per parameter, kept apart
  // from the parameters, which setParamNormalized writes as well. Atomic:
  // a block may read it while a state load records.
  std::unique_ptr<std::atomic<double>[]> applied_;
};
