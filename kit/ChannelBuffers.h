#pragma once
// The channel records between host buffers and the effect's block
// processing: connections, scratch buffers and the pointer arrays the block
// reads and writes, for 32-bit and 64-bit host samples alike.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "kit/IPlugStructs.h"
#include "kit/SampleConversion.h"

// How a run treats the host's output buffers.
enum class BlockRun { kProcess, kPassThrough, kAccumulate };

class ChannelBuffers {
 public:
  ChannelBuffers(int inputs, int outputs);
  ChannelBuffers(const ChannelBuffers&) = delete;
  ChannelBuffers& operator=(const ChannelBuffers&) = delete;

  int NInputs() const { return static_cast<int>(input_ptrs_.size()); }
  int NOutputs() const { return static_cast<int>(output_ptrs_.size()); }
  // Read without the instance lock to size new scratch memory.
  int BlockSize() const { return block_size_.load(std::memory_order_relaxed); }

  void SetInputConnections(int first, int count, bool connected);
  void SetOutputConnections(int first, int count, bool connected);
  // True when every channel, input and output, is connected.
  bool AllConnected() const { return all_connected_; }
  // nullptr when out of range; read by every block.
  const InputChannel* Input(int i) const {
    return i >= 0 && i < NInputs() ? &inputs_[static_cast<size_t>(i)] : nullptr;
  }
  const OutputChannel* Output(int i) const {
    return i >= 0 && i < NOutputs() ? &outputs_[static_cast<size_t>(i)] : nullptr;
  }
  double* InputSlot(int i) const;
  double* OutputSlot(int i) const;

  // Every scratch buffer becomes n zeros when n differs from the block size.
  void SetBlockSize(int n);
  // The same in two steps, so the memory is made (and the old one freed)
  // outside the instance lock: MakeScratch without it, AdoptScratch under
  // it, which swaps the old buffers into memory.
  using Scratch = std::vector<std::vector<double>>;
  Scratch MakeScratch(int n) const;
  void AdoptScratch(int n, Scratch& memory);
  void ZeroScratch();

  // Host buffers go to the connected channels in [first, first + count), in
  // order; a null array or entry leaves the channel on its scratch buffer.
  // 32-bit input is converted at once (at most one block of frames).
  template <class Sample>
  void AttachInputs(int first, int count, Sample** buffers, int frames);
  template <class Sample>
  void AttachOutputs(int first, int count, Sample** buffers);

  // Calls block(inputs, outputs, frames) on pieces of at most the block size
  // and brings 32-bit results back into the host's buffers; afterwards no
  // slot points at host memory. Before each piece, cut(offset) runs and
  // answers where the next piece must start at the latest (beyond the
  // block: no cut).
  template <class Sample, class Block, class Cut>
  void Run(int frames, BlockRun run, Block&& block, Cut&& cut);
  template <class Sample, class Block>
  void Run(int frames, BlockRun run, Block&& block) {
    Run<Sample>(frames, run, block, [frames](int) { return frames; });
  }

  // What attaching the host's arrays and Run do, for the usual block: every
  // channel connected (AllConnected), a host buffer for each of them in
  // order, none null, and 0 < frames <= the block size. The channel records
  // are not touched; afterwards no slot points at host memory.
  template <class Sample, class Block>
  void RunWhole(Sample* const* inputs, Sample* const* outputs, int frames, BlockRun run, Block&& block);

 private:
  template <class Sample, class Block>
  void RunPiece(int offset, int frames, BlockRun run, bool first_piece, Block& block);
  template <class Sample>
  void SilenceOutputs(int frames, BlockRun run);
  void DetachAll();
  // Every slot back on its scratch buffer.
  void ResetSlots() {
    for (size_t c = 0; c < inputs_.size(); ++c) input_ptrs_[c] = inputs_[c].scratch.data();
    for (size_t c = 0; c < outputs_.size(); ++c) output_ptrs_[c] = outputs_[c].scratch.data();
  }

