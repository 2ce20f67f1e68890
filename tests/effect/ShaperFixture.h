#pragma once
// Helpers shared by the effect tests: an instance driven as a host drives it.

#include "effect/RuvoTransientShaper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

inline std::unique_ptr<RuvoTransientShaper> MakeShaper() {
  return std::unique_ptr<RuvoTransientShaper>(static_cast<RuvoTransientShaper*>(MakePlug(PlugInstanceInfo{})));
}

// Set up and with every parameter applied and the gain table settled, as a
// host leaves the effect before its first block.
inline std::unique_ptr<RuvoTransientShaper> OpenShaper(std::unique_ptr<RuvoTransientShaper> shaper, double rate,
                                                       int max_block) {
  shaper->Setup(rate, max_block);
  shaper->ApplyAllParameters();
  shaper->WaitForBackgroundWork();
  return shaper;
}

inline std::unique_ptr<RuvoTransientShaper> MakeOpenedShaper(double rate = 44100.0, int max_block = 4096) {
  return OpenShaper(MakeShaper(), rate, max_block);
}

// The linked shaper over `channels` channels: the stereo product for two.
inline std::unique_ptr<RuvoTransientShaper> MakeOpenedLinkedShaper(int channels, double rate = 44100.0,
                                                                   int max_block = 4096) {
  RuvoPlugAdapter* plug =
      channels == 2 ? MakeStereoPlug(PlugInstanceInfo{}) : MakeLinkedPlug(PlugInstanceInfo{}, channels);
  return OpenShaper(std::unique_ptr<RuvoTransientShaper>(static_cast<RuvoTransientShaper*>(plug)), rate, max_block);
}

// Processes one input per channel through the path of Sample (float: the
// 32-bit path) in blocks whose sizes cycle through `blocks`.
template <class Sample>
std::vector<std::vector<Sample>> RenderChannels(RuvoTransientShaper& shaper,
                                                const std::vector<std::vector<Sample>>& inputs,
                                                const std::vector<int>& blocks) {
  const size_t length = inputs[0].size();
  std::vector<std::vector<Sample>> outputs(inputs.size(), std::vector<Sample>(length, Sample(-12345)));
  std::vector<Sample*> ins(inputs.size()), outs(inputs.size());
  size_t done = 0;
  for (size_t k = 0; done < length; ++k) {
    const int n = static_cast<int>(std::min<size_t>(blocks[k % blocks.size()], length - done));
    for (size_t c = 0; c < inputs.size(); ++c) {
      ins[c] = const_cast<Sample*>(inputs[c].data() + done);
      outs[c] = outputs[c].data() + done;
    }
    shaper.Process(ins.data(), outs.data(), n);
    done += n;
  }
  return outputs;
}

inline std::vector<double> Render64(RuvoTransientShaper& shaper, const std::vector<double>& input,
                                    const std::vector<int>& blocks) {
  return RenderChannels<double>(shaper, {input}, blocks)[0];
}

inline std::vector<float> Render32(RuvoTransientShaper& shaper, const std::vector<float>& input, int block) {
  return RenderChannels<float>(shaper, {input}, {block})[0];
}

// A fixed test signal: silence, a decaying tone burst, a loud noise burst,
// quiet noise and a step, from a fixed-seed generator.
inline std::vector<double> DrumLikeSignal(size_t length = 8820) {
  std::vector<double> x(length, 0.0);
  uint32_t seed = 12345u;
  auto noise = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
  };
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i);
    if (i >= 100 && i < 2300) x[i] = 0.5 * std::sin(t * 0.142) * std::exp(-(t - 100) / 600.0);
    if (i >= 2600 && i < 4200) x[i] = 0.8 * noise() * std::exp(-(t - 2600) / 300.0);
    if (i >= 4200 && i < 6500) x[i] = 0.01 * noise();
    if (i >= 6500 && i < 7500) x[i] = 0.3;
    if (i >= 7500) x[i] = 0.05 * std::sin(t * 0.05);
  }
  return x;
}
