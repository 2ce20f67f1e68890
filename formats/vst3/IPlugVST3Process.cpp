// The audio side of the VST3 adapter: parameter changes and events of a
// block, then the block itself through the base's channel buffers in the
// sample type the block declares.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <type_traits>

#include "formats/vst3/IPlugVST3.h"
#include "kit/GuardedCall.h"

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

// True when an input channel gets no host buffer in this block: it would
// read its scratch buffer, which may still hold an earlier 32-bit block.
template <class Sample>
bool MissesInputBuffer(const ProcessData& data, int channels) {
  if (channels <= 0) return false;
  if (data.inputs == nullptr || data.num_inputs <= 0 || data.inputs[0].num_channels < channels) return true;
  Sample** buffers = Channels<Sample>(data.inputs[0]);
  for (int c = 0; c < channels; ++c)
    if (buffers == nullptr || buffers[c] == nullptr) return true;
  return false;
}

template <class Sample>
void Silence(ProcessData& data) {
  const size_t frames = static_cast<size_t>(data.num_samples);
  for (int32 b = 0; b < data.num_outputs; ++b) {
    Sample** buffers = Channels<Sample>(data.outputs[b]);
    for (int32 c = 0; buffers != nullptr && c < data.outputs[b].num_channels; ++c)
      if (buffers[c] != nullptr) std::fill_n(buffers[c], frames, Sample(0));
  }
}

}  // namespace

tresult IPlugVST3::process(ProcessData& data) {
  AudioBlock block(*this);
  if (!block.OwnsGraph()) {
    PassInputThrough(data);
    return kResultOk;
  }
  try {
    if (data.process_context != nullptr) context_ = *data.process_context;
    ApplyParameterChanges(data.input_parameter_changes, block.OwnsState());
    if (block.OwnsState()) ApplyMarkedChanges();
    block.ReleaseState();
    if (DoesMIDI()) ApplyEvents(data.input_events);  // never for this effect
    // Offline, a block never depends on how far a table rebuild got. Some
    // hosts set up for real time and mark only the blocks of a bounce.
    if (setup_.process_mode == kOffline || data.process_mode == kOffline) WaitForBackgroundWork();
    if (data.symbolic_sample_size != kSample32 && data.symbolic_sample_size != kSample64) return kResultFalse;
    ProcessAudio(data);
    return kResultOk;
  } catch (...) {
    SilenceOutputs(data);
    return kResultFalse;
  }
}

void IPlugVST3::ApplyParameterChanges(IParameterChanges* changes, bool owns_state) {
  if (const int preset = owns_state ? pending_preset_.exchange(-1) : -1; preset >= 0) RecallPreset(preset);
  if (changes == nullptr) return;
  const int32 count = changes->getParameterCount();
  for (int32 q = 0; q < count; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (queue == nullptr) continue;
    const int32 points = queue->getPointCount();
    int32 offset = 0;
    ParamValue value = 0.0;
    // Only the last point counts: the change holds for the whole block.
    if (points <= 0 || queue->getPoint(points - 1, offset, value) != kResultOk) continue;
    if (!std::isfinite(value)) continue;
    const ParamID id = queue->getParameterId();
    if (id == kBypassParamId) {
      SetBypassed(value > 0.5);
      controller_bypass_.store(value > 0.5);
    } else if (id == kPresetParamId) {
      // The preset slots are the state's: read only by a block that owns it.
      const int preset = TruncToInt(value * NPresets());
      if (owns_state)
        RecallPreset(preset);
      else
        pending_preset_.store(preset);
    } else if (IPlugParameter* param = ParamForId(id)) {
      const int index = static_cast<int>(id);
      param->SetNormalizedByHost(value);
      if (IGraphics* editor = GetGUI()) editor->ShowParameterValue(index, value, true);
      ParameterValueChangedNoWait(index);
    }
  }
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

void IPlugVST3::ProcessAudio(ProcessData& data) {
  if (data.num_samples <= 0) return;  // a flush: parameters only
  // The block says what its buffers hold; trusting the setup instead would
  // write doubles into float buffers.
  if (data.symbolic_sample_size == kSample64)
    ProcessAudioAs<double>(data);
  else
    ProcessAudioAs<float>(data);
}

template <class Sample>
void IPlugVST3::ProcessAudioAs(ProcessData& data) {
  const int frames = data.num_samples;
  // An input the host serves no buffer reads silence, not what an earlier
  // block converted into its scratch buffer.
  if (MissesInputBuffer<Sample>(data, NInChannels())) ZeroScratchBuffers();

  const bool has_input = data.inputs != nullptr && data.num_inputs > 0;
  if (has_input) {
    const AudioBusBuffers& bus = data.inputs[0];
    const int connected = std::clamp(bus.num_channels, 0, NInChannels());
    SetInputChannelConnections(0, connected, true);
    SetInputChannelConnections(connected, NInChannels() - connected, false);
    AttachInputBuffers(0, connected, Channels<Sample>(bus), frames);
  } else {
    SetInputChannelConnections(0, NInChannels(), false);
  }

  SetOutputChannelConnections(0, NOutChannels(), false);
  if (data.outputs != nullptr) {
    int first = 0;
    for (int32 b = 0; b < data.num_outputs && first < NOutChannels(); ++b) {
      const AudioBusBuffers& bus = data.outputs[b];
      const int channels = std::clamp(bus.num_channels, 0, NOutChannels() - first);
      const Bus* announced = audio_outputs_.At(b);
      if (announced != nullptr && announced->active) {
        SetOutputChannelConnections(first, channels, true);
        AttachOutputBuffers(first, channels, Channels<Sample>(bus));
      }
      first += channels;
    }
  }
  ProcessBuffers<Sample>(frames, IsBypassed() ? BlockRun::kPassThrough : BlockRun::kProcess);
}

namespace {
template <class Sample>
void CopyInputBus(ProcessData& data) {
  const size_t frames = static_cast<size_t>(data.num_samples);
  const bool has_input = data.inputs != nullptr && data.num_inputs > 0;
  Sample** in = has_input ? Channels<Sample>(data.inputs[0]) : nullptr;
  const int32 in_channels = has_input ? data.inputs[0].num_channels : 0;
  Sample** out = Channels<Sample>(data.outputs[0]);
  for (int32 c = 0; out != nullptr && c < data.outputs[0].num_channels; ++c) {
    if (out[c] == nullptr) continue;
    if (in != nullptr && c < in_channels && in[c] != nullptr)
      std::copy_n(in[c], frames, out[c]);
    else
      std::fill_n(out[c], frames, Sample(0));
  }
}
}  // namespace

void IPlugVST3::PassInputThrough(ProcessData& data) {
  if (data.outputs == nullptr || data.num_outputs <= 0 || data.num_samples <= 0) return;
  if (data.symbolic_sample_size == kSample64)
    CopyInputBus<double>(data);
  else if (data.symbolic_sample_size == kSample32)
    CopyInputBus<float>(data);
}

void IPlugVST3::SilenceOutputs(ProcessData& data) {
  if (data.outputs == nullptr || data.num_samples <= 0) return;
  if (data.symbolic_sample_size == kSample64)
    Silence<double>(data);
  else if (data.symbolic_sample_size == kSample32)
    Silence<float>(data);
}
