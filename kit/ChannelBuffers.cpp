/*
 * Moves each channel's slot, the sample pointer the block works through, between the channel's
 * scratch buffer and the host's memory. 64-bit host buffers go straight into the slots; 32-bit
 * inputs are converted into scratch, and 32-bit outputs are only remembered. Scratch must be sized
 * before attaching, and a change of size puts every slot back on scratch, so host buffers must
 * then be attached again.
 */
#include "kit/ChannelBuffers.h"

#include <cstdint>

namespace {

double*& Slot(InputChannel& ch) { return *ch.source; }
double*& Slot(OutputChannel& ch) { return *ch.destination; }

// Points the channel back at its scratch buffer and forgets host memory.
template <class Channel>
void Detach(Channel& ch) {
  Slot(ch) = ch.scratch.data();
  ch.host32 = nullptr;
  ch.host64 = nullptr;
}

// Calls fn(channel) for every existing channel in [first, first + count).
template <class Channel, class Fn>
void ForRange(std::vector<Channel>& channels, int first, int count, Fn fn) {
  // The sum is taken in 64 bits so a huge count cannot overflow. Indices below 0 are skipped:
  // first -1 and count 3 reach channels 0 and 1.
  const int64_t end = std::min<int64_t>(static_cast<int64_t>(first) + count, static_cast<int64_t>(channels.size()));
  for (int64_t i = std::max(first, 0); i < end; ++i) fn(channels[static_cast<size_t>(i)]);
}

// Calls fn(channel, host buffer) for the connected channels of the range; the
// next host buffer is taken only for a connected channel.
template <class Channel, class Buffer, class Fn>
void ForConnected(std::vector<Channel>& channels, int first, int count, Buffer** buffers, Fn fn) {
  int next = 0;
  // With channel 1 of 3 unconnected, buffers[0] goes to channel 0 and buffers[1] to channel 2. A
  // null array still calls fn, so buffers from an earlier attach are dropped.
  ForRange(channels, first, count, [&](Channel& ch) {
    if (ch.connected) fn(ch, buffers ? buffers[next++] : nullptr);
  });
}

template <class Channel>
void SetConnections(std::vector<Channel>& channels, int first, int count, bool connected) {
  ForRange(channels, first, count, [&](Channel& ch) {
    ch.connected = connected;
    if (!connected) Detach(ch);
  });
}

template <class Channel>
bool EveryConnected(const std::vector<Channel>& channels) {
  // An empty list counts as connected, so without inputs the outputs alone decide.
  return std::all_of(channels.begin(), channels.end(), [](const Channel& ch) { return ch.connected; });
}

}  // namespace

// The channel records are sized from the slot arrays, so those must stay declared first in the
// class. Negative counts become 0.
ChannelBuffers::ChannelBuffers(int n_in, int n_out)
    : input_ptrs_(static_cast<size_t>(std::max(n_in, 0)), nullptr),
      output_ptrs_(static_cast<size_t>(std::max(n_out, 0)), nullptr),
      inputs_(input_ptrs_.size()),
      outputs_(output_ptrs_.size()) {
  for (size_t i = 0; i < inputs_.size(); ++i) inputs_[i].source = &input_ptrs_[i];
  for (size_t i = 0; i < outputs_.size(); ++i) outputs_[i].destination = &output_ptrs_[i];
  all_connected_ = inputs_.empty() && outputs_.empty();
}

void ChannelBuffers::SetInputConnections(int first, int count, bool connected) {
  SetConnections(inputs_, first, count, connected);
  all_connected_ = EveryConnected(inputs_) && EveryConnected(outputs_);
}

void ChannelBuffers::SetOutputConnections(int first, int count, bool connected) {
  SetConnections(outputs_, first, count, connected);
  all_connected_ = EveryConnected(inputs_) && EveryConnected(outputs_);
}

