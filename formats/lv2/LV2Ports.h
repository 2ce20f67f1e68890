#pragma once
// The plug-in's port layout, shared by the DSP and the UI module: the
// parameters in index order, the enabled (bypass) port, the host's
// free-wheeling flag, then one audio input per input channel and one audio
// output per output channel (for the mono effect: one of each).

#include <cstdint>

namespace lv2ports {

inline uint32_t Control(int param) { return static_cast<uint32_t>(param); }
inline uint32_t Enabled(int n_params) { return static_cast<uint32_t>(n_params); }
inline uint32_t Freewheel(int n_params) { return static_cast<uint32_t>(n_params) + 1; }
inline uint32_t AudioIn(int n_params, int channel) { return static_cast<uint32_t>(n_params + 2 + channel); }
inline uint32_t AudioOut(int n_params, int n_inputs, int channel) {
  return static_cast<uint32_t>(n_params + 2 + n_inputs + channel);
}

}  // namespace lv2ports
