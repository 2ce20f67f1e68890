#pragma once
// The plug-in base: identity, parameters and the hooks each host adapter
// overrides. It owns its preset slots (PresetBank, data only: the base
// recalls, stores and notifies), host identification and the channel
// buffers; the block path every adapter runs is kit/HostBlock.h, the format
// byte layouts live beside their adapters.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "gui/GainTraceRing.h"
#include "gui/IEditorDelegate.h"
#include "gui/IGraphics.h"
#include "kit/ChannelBuffers.h"
#include "kit/GraphOwner.h"
#include "kit/HostIdentity.h"
#include "kit/IPlugChunk.h"
#include "kit/IPlugParameter.h"
#include "kit/IPlugPreset.h"
#include "kit/IPlugStructs.h"
#include "kit/ParameterSchedule.h"
#include "kit/PresetBank.h"

class DenormalsGuard;

// The VST2 chunk header.
inline constexpr int32_t kChunkMagic = FourCC("pfft");
inline constexpr int32_t kChunkVersion = 0x00010000;

class IPlugBase : public IEditorDelegate {
 public:
  IPlugBase(const PlugIdentity& identity, int interface_kind);
  IPlugBase(const IPlugBase&) = delete;
  IPlugBase& operator=(const IPlugBase&) = delete;

  // ---- virtual operations, in slot order ----
  virtual ~IPlugBase();
  virtual void Reset();
  virtual void ParameterChanged(int index);
  virtual void ProcessBlock(double** inputs, double** outputs, int frames);
  // Never called by the adapters; copies inputs to outputs.
  virtual void ProcessSingleReplacing(float** inputs, float** outputs, int frames);
  virtual void OnGUIOpen() {}
  virtual void OnGUIClose() {}
  virtual void OnIdle() {}
  virtual void OnActivate(bool active);
  virtual void ProcessMidiMsg(const IMidiMsg& msg);
  virtual void ProcessSysEx(const ISysEx&) {}
  // Writes an empty name into a buffer of size bytes; answers false.
  virtual bool MidiNoteName(int note, char* name, int size);
  virtual bool SaveState(IPlugChunk* chunk);
  virtual int LoadState(const IPlugChunk* chunk, int pos);
  // True when the bytes at pos equal the live state.
  virtual bool CompareState(const IPlugChunk* chunk, int pos);
  virtual void OnWindowResize() {}
  virtual bool RequestsAboutBox() { return false; }
  virtual void OnHostIdentified() {}
  bool PopupHostContextMenuForParam(int, int, int) override { return false; }
  // Editor control bound to index moved to normalised n.
  void SetParameterFromEditor(int index, double normalized) override;
  void BeginHostEdit(int) override {}
  virtual void NotifyHostOfEdit(int, double) {}
  void EndHostEdit(int) override {}
  virtual void InformHostOfProgramChange() {}
  virtual bool IsRenderingOffline() { return false; }
  virtual int GetSamplePos() { return 0; }
  virtual double GetTempo() { return 0.0; }
  virtual void GetTimeSig(int& numerator, int& denominator);
  virtual void GetTime(ITimeInfo* info);
  virtual int GetHost() { return static_cast<int>(host_id_); }
  virtual int GetInterfaceKind() { return interface_kind_; }
  virtual void ResizeGraphics(int, int) {}
  virtual void HostSpecificInit() {}
  // Shows every parameter on the editor, prepares its drawing surface and
  // takes ownership of it.
  virtual void AttachEditor(IGraphics* editor);
  virtual void SetLatency(int samples) { latency_ = samples; }
  virtual bool SendMidiMsg(const IMidiMsg&) { return false; }
  virtual bool SendSysEx(const ISysEx&) { return false; }
  virtual void RefreshEditor();
  virtual void ReservedHook() {}
  virtual void PresetsChangedByHost() {}
  // Resizes every scratch buffer to n zeros when n differs from the block size.
  virtual void SetMaxBlockSize(int n);
  // Blocks until background work that affects the output has finished.
  virtual void WaitForBackgroundWork() {}
  // The ring the audio thread publishes its gain trace into (while
  // OnGUIOpen holds), for an editor built apart from the plug-in: the LV2
  // UI reaching the instance through the host. Null when there is none.
  virtual std::shared_ptr<GainTraceBuffer> EditorGainTrace() const { return nullptr; }
  // True while background work that WaitForBackgroundWork waits for is under way.
  virtual bool BackgroundWorkPending() const { return false; }

  // ---- what the editor reads (IEditorDelegate) ----
  int EditorParamCount() const override { return NParams(); }
  bool EditorToNormalized(int index, double plain, double* normalized) const override;
  bool EditorDisplayText(int index, std::string* text) const override;
  bool EditorEntryFormat(int index, ParamEntryFormat* format) const override;

