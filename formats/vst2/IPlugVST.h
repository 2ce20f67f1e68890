#pragma once
// The plug-in base as a VST 2.4 effect: the effect record the host drives,
// its dispatcher, parameter and processing functions, and the host callbacks.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "kit/IPlugBase.h"
#include "platform/vst2/Vst2Interface.h"

struct PlugInstanceInfo;

class IPlugVST : public IPlugBase {
 public:
  IPlugVST(const PlugInstanceInfo& info, const PlugIdentity& identity);
  ~IPlugVST() override;

  // The record handed to the host; its object field points back here.
  vst2::AEffect* GetEffect() { return &effect_; }
  // The plug-in behind a record, or nullptr for a null or foreign record.
  static IPlugVST* FromEffect(vst2::AEffect* effect);

  // Completes creation for the entry point: fills empty preset slots and
  // announces at least one program.
  void FinishCreation();

  // Host callbacks.
  void BeginHostEdit(int index) override;
  void NotifyHostOfEdit(int index, double normalized) override;
  void EndHostEdit(int index) override;
  void InformHostOfProgramChange() override;
  bool IsRenderingOffline() override;
  int GetSamplePos() override;
  double GetTempo() override;
  void GetTimeSig(int& numerator, int& denominator) override;
  void GetTime(ITimeInfo* info) override;
  bool SendMidiMsg(const IMidiMsg& msg) override;

  // Host identification and channel limits, once per plug-in (on effOpen).
  void HostSpecificInit() override;
  // Also sets the has-editor flag and the edit rectangle.
  void AttachEditor(IGraphics* editor) override;

  // Answers of effCanDo.
  intptr_t VSTCanDo(const char* text) const;

  // Limits the module enforces on host input.
  static constexpr intptr_t kMaxChunkSize = 1 << 20;
  static constexpr int kHostProductCapacity = 256;

 private:
  static intptr_t VSTDispatcher(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float opt);
  static void VSTProcess(vst2::AEffect* effect, float** inputs, float** outputs, int32_t frames);
  static void VSTProcessReplacing(vst2::AEffect* effect, float** inputs, float** outputs, int32_t frames);
  static void VSTProcessDoubleReplacing(vst2::AEffect* effect, double** inputs, double** outputs, int32_t frames);
  static float VSTGetParameter(vst2::AEffect* effect, int32_t index);
  static void VSTSetParameter(vst2::AEffect* effect, int32_t index, float value);

  // One dispatcher call's arguments.
  struct DispatchCall {
    int32_t opcode;
    int32_t index;
    intptr_t value;
    void* ptr;
    float opt;
  };
  intptr_t Dispatch(const DispatchCall& call);
  // Each concern answers its opcodes and nothing for the rest.
  std::optional<intptr_t> DispatchSetup(const DispatchCall& call);
  std::optional<intptr_t> DispatchPrograms(const DispatchCall& call);
  std::optional<intptr_t> DispatchParameters(const DispatchCall& call);
  std::optional<intptr_t> DispatchEditor(const DispatchCall& call);
  std::optional<intptr_t> DispatchIdentity(const DispatchCall& call);
  std::optional<intptr_t> DispatchMidi(const DispatchCall& call);
  // One path for the three process functions; Sample is float or double.
  template <class Sample>
  void Process(Sample** inputs, Sample** outputs, int32_t frames, BlockRun run);

  // Applies one parameter change; when the effect refuses it (only while
  // inactive: an active effect hears of it at the next block) the previous
  // value is restored, unless a host changed it meanwhile, and answered false.
  template <typename Change>
  bool ChangeParameter(int index, Change&& change);
  bool SetSampleRateChecked(double rate);
  bool SetBlockSizeChecked(intptr_t frames);
  intptr_t GetChunk(bool bank, void* ptr);
  intptr_t SetChunk(bool bank, const void* data, intptr_t size);
  intptr_t String2Parameter(int index, const char* text);
  intptr_t GetPinProperties(bool input, int index, void* ptr) const;
  void SetSpeakerArrangement(bool input, const vst2::VstSpeakerArrangement* arrangement);
  void ProcessEvents(const vst2::VstEvents* events);
  intptr_t VendorSpecific(int32_t index, intptr_t value, void* ptr, float opt);
  // The host's screen scale for the editor; false when it cannot show it.
  bool SetEditorScale(float scale);
  // The editor's rectangle after its size may have changed; an open window
  // that changed asks the host to resize it.
  void EditorSizeChanged();
  void SyncChannelCounts();

  intptr_t HostCall(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
  // The host's transport for the request flags, or nullptr when it gives none.
  const vst2::VstTimeInfo* HostTimeInfo(int32_t request);

  vst2::audioMasterCallback host_callback_ = nullptr;
  vst2::AEffect effect_{};
  vst2::ERect edit_rect_{};
  vst2::VstSpeakerArrangement input_arrangement_{};
  vst2::VstSpeakerArrangement output_arrangement_{};
  // What effGetChunk answered last, valid for the host until the next call.
  std::mutex chunk_buffers_lock_;
  IPlugChunk program_chunk_;
  IPlugChunk bank_chunk_;
  bool host_initialized_ = false;
};
