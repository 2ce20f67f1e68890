#include "formats/lv2/IPlugLV2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include "formats/lv2/LV2Features.h"
#include "formats/lv2/LV2Ports.h"
#include "formats/lv2/LV2Uris.h"
#include "formats/lv2/RuvoPlugAdapter.h"
#include "formats/vst3/Vst3State.h"
#include "kit/HostBlock.h"
#include "kit/HostRules.h"

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// The host's maximum (or else nominal) block length, 0 when it gives none.
int HostBlockLength(const LV2_Options_Option* options, LV2_URID_Map* map) {
  if (!options) return 0;
  const LV2_URID int_type = map->map(map->handle, LV2_ATOM__Int);
  const LV2_URID max_key = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
  const LV2_URID nominal_key = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
  int max_length = 0, nominal = 0;
  for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
    if (o->type != int_type || o->size != sizeof(int32_t) || !o->value) continue;
    const int32_t v = *static_cast<const int32_t*>(o->value);
    if (o->key == max_key) max_length = v;
    if (o->key == nominal_key) nominal = v;
  }
  const int length = max_length > 0 ? max_length : nominal;
  // LV2 cannot refuse a length: a longer block runs in pieces of the kit's
  // largest block size, so the scratch memory stays bounded.
  return std::clamp(length, 0, kMaxHostBlockSize);
}

// Where an unconnected control port reads: a NaN, which no read applies.
constexpr float kNoPort = std::numeric_limits<float>::quiet_NaN();

uint32_t Bits(const float* port) { return std::bit_cast<uint32_t>(*port); }

}  // namespace

IPlugLV2::IPlugLV2(const PlugInstanceInfo& info, const PlugIdentity& identity)
    : IPlugBase(identity, kInterfaceLV2),
      watched_(static_cast<size_t>(identity.parameter_count) + 1, WatchedPort{&kNoPort, Bits(&kNoPort)}),
      last_read_(static_cast<size_t>(identity.parameter_count), std::numeric_limits<float>::quiet_NaN()),
      last_enabled_(std::numeric_limits<float>::quiet_NaN()),
      audio_in_(static_cast<size_t>(NInChannels()), nullptr),
      audio_out_(static_cast<size_t>(NOutChannels()), nullptr),
      piece_in_(audio_in_.size(), nullptr),
      piece_out_(audio_out_.size(), nullptr) {
  // In port order (LV2Ports.h).
  // The enabled port follows the controls in both lists.
  for (WatchedPort& watched : watched_) port_targets_.push_back({&watched.port, nullptr, &kNoPort});
  port_targets_.push_back({&freewheel_port_, nullptr, nullptr});
  for (float*& port : audio_in_) port_targets_.push_back({nullptr, &port, nullptr});
  for (float*& port : audio_out_) port_targets_.push_back({nullptr, &port, nullptr});
  SetInputChannelConnections(0, NInChannels(), true);
  SetOutputChannelConnections(0, NOutChannels(), true);
  // The filters run at the integer part of the rate.
  const double rate = info.sample_rate;
  if (!AcceptsSampleRate(rate)) return;
  SetSampleRate(rate);
  int block = 0;
  // Without the map (simple hosts give no features) there is no state
  // interface and no block length option; processing is the same.
  if (auto* map = static_cast<LV2_URID_Map*>(FindLV2Feature(info.features, LV2_URID__map))) {
    state_key_ = map->map(map->handle, LV2NamesFor(identity.effect_name).state.c_str());
    chunk_type_ = map->map(map->handle, LV2_ATOM__Chunk);
    const auto* options = static_cast<const LV2_Options_Option*>(FindLV2Feature(info.features, LV2_OPTIONS__options));
    block = HostBlockLength(options, map);
  }
  SetMaxBlockSize(block > 0 ? block : kDefaultBlockSize);
  usable_ = true;
}

void IPlugLV2::FinishCreation() {
  const SetupHold hold = HoldForSetup();
  Reset();
  ApplyAllParameters();
  WaitForBackgroundWork();
}

void IPlugLV2::ReadControlPorts() {
  for (int i = 0; i < NParams(); ++i) {
    WatchedPort& watched = watched_[static_cast<size_t>(i)];
    const float v = *watched.port;
    watched.bits = std::bit_cast<uint32_t>(v);
    float& last = last_read_[static_cast<size_t>(i)];
    if (std::isnan(v) || v == last) continue;
    last = v;
    IPlugParameter* p = GetParam(i);
    if (v == static_cast<float>(p->Value())) continue;
    p->SetPlainByHost(v);
    ParameterValueChangedNoWait(i);
  }
  const float v = *watched_.back().port;
  watched_.back().bits = std::bit_cast<uint32_t>(v);
  if (!std::isnan(v) && v != last_enabled_) {
    last_enabled_ = v;
    SetBypassed(!(v > 0.0f));  // the LV2 rule: any value above 0 processes
  }
}

