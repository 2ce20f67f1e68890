#pragma once
// One audio block as every format runs it: the graph taken for the block
// (IPlugBase::AudioBlock, which never waits in real time), the adapter's
// own preparation (parameter changes, events) and the changes marked since
// the last block, then silence for an input the host gives no buffer, the
// host buffers attached to the channels, the effect (or the bypass
// pass-through) and, when anything throws, silence. An adapter only
// translates its host's call into a HostBlock.

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <span>

#include "kit/Denormals.h"
#include "kit/IPlugBase.h"

// Consecutive channels from first that a host serves with one array of
// count buffers (any of them may be null).
template <class Sample>
struct HostBus {
  Sample** buffers = nullptr;
  int count = 0;
  int first = 0;
  // False for a bus the host switched off: it gets silence when a block
  // fails, and nothing else.
  bool active = true;
};

template <class Sample>
struct HostBlock {
  std::span<const HostBus<Sample>> inputs;
  std::span<const HostBus<Sample>> outputs;
  int frames = 0;
  // kProcess becomes the pass-through while the plug-in is bypassed.
  BlockRun run = BlockRun::kProcess;
  // True: the active buses decide which channels are connected, every other
  // channel is not. False: the connections stay as the host set them.
  bool connects_buses = true;
};

// kNever, the real-time adapters: the block only tries the locks. When a
// set-up call holds the graph the input passes through (kBusy); when another
// thread holds state_lock the block runs with the parameters it has.
// kWait, the offline adapter: the block waits for both locks.
enum class BlockWait { kWait, kNever };
enum class BlockOutcome { kProcessed, kBusy, kFailed };

namespace host_block {

template <class Sample>
void Silence(const HostBlock<Sample>& block) {
  if (block.run == BlockRun::kAccumulate || block.frames <= 0) return;
  for (const HostBus<Sample>& bus : block.outputs)
    for (int c = 0; bus.buffers && c < bus.count; ++c)
      if (Sample* buffer = bus.buffers[c]) std::fill_n(buffer, block.frames, Sample(0));
}

// Output channel i gets input channel i, silence where no input serves it;
// the accumulating call adds it. No channel record is read: they belong to
// the set-up call that holds the graph.
template <class Sample>
void PassInputThrough(const HostBlock<Sample>& block) {
  if (block.frames <= 0) return;
  auto input_of = [&](int channel) -> const Sample* {
    for (const HostBus<Sample>& bus : block.inputs)
      if (bus.active && bus.buffers && channel >= bus.first && channel < bus.first + bus.count)
        return bus.buffers[channel - bus.first];
    return nullptr;
  };
  for (const HostBus<Sample>& bus : block.outputs) {
    for (int c = 0; bus.active && bus.buffers && c < bus.count; ++c) {
      Sample* out = bus.buffers[c];
      const Sample* in = input_of(bus.first + c);
      if (!out) continue;
      for (int k = 0; k < block.frames; ++k) {
        const Sample x = in ? in[k] : Sample(0);
        out[k] = block.run == BlockRun::kAccumulate ? out[k] + x : x;
      }
    }
  }
}

// Which channels a block's buses connect: each active bus's, every other
// channel not. Only a channel whose connection changes is touched (most
// hosts keep theirs from block to block).
template <class Sample, class Connected, class SetConnection>
void ConnectBuses(std::span<const HostBus<Sample>> buses, int channels, Connected connected, SetConnection set) {
  for (int c = 0; c < channels; ++c) {
    bool on = false;
    for (const HostBus<Sample>& bus : buses)
      on = on || (bus.active && c >= bus.first && int64_t{c} < int64_t{bus.first} + bus.count);
    if (on != connected(c)) set(c, on);
  }
}

// True when an input channel gets no host buffer in this block: it would
// read its scratch buffer, which may still hold an earlier 32-bit block.
template <class Sample>
bool MissesInput(const IPlugBase& plug, std::span<const HostBus<Sample>> inputs) {
  int served = 0;
  for (const HostBus<Sample>& bus : inputs) {
    if (!bus.active) continue;
    int next = 0;
    for (int i = std::max(bus.first, 0); i < std::min(bus.first + bus.count, plug.NInChannels()); ++i) {
      if (!plug.IsInChannelConnected(i)) continue;
      if (bus.buffers && bus.buffers[next]) ++served;
      ++next;
    }
  }
  return served < plug.NInChannels();
}

// True when the block's one input bus and one output bus hand a buffer to
// every channel, in order from the first, and the plug-in can run the block
// whole (IPlugBase::RunsWhole): then connecting the buses changes nothing
// and no input misses its buffer.
template <class Sample>
bool ServesEveryChannel(const IPlugBase& plug, const HostBlock<Sample>& block) {
  const auto serves = [](std::span<const HostBus<Sample>> buses, int channels) {
    if (buses.size() != 1) return false;
    const HostBus<Sample>& bus = buses[0];
    if (!bus.active || !bus.buffers || bus.first != 0 || bus.count < channels) return false;
    for (int c = 0; c < channels; ++c)
      if (!bus.buffers[c]) return false;
    return true;
  };
  return plug.RunsWhole(block.frames) && serves(block.inputs, plug.NInChannels()) &&
         serves(block.outputs, plug.NOutChannels());
}

}  // namespace host_block