  // ---- identity ----
  const char* GetEffectName() const { return effect_name_.Get(); }
  const char* GetProductName() const { return product_name_.Get(); }
  const char* GetMfrName() const { return mfr_name_.Get(); }
  int32_t GetUniqueID() const { return unique_id_; }
  int32_t GetMfrID() const { return mfr_id_; }
  int32_t GetEffectVersion() const { return version_; }  // 0xMMMMmmrr
  // major * 10000 + minor * 100 + revision
  int GetEffectVersionDecimal() const;
  // "major.minor.revision" into a buffer of size bytes.
  void GetEffectVersionStr(char* out, size_t size) const;
  int GetHostVersion() const { return host_version_; }
  void SetHostIdentity(int host_id, int host_version);
  bool IsInst() const { return instrument_; }
  bool DoesMIDI() const { return receives_midi_; }
  bool DoesStateChunks() const { return keeps_state_chunks_; }

  // The HostId number of the first known host text in name (IdentifyHostName).
  static int IdentifyHost(const char* name) { return static_cast<int>(IdentifyHostName(name)); }

  // ---- channel configuration ----
  int NInChannels() const { return channels_.NInputs(); }
  int NOutChannels() const { return channels_.NOutputs(); }
  int NIOConfigs() const { return static_cast<int>(io_configs_.size()); }
  const IOConfig* GetIOConfig(int i) const;
  // -1 is a wildcard for either count.
  bool LegalIO(int inputs, int outputs) const;
  // Parses "%d-%d" pairs separated by spaces; answers the pairs.
  static std::vector<IOConfig> ParseChannelConfig(const char* text);

  // ---- run-time values ----
  double GetSampleRate() const { return sample_rate_; }
  void SetSampleRate(double rate) { sample_rate_ = rate; }
  int GetBlockSize() const { return channels_.BlockSize(); }
  int GetLatency() const { return latency_; }
  int GetTailSize() const { return tail_size_; }
  void SetTailSize(int samples) { tail_size_ = samples; }
  bool IsBypassed() const { return bypassed_.load(std::memory_order_relaxed); }
  void SetBypassed(bool bypassed) { bypassed_.store(bypassed, std::memory_order_relaxed); }

  // ---- parameters ----
  int NParams() const { return static_cast<int>(params_.size()); }
  // nullptr when index is out of range.
  IPlugParameter* GetParam(int index);
  const IPlugParameter* GetParam(int index) const;
  // ParameterChanged for every parameter in ascending order.
  void ApplyAllParameters();
  // Unit id (1, 2, …) of the group, added on first use; 0 for the empty group.
  int AddParamGroup(const char* name);
  int NParamGroups() const { return static_cast<int>(param_groups_.size()); }
  const char* GetParamGroupName(int i) const;  // nullptr when out of range

  // ---- bus labels ----
  void SetInputBusLabel(int bus, const char* label);
  void SetOutputBusLabel(int bus, const char* label);
  const char* GetInputBusLabel(int bus) const;  // nullptr when not set
  const char* GetOutputBusLabel(int bus) const;

  // ---- editor ----
  IGraphics* GetGUI() const { return editor_.get(); }

  // ---- presets and state ----
  int NPresets() const { return presets_.Count(); }
  int GetCurrentPresetIdx() const { return presets_.Current(); }
  const IPlugPreset* GetPreset(int i) const;
  // Fills the first uninitialised slot with name and one value per parameter
  // (missing values take the parameter's default, extra ones are ignored).
  // Answers false when no slot was free.
  bool AddPreset(const char* name, std::span<const double> values);
  bool AddPreset(const char* name, std::initializer_list<double> values);
  bool RecallPreset(int index);
  void FillEmptyPresets();
  const char* PresetName(int index) const;  // "" when out of range
  // Stores the live state into the current slot; a non-empty name renames it.
  void ModifyCurrentPreset(const char* name = nullptr);

  bool SerializeParams(IPlugChunk* chunk);
  int UnserializeParams(const IPlugChunk* chunk, int pos);
  bool SerializePresets(IPlugChunk* chunk);
  int UnserializePresets(const IPlugChunk* chunk, int pos);
  static void WriteChunkHeader(IPlugChunk* chunk);
  // Answers the version and moves pos past the header; without the magic pos
  // stays and 0 is answered; a missing version word sets pos to -1.
  static int ReadChunkHeader(const IPlugChunk* chunk, int* pos);

