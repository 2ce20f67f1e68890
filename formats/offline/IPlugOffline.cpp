#include "formats/offline/IPlugOffline.h"

#include <cmath>

#include "formats/offline/RuvoPlugAdapter.h"
#include "kit/Denormals.h"

using Lock = std::lock_guard<std::recursive_mutex>;

IPlugOffline::IPlugOffline(const PlugInstanceInfo&, const PlugIdentity& identity)
    : IPlugBase(identity, kInterfaceOffline) {
  SetInputChannelConnections(0, NInChannels(), true);
  SetOutputChannelConnections(0, NOutChannels(), true);
}

void IPlugOffline::Setup(double sample_rate, int max_block_size) {
  const SetupHold hold = HoldForSetup();
  SetSampleRate(sample_rate);
  SetMaxBlockSize(max_block_size);
  Reset();
}

template <class Sample>
void IPlugOffline::Process(Sample** inputs, Sample** outputs, int frames) {
  DenormalsGuard guard;
  // Not real time: the block waits for a change in progress and takes the
  // marked ones with it.
  const SetupHold hold = HoldForSetup();
  ApplyMarkedChanges();
  SetInputChannelConnections(0, NInChannels(), true);
  SetOutputChannelConnections(0, NOutChannels(), true);
  AttachInputBuffers(0, NInChannels(), inputs, frames);
  AttachOutputBuffers(0, NOutChannels(), outputs);
  ProcessBuffers<Sample>(frames, IsBypassed() ? BlockRun::kPassThrough : BlockRun::kProcess);
}

template void IPlugOffline::Process<float>(float**, float**, int);
template void IPlugOffline::Process<double>(double**, double**, int);

bool IPlugOffline::SetParameterValue(int index, double plain) {
  Lock lock(state_lock);
  IPlugParameter* p = GetParam(index);
  if (!p || std::isnan(plain)) return false;
  p->SetPlainByHost(plain);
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
  return std::vector<uint8_t>(chunk.Data(), chunk.Data() + chunk.Size());
}

bool IPlugOffline::LoadStateBytes(const uint8_t* data, int size) {
  Lock lock(state_lock);
  IPlugChunk chunk;
  chunk.Assign(data, size);
  const int pos = LoadState(&chunk, 0);
  RefreshEditor();
  return pos >= 0;
}