// before_audio(hold) runs first, for frames of 0 too; it may throw. It
// calls hold.TakeState() before it changes the parameter records or
// presets, and when that answers false leaves them alone or hands them on
// to a later block. offline() is asked once the changes are applied, in a
// block with frames that applied changes or finds background work under
// way (the gain table a change asked for; without it there is nothing to
// wait for, and the VST2 question is a host call): true (a bounce) makes
// the block wait for that work, so its output never depends on thread
// timing.
template <class Sample, class BeforeAudio, class Offline>
BlockOutcome RunHostBlock(IPlugBase& plug, const HostBlock<Sample>& block, BlockWait wait, BeforeAudio&& before_audio,
                          Offline&& offline) noexcept {
  // The one place a block takes the instance's locks.
  IPlugBase::AudioBlock hold(plug, wait == BlockWait::kWait);
  if (!hold.OwnsGraph()) {
    host_block::PassInputThrough(block);
    return BlockOutcome::kBusy;
  }
  try {
    before_audio(hold);
    const bool applied = hold.ApplyMarkedChanges();
    if (block.frames <= 0) return BlockOutcome::kProcessed;
    if ((applied || plug.BackgroundWorkPending()) && offline()) plug.WaitForBackgroundWork();
    const BlockRun run = block.run == BlockRun::kProcess && plug.IsBypassed() ? BlockRun::kPassThrough : block.run;
    // The timed changes apply within the block only under state_lock, which
    // the block then keeps to its end: other threads wait for it, never it for them.
    if (host_block::ServesEveryChannel(plug, block) && !hold.AppliesTimedChanges()) {
      const DenormalsGuard flush(plug.CallerFlushedToZero());
      plug.ProcessWholeBlock<Sample>(flush, block.inputs[0].buffers, block.outputs[0].buffers, block.frames, run);
      return BlockOutcome::kProcessed;
    }
    if (block.connects_buses) {
      host_block::ConnectBuses(
          block.inputs, plug.NInChannels(), [&](int c) { return plug.IsInChannelConnected(c); },
          [&](int c, bool on) { plug.SetInputChannelConnections(c, 1, on); });
      host_block::ConnectBuses(
          block.outputs, plug.NOutChannels(), [&](int c) { return plug.IsOutChannelConnected(c); },
          [&](int c, bool on) { plug.SetOutputChannelConnections(c, 1, on); });
    }
    if (host_block::MissesInput(plug, block.inputs)) plug.ZeroScratchBuffers();
    const DenormalsGuard flush(plug.CallerFlushedToZero());  // one for the whole block, released last
    for (const HostBus<Sample>& bus : block.inputs)
      if (bus.active) plug.AttachInputBuffers(flush, bus.first, bus.count, bus.buffers, block.frames);
    for (const HostBus<Sample>& bus : block.outputs)
      if (bus.active) plug.AttachOutputBuffers(bus.first, bus.count, bus.buffers);
    plug.ProcessBuffers<Sample>(flush, block.frames, run, hold.AppliesTimedChanges());
    return BlockOutcome::kProcessed;
  } catch (...) {
    host_block::Silence(block);
    return BlockOutcome::kFailed;
  }
}

// A host call that hands one array per direction, entry k for the k-th
// connected channel.
template <class Sample>
struct SingleBusBlock {
  SingleBusBlock(const IPlugBase& plug, Sample** inputs, Sample** outputs, int frames, BlockRun run,
                 bool connects_buses)
      : input{inputs, plug.NInChannels()}, output{outputs, plug.NOutChannels()} {
    block.inputs = {&input, 1};
    block.outputs = {&output, 1};
    block.frames = frames;
    block.run = run;
    block.connects_buses = connects_buses;
  }
  SingleBusBlock(const SingleBusBlock&) = delete;
  SingleBusBlock& operator=(const SingleBusBlock&) = delete;

  HostBus<Sample> input;
  HostBus<Sample> output;
  HostBlock<Sample> block;
};