  // ---- channel buffers ----
  void SetInputChannelConnections(int first, int count, bool connected);
  void SetOutputChannelConnections(int first, int count, bool connected);
  bool IsInChannelConnected(int i) const { return GetInputChannel(i) && GetInputChannel(i)->connected; }
  bool IsOutChannelConnected(int i) const { return GetOutputChannel(i) && GetOutputChannel(i)->connected; }
  const InputChannel* GetInputChannel(int i) const { return channels_.Input(i); }
  const OutputChannel* GetOutputChannel(int i) const { return channels_.Output(i); }
  void ZeroScratchBuffers();
  // Host buffers go to the connected channels in [first, first + count), in
  // order; a null array or entry leaves the channel on its scratch buffer.
  // Sample is float or double; frames is what a 32-bit input converts.
  template <class Sample>
  void AttachInputBuffers(int first, int count, Sample** buffers, int frames);
  template <class Sample>
  void AttachOutputBuffers(int first, int count, Sample** buffers);
  // Runs ProcessBlock (or the pass-through) on the attached buffers; blocks
  // longer than the block size run in pieces of at most that size. With
  // apply_timed (the block owns state_lock) the timed changes due within the
  // block apply at their samples, the block cut there; without, they wait.
  template <class Sample>
  void ProcessBuffers(int frames, BlockRun run = BlockRun::kProcess, bool apply_timed = true);
  // Both of the above set flush-to-zero for their own work; the block path
  // holds one guard across the whole block instead (writing the control
  // register stalls the pipeline) and hands it in as proof.
  template <class Sample>
  void AttachInputBuffers(const DenormalsGuard& held, int first, int count, Sample** buffers, int frames);
  template <class Sample>
  void ProcessBuffers(const DenormalsGuard& held, int frames, BlockRun run, bool apply_timed);
  // The usual block in one call, the same as attaching both arrays and
  // ProcessBuffers: every channel connected, frames within the block size,
  // the arrays holding a buffer per channel, none null, and no timed change
  // to apply in it (RunsWhole and the caller's checks).
  bool RunsWhole(int frames) const { return channels_.AllConnected() && frames > 0 && frames <= GetBlockSize(); }
  template <class Sample>
  void ProcessWholeBlock(const DenormalsGuard& held, Sample* const* inputs, Sample* const* outputs, int frames,
                         BlockRun run);
  // Whether the last block's caller had set flush-to-zero itself: the
  // block path's guess for its guard (DenormalsGuard), the graph owner's.
  bool& CallerFlushedToZero() { return caller_flushed_to_zero_; }
  // Changes a host timed, filled by the block that owns the graph before
  // ProcessBuffers.
  ParameterSchedule& TimedChanges() { return timed_changes_; }
  // When the stream starts over: every change still waiting applies now.
  // The caller owns state_lock and the graph, as for the next.
  void ApplyTimedChangesNow();
  // A host's change of parameter index: its value, the editor, ParameterChanged.
  void SetParameterFromHost(int index, double normalized);
  // Where ProcessBlock reads and writes channel i.
  double* InputSlot(int i) const;
  double* OutputSlot(int i) const;

  // Holds state_lock for parts that live outside the class (format layouts).
  [[nodiscard]] std::unique_lock<std::recursive_mutex> HoldState() {
    return std::unique_lock<std::recursive_mutex>(state_lock);
  }

  // ---- the graph's owner (GraphOwner) ----
  // The value of parameter index changed: the effect hears of it at the
  // start of the next block, or at once (on the calling thread, which may
  // wait for the locks) while the plug-in is inactive.
  void ParameterValueChanged(int index);
  // The same for a caller that must not wait (a host's audio thread): when
  // the locks are taken the change is applied by their holder or by the
  // next block.
  void ParameterValueChangedNoWait(int index);
  // ParameterChanged for every marked parameter; the caller owns state_lock
  // and the graph.
  void ApplyMarkedChanges();
  // Set-up work (rate, block size, activation, channels): state_lock and
  // the graph, waiting for a block in progress.
  struct SetupHold {
    std::unique_lock<std::recursive_mutex> state;
    std::unique_lock<GraphOwner> graph;
  };
  [[nodiscard]] SetupHold HoldForSetup();
  // Called by the adapters, with the setup hold, when the host activates
  // and deactivates processing.
  void SetProcessingActive(bool active) { graph_.SetActive(active); }

  // The audio thread's hold for one block (RunHostBlock); it never waits
  // unless told to (the offline adapter's blocks wait for both locks).
  // Without the graph (a set-up call holds it: the host sets up while
  // processing) the block passes its input through. state_lock is taken
  // only for what needs it (TakeState): without it (another thread is
  // changing the state) the block runs with the parameters it has, and the
  // changes wait for the first block after the other thread lets go.
  class AudioBlock {
   public:
    AudioBlock(IPlugBase& plug, bool wait);
    bool OwnsGraph() const { return graph_.owns_lock(); }
    // state_lock for the rest of the block, for a block that owns the
    // graph and is about to change the parameter records or presets: held
    // from the start by a waiting block, otherwise tried once, on the
    // first call. A lock taken per block for nothing costs about as much as
    // the whole rest of a small block's bookkeeping.
    bool TakeState();
    // The marked changes, when there are any and the state is had; true
    // when it applied them.
    bool ApplyMarkedChanges();
    // Whether the timed changes may apply within this block: there are
    // some and the state is had.
    bool AppliesTimedChanges();

