#pragma once
// The plug-in base as an LV2 plug-in: its ports (LV2Ports.h), run and the
// state interface.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "kit/IPlugBase.h"

// What instantiate hands to the new plug-in.
struct PlugInstanceInfo {
  double sample_rate = 0.0;
  const LV2_Feature* const* features = nullptr;
};

inline constexpr int32_t kInterfaceLV2 = 3;

class IPlugLV2 : public IPlugBase {
 public:
  IPlugLV2(const PlugInstanceInfo& info, const PlugIdentity& identity);

  // Scratch frames when the host announces no maximum block length.
  static constexpr int kDefaultBlockSize = 4096;

  // False when the host gave a rate the filters cannot run at; instantiate
  // then refuses.
  bool Usable() const { return usable_; }
  // Completes creation: every parameter applied, the gain table settled.
  void FinishCreation();

  // ---- LV2 calls ----
  // Inline: some hosts connect the audio ports before every run.
  void ConnectPort(uint32_t port, void* data) {
    if (port >= port_targets_.size()) return;
    const PortTarget& target = port_targets_[port];
    if (target.audio)
      *target.audio = static_cast<float*>(data);
    else
      *target.control = data ? static_cast<const float*>(data) : target.unconnected;
  }
  void Activate();  // may throw: the entry point guards it
  void Deactivate();
  // Audio thread: never waits; control ports first, then the block. A call
  // longer than an int holds runs in pieces; the ports are read once.
  // Inline as far as the first piece, which is the whole call but for such.
  void Run(uint32_t frames) {
    RunPiece(audio_in_.data(), audio_out_.data(), std::min(frames, kLargestPiece), true);
    if (frames > kLargestPiece) RunRest(frames);
  }
  // May run at the same time as Run (the state extension allows it).
  LV2_State_Status Save(LV2_State_Store_Function store, LV2_State_Handle handle);
  // Refuses (and changes nothing) unless the property has the state's type
  // and exact size.
  LV2_State_Status Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

 private:
  // Applies every control port whose value moved since it was last read and
  // differs from the float rounding of the current value, so exact doubles
  // restored from state survive a host that writes their float back.
  void ReadControlPorts();
  // Forgets what the ports held when a restore asked for it.
  void ForgetPortsIfRestored();
  // The two above for a block, under the state, which it takes only when a
  // port moved or a restore asked (the caller checks): a lock per block
  // costs more than the reading.
  void ReadControlPorts(AudioBlock& hold);
  bool PortsMoved() const;
  // One piece of a run on the port buffers from its first frame; the first
  // piece reads the control ports.
  static constexpr uint32_t kLargestPiece = 1u << 30;
  void RunPiece(float** inputs, float** outputs, uint32_t frames, bool first);
  // The pieces after the first.
  void RunRest(uint32_t frames);

  bool usable_ = false;
  // 0 when the host gave no URID map: no state then.
  LV2_URID state_key_ = 0;
  LV2_URID chunk_type_ = 0;
  // The control ports in port order, then the enabled port, each with the
  // bits it held at the last read: the ports are read again only when one
  // of them differs. A port the host left unconnected points at a NaN.
  struct WatchedPort {
    const float* port;
    uint32_t bits;
  };
  std::vector<WatchedPort> watched_;
  // NaN until a port is first read: every value differs from it.
  std::vector<float> last_read_;
  const float* freewheel_port_ = nullptr;
  float last_enabled_;
  // Set by a restore, taken by the next run that reads the ports.
  std::atomic<bool> restored_{false};
  // One port per channel (the host writes no input port, but the block path
  // takes the same pointer type both ways).
  std::vector<float*> audio_in_;
  std::vector<float*> audio_out_;
  // The ports offset into one piece of a run, made at creation.
  std::vector<float*> piece_in_;
  std::vector<float*> piece_out_;
  // Where ConnectPort puts each port's buffer, by port index, made at
  // creation: a control port's pointer, which reads unconnected without a
  // buffer, or an audio port's.
  struct PortTarget {
    const float** control;
    float** audio;
    const float* unconnected;
  };
  std::vector<PortTarget> port_targets_;
};