double* ChannelBuffers::InputSlot(int i) const { return Input(i) ? input_ptrs_[static_cast<size_t>(i)] : nullptr; }
double* ChannelBuffers::OutputSlot(int i) const { return Output(i) ? output_ptrs_[static_cast<size_t>(i)] : nullptr; }

void ChannelBuffers::SetBlockSize(int n) {
  Scratch memory = MakeScratch(n);
  AdoptScratch(n, memory);
}

ChannelBuffers::Scratch ChannelBuffers::MakeScratch(int n) const {
  Scratch memory(inputs_.size() + outputs_.size());
  // When the size already matches, the inner vectors stay empty. If the block size changes before
  // the adoption, AdoptScratch allocates them itself.
  if (n >= 0 && n != BlockSize())
    for (auto& m : memory) m.assign(static_cast<size_t>(n), 0.0);
  return memory;
}

void ChannelBuffers::AdoptScratch(int n, Scratch& memory) {
  if (n < 0 || n == BlockSize()) return;
  const size_t size = static_cast<size_t>(n);
  if (memory.size() != inputs_.size() + outputs_.size()) memory.resize(inputs_.size() + outputs_.size());
  size_t k = 0;
  // Resizing moves the scratch memory: every slot goes back to it.
  auto adopt = [&](auto& ch) {
    std::vector<double>& fresh = memory[k++];
    if (fresh.size() != size) fresh.assign(size, 0.0);  // the size changed meanwhile
    ch.scratch.swap(fresh);
    Detach(ch);
  };
  for (auto& ch : inputs_) adopt(ch);
  for (auto& ch : outputs_) adopt(ch);
  // The relaxed store hands over only the number; the buffers themselves rely on the instance
  // lock.
  block_size_.store(n, std::memory_order_relaxed);
}

void ChannelBuffers::ZeroScratch() {
  for (auto& ch : inputs_) std::fill(ch.scratch.begin(), ch.scratch.end(), 0.0);
  for (auto& ch : outputs_) std::fill(ch.scratch.begin(), ch.scratch.end(), 0.0);
}

void ChannelBuffers::DetachAll() {
  // Host memory is only valid for one block: no slot keeps pointing at it.
  for (auto& ch : inputs_) Detach(ch);
  for (auto& ch : outputs_) Detach(ch);
}

// Of 700 frames with a block size of 512, the first 512 are converted here; RunPiece converts the
// rest when it reaches a later piece.
template <class Sample>
void ChannelBuffers::AttachInputs(int first, int count, Sample** buffers, int frames) {
  // The scratch buffer holds one block; longer blocks convert piece by piece.
  const int convert = std::clamp(frames, 0, BlockSize());
  ForConnected(inputs_, first, count, buffers, [&](InputChannel& ch, Sample* host) {
    // Detaching first clears the host pointers of both sample types, so a 64-bit buffer does not
    // linger after a switch to 32-bit.
    Detach(ch);
    HostBuffer<Sample>(ch) = host;
    if (!host) return;
    if constexpr (kConvertsThroughScratch<Sample>)
      ConvertIn(host, ch.scratch.data(), convert);
    else
      Slot(ch) = host;
  });
}

// For 32-bit samples the slot stays on scratch and only the host pointer is kept; RunPiece
// converts the results into it after the block.
template <class Sample>
void ChannelBuffers::AttachOutputs(int first, int count, Sample** buffers) {
  ForConnected(outputs_, first, count, buffers, [&](OutputChannel& ch, Sample* host) {
    Detach(ch);
    HostBuffer<Sample>(ch) = host;
    if constexpr (!kConvertsThroughScratch<Sample>)
      if (host) Slot(ch) = host;
  });
}

// The template bodies live in this source file, so other files can link only against the sample
// types instantiated here.
template void ChannelBuffers::AttachInputs<float>(int, int, float**, int);
template void ChannelBuffers::AttachInputs<double>(int, int, double**, int);
template void ChannelBuffers::AttachOutputs<float>(int, int, float**);
template void ChannelBuffers::AttachOutputs<double>(int, int, double**);
