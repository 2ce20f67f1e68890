#pragma once
// Scoped flush-to-zero / denormals-are-zero for the audio path: decaying
// envelopes otherwise sit in subnormal numbers and cost several times more.

#include <cstdint>

class DenormalsGuard {
 public:
  DenormalsGuard();   // sets FTZ and DAZ
  ~DenormalsGuard();  // restores the caller's state
  DenormalsGuard(const DenormalsGuard&) = delete;
  DenormalsGuard& operator=(const DenormalsGuard&) = delete;

  // True when both FTZ and DAZ are set on this thread right now.
  static bool FlushToZeroActive();

 private:
  uint32_t saved_ = 0;
};