   private:
    IPlugBase& plug_;
    std::unique_lock<GraphOwner> graph_;
    std::unique_lock<std::recursive_mutex> state_;
    bool state_tried_ = false;
  };

  // Host changes made after counts (HostChangeCounts) were taken are put
  // back over values a refused state load restored.
  std::vector<uint32_t> HostChangeCounts() const;
  void KeepHostChangesSince(const std::vector<uint32_t>& counts);

 protected:
  // Serialises parameter changes and state operations among the threads;
  // the audio thread only tries it (AudioBlock) and never waits for it.
  std::recursive_mutex state_lock;

 private:
  // Applies the marks at once unless an audio thread may be running.
  void ApplyWhileInactive();
  // One piece of a block: the effect, or for the pass-through the copy.
  void RunBlock(BlockRun run, double** inputs, double** outputs, int frames) {
    if (run == BlockRun::kPassThrough)
      IPlugBase::ProcessBlock(inputs, outputs, frames);  // the copy, never the effect's
    else
      ProcessBlock(inputs, outputs, frames);
  }

  std::vector<IOConfig> io_configs_;
  FixedText<kNameCapacity> effect_name_;
  FixedText<kNameCapacity> product_name_;
  FixedText<kNameCapacity> mfr_name_;
  int32_t unique_id_ = 0;
  int32_t mfr_id_ = 0;
  int32_t version_ = 0;
  int32_t interface_kind_ = 0;
  HostId host_id_ = HostId::kNotAsked;
  int32_t host_version_ = 0;
  bool keeps_state_chunks_ = false;
  bool instrument_ = false;
  bool receives_midi_ = false;
  // Read by host calls that do not take the lock.
  std::atomic<bool> bypassed_{false};
  double sample_rate_ = 44100.0;
  int32_t latency_ = 0;
  int32_t tail_size_ = 0;
  std::vector<std::string> param_groups_;
  std::unique_ptr<IGraphics> editor_;
  std::vector<std::unique_ptr<IPlugParameter>> params_;
  PresetBank presets_;
  // Who may run the filter graph and the channel buffers.
  GraphOwner graph_;
  ChannelBuffers channels_;
  bool caller_flushed_to_zero_ = true;  // as hosts run their audio threads
  ParameterSchedule timed_changes_;
  std::vector<std::string> input_bus_labels_;
  std::vector<std::string> output_bus_labels_;
};

// Inline: every block runs these (the constructor always, so that a
// real-time block's code holds no trace of the waiting one), and the
// whole-block path, so that a block calls nothing of the kit's on its way
// to the effect.
[[gnu::always_inline]] inline IPlugBase::AudioBlock::AudioBlock(IPlugBase& plug, bool wait) : plug_(plug) {
  if (wait) {
    // The set-up order, so a waiting block cannot deadlock with set-up.
    state_ = std::unique_lock<std::recursive_mutex>(plug.state_lock);
    state_tried_ = true;
    plug.graph_.LockForBlock();
    graph_ = std::unique_lock<GraphOwner>(plug.graph_, std::adopt_lock);
    return;
  }
  graph_ = std::unique_lock<GraphOwner>(plug.graph_, std::try_to_lock);
}

inline bool IPlugBase::AudioBlock::TakeState() {
  if (!state_tried_ && graph_.owns_lock()) {
    state_tried_ = true;
    state_ = std::unique_lock<std::recursive_mutex>(plug_.state_lock, std::try_to_lock);
  }
  return state_.owns_lock();
}

inline bool IPlugBase::AudioBlock::ApplyMarkedChanges() {
  if (!plug_.graph_.AnyMarked() || !TakeState()) return false;
  plug_.ApplyMarkedChanges();
  return true;
}

inline bool IPlugBase::AudioBlock::AppliesTimedChanges() { return plug_.timed_changes_.Size() > 0 && TakeState(); }

template <class Sample>
void IPlugBase::ProcessWholeBlock(const DenormalsGuard&, Sample* const* inputs, Sample* const* outputs, int frames,
                                  BlockRun run) {
  channels_.RunWhole<Sample>(inputs, outputs, frames, run,
                             [&](double** in, double** out, int n) { RunBlock(run, in, out, n); });
}