  std::atomic<int32_t> block_size_{0};
  bool all_connected_ = true;
  // Never resized after construction: the channel records point into the
  // slot arrays, and callers hold pointers to the records.
  std::vector<double*> input_ptrs_;
  std::vector<double*> output_ptrs_;
  std::vector<InputChannel> inputs_;
  std::vector<OutputChannel> outputs_;
};

// The host buffer a channel holds for one sample type.
template <class Sample, class Channel>
auto& HostBuffer(Channel& ch) {
  if constexpr (kConvertsThroughScratch<Sample>)
    return ch.host32;
  else
    return ch.host64;
}

template <class Sample, class Block, class Cut>
void ChannelBuffers::Run(int frames, BlockRun run, Block&& block, Cut&& cut) {
  // Also when the block throws: no slot keeps pointing at host memory.
  struct DetachAtEnd {
    ChannelBuffers& buffers;
    ~DetachAtEnd() { buffers.DetachAll(); }
  } detach{*this};
  if (frames > 0) {
    const int block_size = BlockSize();
    if (block_size > 0) {
      // A host that passes more frames than it announced gets the block in
      // pieces that fit the scratch buffers instead of an overrun.
      for (int offset = 0; offset < frames;) {
        const int end = std::min({offset + block_size, frames, std::max(cut(offset), offset + 1)});
        RunPiece<Sample>(offset, end - offset, run, offset == 0, block);
        offset = end;
      }
    } else {
      SilenceOutputs<Sample>(frames, run);
    }
  }
}

template <class Sample, class Block>
void ChannelBuffers::RunPiece(int offset, int frames, BlockRun run, bool first_piece, Block& block) {
  for (auto& ch : inputs_) {
    const auto* host = HostBuffer<Sample>(ch);
    if (!host) continue;
    if constexpr (kConvertsThroughScratch<Sample>) {
      if (!first_piece) ConvertIn(host + offset, ch.scratch.data(), frames);
      *ch.source = ch.scratch.data();
    } else {
      *ch.source = const_cast<double*>(host) + offset;
    }
  }
  if constexpr (!kConvertsThroughScratch<Sample>) {
    for (auto& ch : outputs_)
      if (ch.host64) *ch.destination = ch.host64 + offset;
  }

  block(input_ptrs_.data(), output_ptrs_.data(), frames);

  if constexpr (kConvertsThroughScratch<Sample>) {
    for (auto& ch : outputs_) {
      if (ch.connected && ch.host32)
        ConvertOut(*ch.destination, ch.host32 + offset, frames, run == BlockRun::kAccumulate);
    }
  }
}

template <class Sample, class Block>
void ChannelBuffers::RunWhole(Sample* const* inputs, Sample* const* outputs, int frames, BlockRun run, Block&& block) {
  // Also when the block throws.
  struct ResetAtEnd {
    ChannelBuffers& buffers;
    ~ResetAtEnd() { buffers.ResetSlots(); }
  } reset{*this};
  const size_t n_in = input_ptrs_.size(), n_out = output_ptrs_.size();
  double** in = input_ptrs_.data();
  double** out = output_ptrs_.data();
  if constexpr (kConvertsThroughScratch<Sample>) {
    // The slots stay on the scratch buffers between blocks.
    for (size_t c = 0; c < n_in; ++c) ConvertIn(inputs[c], in[c], frames);
    block(in, out, frames);
    const bool accumulate = run == BlockRun::kAccumulate;
    for (size_t c = 0; c < n_out; ++c) ConvertOut(out[c], outputs[c], frames, accumulate);
  } else {
    for (size_t c = 0; c < n_in; ++c) in[c] = const_cast<double*>(inputs[c]);
    for (size_t c = 0; c < n_out; ++c) out[c] = outputs[c];
    block(in, out, frames);
  }
}

// No scratch memory yet: nothing can run, the host reads silence.
template <class Sample>
void ChannelBuffers::SilenceOutputs(int frames, BlockRun run) {
  if (run == BlockRun::kAccumulate) return;
  for (auto& ch : outputs_) {
    Sample* host = HostBuffer<Sample>(ch);
    if (ch.connected && host) std::fill(host, host + frames, Sample(0));
  }
}
