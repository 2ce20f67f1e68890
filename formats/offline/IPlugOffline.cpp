/*
 * Lets a caller run the effect directly, on its own thread and without a host's callbacks. Setup
 * fixes rate and block size, Process then runs blocks, and parameter changes and state bytes go
 * through the same recursive state_lock, so a caller may already hold it.
 */
#include "formats/offline/IPlugOffline.h"

#include <cmath>
#include <stdexcept>

#include "formats/offline/RuvoPlugAdapter.h"
#include "kit/HostBlock.h"

using Lock = std::lock_guard<std::recursive_mutex>;

IPlugOffline::IPlugOffline(const PlugInstanceInfo&, const PlugIdentity& identity)
    : IPlugBase(identity, kInterfaceOffline) {
  SetInputChannelConnections(0, NInChannels(), true);
  SetOutputChannelConnections(0, NOutChannels(), true);
}

void IPlugOffline::Setup(double sample_rate, int max_block_size) {
  // Held to the end of the scope, so rate, block size and Reset form one step; Reset comes last to
  // see both new values.
  const SetupHold hold = HoldForSetup();
  SetSampleRate(sample_rate);
  SetMaxBlockSize(max_block_size);
  Reset();
}

template <class Sample>
void IPlugOffline::Process(Sample** inputs, Sample** outputs, int frames) {
  const SingleBusBlock<Sample> call(*this, inputs, outputs, frames, BlockRun::kProcess, true);
  // No host boundary here: the caller hears of a failed block, which the
  // kit has already turned into silence.
  if (RunHostBlock(
          *this, call.block, BlockWait::kWait, [](AudioBlock&) {}, false) == BlockOutcome::kFailed)
    throw std::runtime_error("the effect failed a block");
}

// The template's body is visible only here, so other sources link to these two instantiations.
template void IPlugOffline::Process<float>(float**, float**, int);
template void IPlugOffline::Process<double>(double**, double**, int);

bool IPlugOffline::SetParameterValue(int index, double plain) {
  Lock lock(state_lock);
  IPlugParameter* p = GetParam(index);
  // NaN compares false with both limits, so a plain clamp could let it through; infinities pass
  // this test.
  if (!p || std::isnan(plain)) return false;
  p->SetPlainByHost(plain);
  // Only the index is passed, so the new value must be stored first.
  ParameterValueChanged(index);
  return true;
}

bool IPlugOffline::SetParameterNormalized(int index, double normalized) {
  Lock lock(state_lock);
  IPlugParameter* p = GetParam(index);
  if (!p || std::isnan(normalized)) return false;
  p->SetNormalizedByHost(normalized);
  ParameterValueChanged(index);
  return true;
}

std::vector<uint8_t> IPlugOffline::SaveStateBytes() {
  Lock lock(state_lock);
  IPlugChunk chunk;
  SaveState(&chunk);
  // Copied out because the chunk ends with this call.
  return std::vector<uint8_t>(chunk.Data(), chunk.Data() + chunk.Size());
}

bool IPlugOffline::LoadStateBytes(const uint8_t* data, int size) {
  Lock lock(state_lock);
  IPlugChunk chunk;
  chunk.Assign(data, size);
  const int pos = LoadState(&chunk, 0);
  // Runs for a negative position too, so the editor shows whatever the load left.
  RefreshEditor();
  return pos >= 0;
}
