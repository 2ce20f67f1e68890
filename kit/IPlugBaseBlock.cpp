// The plug-in base's channel buffers and the block processing on them:
// host buffers attached and the effect run in pieces at the timed changes
// (the whole-block path most host blocks take is inline, in IPlugBase.h).

#include <algorithm>
#include <mutex>

#include "kit/Denormals.h"
#include "kit/IPlugBase.h"

void IPlugBase::SetInputChannelConnections(int first, int count, bool connected) {
  channels_.SetInputConnections(first, count, connected);
}

void IPlugBase::SetOutputChannelConnections(int first, int count, bool connected) {
  channels_.SetOutputConnections(first, count, connected);
}

double* IPlugBase::InputSlot(int i) const { return channels_.InputSlot(i); }
double* IPlugBase::OutputSlot(int i) const { return channels_.OutputSlot(i); }

void IPlugBase::SetMaxBlockSize(int n) {
  if (n < 0) return;
  // New scratch memory is made before the lock is taken and the old memory
  // freed after it is let go: the audio thread waits for the swap alone.
  ChannelBuffers::Scratch memory = channels_.MakeScratch(n);
  std::lock_guard<GraphOwner> graph(graph_);
  channels_.AdoptScratch(n, memory);
}

// The channel buffers belong to the graph's owner: the callers below hold it.
void IPlugBase::ZeroScratchBuffers() { channels_.ZeroScratch(); }

template <class Sample>
void IPlugBase::AttachInputBuffers(int first, int count, Sample** buffers, int frames) {
  const DenormalsGuard guard;
  AttachInputBuffers(guard, first, count, buffers, frames);
}

template <class Sample>
void IPlugBase::AttachInputBuffers(const DenormalsGuard&, int first, int count, Sample** buffers, int frames) {
  // 32-bit input converts under flush-to-zero too: a subnormal float reads as 0.
  channels_.AttachInputs(first, count, buffers, frames);
}

template <class Sample>
void IPlugBase::AttachOutputBuffers(int first, int count, Sample** buffers) {
  channels_.AttachOutputs(first, count, buffers);
}

template <class Sample>
void IPlugBase::ProcessBuffers(int frames, BlockRun run, bool apply_timed) {
  const DenormalsGuard guard;
  ProcessBuffers<Sample>(guard, frames, run, apply_timed);
}

template <class Sample>
void IPlugBase::ProcessBuffers(const DenormalsGuard&, int frames, BlockRun run, bool apply_timed) {
  ParameterSchedule& timed = timed_changes_;
  size_t next = 0;  // the first timed change not yet applied
  // Applies the changes due by offset; answers where the next one is due.
  const auto apply_due = [&](int offset) {
    // A block without state_lock leaves them all for the next block with it.
    if (!apply_timed) return frames;
    const size_t first = next;
    for (; next < timed.Size() && timed[next].due <= timed.Start() + offset; ++next)
      SetParameterFromHost(timed[next].index, timed[next].normalized);
    if (next > first && timed.Offline()) WaitForBackgroundWork();
    return next < timed.Size() ? static_cast<int>(std::min<int64_t>(timed[next].due - timed.Start(), frames)) : frames;
  };
  // Also when the block throws: what it applied is done.
  struct DropApplied {
    ParameterSchedule& schedule;
    const size_t& applied;
    ~DropApplied() { schedule.Drop(applied); }
  } drop{timed, next};
  channels_.Run<Sample>(
      frames, run, [&](double** inputs, double** outputs, int n) { RunBlock(run, inputs, outputs, n); }, apply_due);
}

void IPlugBase::ApplyTimedChangesNow() {
  for (size_t i = 0; i < timed_changes_.Size(); ++i)
    SetParameterFromHost(timed_changes_[i].index, timed_changes_[i].normalized);
  timed_changes_.Drop(timed_changes_.Size());
}

void IPlugBase::SetParameterFromHost(int index, double normalized) {
  IPlugParameter* param = GetParam(index);
  if (param == nullptr) return;
  param->SetNormalizedByHost(normalized);
  if (IGraphics* editor = GetGUI()) editor->ShowParameterValue(index, normalized, true);
  ParameterChanged(index);
}

template void IPlugBase::AttachInputBuffers<float>(int, int, float**, int);
template void IPlugBase::AttachInputBuffers<double>(int, int, double**, int);
template void IPlugBase::AttachOutputBuffers<float>(int, int, float**);
template void IPlugBase::AttachOutputBuffers<double>(int, int, double**);
template void IPlugBase::ProcessBuffers<float>(int, BlockRun, bool);
template void IPlugBase::ProcessBuffers<double>(int, BlockRun, bool);
template void IPlugBase::AttachInputBuffers<float>(const DenormalsGuard&, int, int, float**, int);
template void IPlugBase::AttachInputBuffers<double>(const DenormalsGuard&, int, int, double**, int);
template void IPlugBase::ProcessBuffers<float>(const DenormalsGuard&, int, BlockRun, bool);
template void IPlugBase::ProcessBuffers<double>(const DenormalsGuard&, int, BlockRun, bool);
