#pragma once
// The plug-in's port layout, shared by the DSP and the UI module: the
// parameters in index order, the enabled (bypass) port, the host's
// free-wheeling flag, then the mono audio input and output.

#include <cstdint>

namespace lv2ports {

inline uint32_t Control(int param) { return static_cast<uint32_t>(param); }
inline uint32_t Enabled(int n_params) { return static_cast<uint32_t>(n_params); }
inline uint32_t Freewheel(int n_params) { return static_cast<uint32_t>(n_params) + 1; }
inline uint32_t AudioIn(int n_params) { return static_cast<uint32_t>(n_params) + 2; }
inline uint32_t AudioOut(int n_params) { return static_cast<uint32_t>(n_params) + 3; }
inline uint32_t Count(int n_params) { return static_cast<uint32_t>(n_params) + 4; }

}  // namespace lv2ports