// Inline in every run: a call costs as much as the check.
inline bool IPlugLV2::PortsMoved() const {
  // A port that holds the bits it held at the last read holds a value that
  // read applied or skipped; other bits may be a change (or the same value
  // as another zero or NaN, which the read then skips).
  // Every block asks: four ports a turn, pointer and bits side by side.
  uint32_t moved = 0;
#pragma GCC unroll 4
  for (const WatchedPort& watched : watched_) moved |= Bits(watched.port) ^ watched.bits;
  return moved != 0;
}

void IPlugLV2::ReadControlPorts(AudioBlock& hold) {
  if (!hold.TakeState()) return;
  ForgetPortsIfRestored();
  ReadControlPorts();
}

void IPlugLV2::Activate() {
  // Not an audio call: the first block after it starts from settled
  // parameters and a finished gain table. The wait holds no lock.
  {
    const SetupHold hold = HoldForSetup();
    ForgetPortsIfRestored();
    ReadControlPorts();
    ApplyMarkedChanges();
    Reset();
    SetProcessingActive(true);
  }
  WaitForBackgroundWork();
}

void IPlugLV2::Deactivate() {
  const SetupHold hold = HoldForSetup();
  SetProcessingActive(false);
}

void IPlugLV2::ForgetPortsIfRestored() {
  // Every port is read afresh: one whose float equals the restored value
  // keeps the exact double, one the host set otherwise wins.
  if (!restored_.exchange(false)) return;
  std::fill(last_read_.begin(), last_read_.end(), std::numeric_limits<float>::quiet_NaN());
  last_enabled_ = std::numeric_limits<float>::quiet_NaN();
}

namespace {
// The port buffers from frame offset on; a port the host left unconnected
// stays null.
void Offset(const std::vector<float*>& ports, uint32_t offset, std::vector<float*>& at) {
  for (size_t c = 0; c < ports.size(); ++c) at[c] = ports[c] ? ports[c] + offset : nullptr;
}
}  // namespace

void IPlugLV2::RunRest(uint32_t frames) {
  for (uint32_t done = kLargestPiece; done < frames; done += kLargestPiece) {
    Offset(audio_in_, done, piece_in_);
    Offset(audio_out_, done, piece_out_);
    RunPiece(piece_in_.data(), piece_out_.data(), std::min(frames - done, kLargestPiece), false);
  }
}

void IPlugLV2::RunPiece(float** inputs, float** outputs, uint32_t frames, bool first) {
  const SingleBusBlock<float> piece(*this, inputs, outputs, static_cast<int>(frames), BlockRun::kProcess, true);
  RunHostBlock(
      *this, piece.block, BlockWait::kNever,
      [&](AudioBlock& hold) {
        // While another thread restores a state the ports wait too: the
        // block runs with the parameters it has, and the next one reads them.
        if (first && (PortsMoved() || restored_.load(std::memory_order_relaxed))) ReadControlPorts(hold);
      },
      // Free-wheeling (a bounce) is not real time: no block depends on how
      // far a table rebuild got, as offline in the other modules.
      freewheel_port_ && *freewheel_port_ > 0.5f);
}

LV2_State_Status IPlugLV2::Save(LV2_State_Store_Function store, LV2_State_Handle handle) {
  if (state_key_ == 0) return LV2_STATE_ERR_NO_FEATURE;
  if (!store) return LV2_STATE_ERR_UNKNOWN;
  // Hosts may save while run is under way: the VST3 layout built from the
  // atomic values without the lock, so run never finds the lock taken.
  IPlugChunk chunk;
  SaveVST3StateLockFree(*this, &chunk);
  return store(handle, state_key_, chunk.Data(), static_cast<size_t>(chunk.Size()), chunk_type_,
               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status IPlugLV2::Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
  if (state_key_ == 0) return LV2_STATE_ERR_NO_FEATURE;
  if (!retrieve) return LV2_STATE_ERR_UNKNOWN;
  size_t size = 0;
  uint32_t type = 0, flags = 0;
  const void* data = retrieve(handle, state_key_, &size, &type, &flags);
  if (!data) return LV2_STATE_ERR_NO_PROPERTY;
  if (type != chunk_type_) return LV2_STATE_ERR_BAD_TYPE;
  if (size != static_cast<size_t>(VST3StateSize(*this))) return LV2_STATE_ERR_UNKNOWN;
  {
    Lock lock(state_lock);
    LoadVST3State(*this, data, static_cast<int>(size));
    restored_.store(true);
  }
  // Restore is no audio call: before activation the first block finds the
  // table finished. The wait holds no lock; a run meanwhile keeps the
  // parameters it has.
  WaitForBackgroundWork();
  return LV2_STATE_SUCCESS;
}
