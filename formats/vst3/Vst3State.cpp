#include "formats/vst3/Vst3State.h"

#include <cstring>

namespace {
// The bytes of a state: its memory is made before the lock is taken, so the
// save under it only copies.
int StateRoom(const IPlugBase& plug) {
  return plug.NParams() * static_cast<int>(sizeof(double)) + static_cast<int>(sizeof(int32_t));
}
}  // namespace

bool SaveVST3State(IPlugBase& plug, IPlugChunk* chunk) {
  if (!chunk) return false;
  chunk->Reserve(StateRoom(plug));
  const auto hold = plug.HoldState();
  chunk->Clear();
  if (!plug.SaveState(chunk)) {
    chunk->Clear();
    return false;
  }
  chunk->PutInt32(plug.IsBypassed() ? 1 : 0);
  return true;
}

bool LoadVST3State(IPlugBase& plug, const void* data, int size) {
  IPlugChunk state;
  state.Reserve(StateRoom(plug));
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
