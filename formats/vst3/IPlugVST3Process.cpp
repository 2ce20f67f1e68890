// The audio side of the VST3 adapter: parameter changes and events of a
// block, then the block itself through the base's channel buffers in the
// sample type the block declares.

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

#include "formats/vst3/IPlugVST3.h"
#include "kit/HostBlock.h"

using namespace vst3;

namespace {

// A bus's channel array for one sample type.
template <class Sample>
Sample** Channels(const AudioBusBuffers& bus) {
  if constexpr (std::is_same_v<Sample, double>)
    return bus.channel_buffers64;
  else
    return bus.channel_buffers32;
}

// Output buses a block can serve; an effect has one.
constexpr int32 kMaxOutputBuses = 16;

}  // namespace

tresult IPlugVST3::process(ProcessData& data) {
  // The block says what its buffers hold; trusting the setup instead would
  // write doubles into float buffers.
  if (data.symbolic_sample_size == kSample64) return ProcessAs<double>(data);
  if (data.symbolic_sample_size == kSample32) return ProcessAs<float>(data);
  // No buffers to touch, but the parameter changes still count.
  RunHostBlock(
      *this, HostBlock<float>{}, BlockWait::kNever, [&](AudioBlock& hold) { PrepareBlock(data, 0, hold); }, false);
  return kResultFalse;
}

template <class Sample>
tresult IPlugVST3::ProcessAs(ProcessData& data) {
  HostBus<Sample> input;
  if (data.inputs != nullptr && data.num_inputs > 0)
    input = {Channels<Sample>(data.inputs[0]), data.inputs[0].num_channels, 0, true};
  else
    input.active = false;
  std::array<HostBus<Sample>, kMaxOutputBuses> outputs{};
  size_t served = 0;
  const int32 buses = data.outputs != nullptr ? std::min(data.num_outputs, kMaxOutputBuses) : 0;
  for (int32 b = 0, first = 0; b < buses; ++b) {
    const AudioBusBuffers& bus = data.outputs[b];
    const Bus* announced = audio_outputs_.At(b);
    outputs[served++] = {Channels<Sample>(bus), std::max(bus.num_channels, 0), first,
                         announced != nullptr && announced->active};
    first += std::clamp(bus.num_channels, 0, std::max(NOutChannels() - first, 0));
  }
  HostBlock<Sample> block;
  block.inputs = {&input, 1};
  block.outputs = {outputs.data(), served};
  block.frames = data.num_samples;  // 0 is a flush: parameters only
  // Offline, a block never depends on how far a table rebuild got. Some
  // hosts set up for real time and mark only the blocks of a bounce.
  const bool offline = setup_.process_mode == kOffline || data.process_mode == kOffline;
  const BlockOutcome outcome = RunHostBlock(
      *this, block, BlockWait::kNever, [&](AudioBlock& hold) { PrepareBlock(data, block.frames, hold); }, offline);
  return outcome == BlockOutcome::kFailed ? kResultFalse : kResultOk;
}

void IPlugVST3::PrepareBlock(ProcessData& data, int frames, AudioBlock& hold) {
  if (data.process_context != nullptr) context_ = *data.process_context;
  TimedChanges().Begin(stream_position_, frames, setup_.process_mode == kOffline || data.process_mode == kOffline);
  ApplyParameterChanges(data.input_parameter_changes, hold);
  if (frames <= 0 && hold.AppliesTimedChanges()) ApplyTimedChangesNow();  // no audio to time them in
  stream_position_ += std::max(frames, 0);
  if (DoesMIDI()) ApplyEvents(data.input_events);  // never for this effect
}

void IPlugVST3::ApplyParameterChanges(IParameterChanges* changes, AudioBlock& hold) {
  const bool preset_waits = pending_preset_.load(std::memory_order_relaxed) >= 0;
  if (const int preset = preset_waits && hold.TakeState() ? pending_preset_.exchange(-1) : -1; preset >= 0) {
    RecallPreset(preset);
    RecordAppliedValues();
  }
  if (changes == nullptr) return;
  ParameterSchedule& timed = TimedChanges();
  const int32 count = changes->getParameterCount();
  for (int32 q = 0; q < count; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (queue == nullptr) continue;
    const ParamID id = queue->getParameterId();
    const int32 points = queue->getPointCount();
    if (id == kBypassParamId || id == kPresetParamId) {
      // These switch the whole block: the last point counts.
      int32 offset = 0;
      ParamValue value = 0.0;
      if (points <= 0 || queue->getPoint(points - 1, offset, value) != kResultOk || !std::isfinite(value)) continue;
      if (id == kBypassParamId) {
        SetBypassed(value > 0.5);
        controller_bypass_.store(value > 0.5);
      } else if (hold.TakeState()) {
        RecallPreset(TruncToInt(value * NPresets()));
        RecordAppliedValues();
      } else {
        // The preset slots are the state's: read only by a block that owns it.
        pending_preset_.store(TruncToInt(value * NPresets()));
      }
      continue;
    }
    IPlugParameter* param = ParamForId(id);
    if (param == nullptr) continue;
    const int index = static_cast<int>(id);
    // Every point at its sample, after those still waiting from earlier
    // blocks; one that finds no room applies now.
    for (int32 p = 0; p < points; ++p) {
      int32 offset = 0;
      ParamValue value = 0.0;
      if (queue->getPoint(p, offset, value) != kResultOk || !std::isfinite(value)) continue;
      if (!ChangesAppliedValue(index, value)) continue;
      applied_[index].store(std::clamp(param->FromNormalized(value), param->Min(), param->Max()),
                            std::memory_order_relaxed);
      if (timed.Add(timed.DueAt(offset), index, value)) continue;
      if (hold.TakeState()) {
        SetParameterFromHost(index, value);
      } else {
        param->SetNormalizedByHost(value);
        ParameterValueChangedNoWait(index);
      }
    }
  }
  timed.Sort();
}

bool IPlugVST3::ChangesAppliedValue(int index, double point) {
  IPlugParameter* param = GetParam(index);
  const double applied = applied_[index].load(std::memory_order_relaxed);
  const float applied_position = static_cast<float>(param->ToNormalized(applied));
  if (static_cast<float>(point) != applied_position || static_cast<float>(param->NormalizedValue()) != applied_position)
    return true;
  param->SetPlainValue(applied);
  return false;
}

void IPlugVST3::RecordAppliedValues() {
  for (int i = 0; i < NParams(); ++i) applied_[i].store(GetParam(i)->Value(), std::memory_order_relaxed);
}

void IPlugVST3::ApplyEvents(IEventList* events) {
  if (events == nullptr) return;
  const int32 count = events->getEventCount();
  for (int32 i = 0; i < count; ++i) {
    Event e{};
    if (events->getEvent(i, e) != kResultOk) continue;
    IMidiMsg msg;
    msg.offset = e.sample_offset;
    if (e.type == Event::kNoteOnEvent) {
      msg.status = static_cast<uint8_t>(0x90 | (e.note_on.channel & 0x0F));
      msg.data1 = static_cast<uint8_t>(e.note_on.pitch & 0x7F);
      msg.data2 = static_cast<uint8_t>(std::clamp(TruncToInt(e.note_on.velocity * 127.0), 0, 127));
    } else if (e.type == Event::kNoteOffEvent) {
      msg.status = static_cast<uint8_t>(0x80 | (e.note_off.channel & 0x0F));
      msg.data1 = static_cast<uint8_t>(e.note_off.pitch & 0x7F);
      msg.data2 = 0;
    } else {
      continue;
    }
    ProcessMidiMsg(msg);
  }
}
