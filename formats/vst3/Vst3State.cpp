#include "formats/vst3/Vst3State.h"

#include <cstring>

namespace {
void PutBypassWord(const IPlugBase& plug, IPlugChunk* chunk) { chunk->PutInt32(plug.IsBypassed() ? 1 : 0); }
}  // namespace

// The memory of a state is made before the lock is taken, so a save under
// it only copies.
int VST3StateSize(const IPlugBase& plug) {
  return plug.NParams() * static_cast<int>(sizeof(double)) + static_cast<int>(sizeof(int32_t));
}

void SaveVST3StateLockFree(const IPlugBase& plug, IPlugChunk* chunk) {
  chunk->Reserve(VST3StateSize(plug));
  chunk->Clear();
  for (int i = 0; i < plug.NParams(); ++i) chunk->PutDouble(plug.GetParam(i)->Value());
  PutBypassWord(plug, chunk);
}

bool SaveVST3State(IPlugBase& plug, IPlugChunk* chunk) {
  if (!chunk) return false;
  chunk->Reserve(VST3StateSize(plug));
  const auto hold = plug.HoldState();
  chunk->Clear();
  if (!plug.SaveState(chunk)) {
    chunk->Clear();
    return false;
  }
  PutBypassWord(plug, chunk);
  return true;
}

bool LoadVST3State(IPlugBase& plug, const void* data, int size) {
  IPlugChunk state;
  state.Reserve(VST3StateSize(plug));
  const auto hold = plug.HoldState();
  if (!data || size < 0) size = 0;
  plug.SaveState(&state);
  const int state_size = state.Size();
  if (state_size == 0) return false;
  // Bytes the host did not deliver keep the live values; a value cut in the
  // middle is not delivered either, rather than half old and half new.
  const int covered = size >= state_size ? state_size : size / 8 * 8;
  if (covered > 0) std::memcpy(state.Data(), data, static_cast<size_t>(covered));
  plug.LoadState(&state, 0);
  if (size - state_size < 4) return false;
  int32_t word = 0;
  std::memcpy(&word, static_cast<const uint8_t*>(data) + state_size, sizeof word);
  plug.SetBypassed(word != 0);
  plug.RefreshEditor();
  return true;
}
