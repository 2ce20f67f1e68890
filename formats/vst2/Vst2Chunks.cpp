/*
 * Wraps the plug-in's own serialization in a chunk header: a save writes the header before the
 * body, and a load reads past it and goes on from the position that leaves.
 */
#include "formats/vst2/Vst2Chunks.h"

bool SaveProgramChunk(IPlugBase& plug, IPlugChunk* chunk) {
  if (!chunk) return false;
  const auto hold = plug.HoldState();
  IPlugBase::WriteChunkHeader(chunk);
  return plug.SaveState(chunk);
}

bool SaveBankChunk(IPlugBase& plug, IPlugChunk* chunk) {
  if (!chunk) return false;
  const auto hold = plug.HoldState();
  IPlugBase::WriteChunkHeader(chunk);
  plug.ModifyCurrentPreset();
  return plug.SerializePresets(chunk);
}

int LoadProgramChunk(IPlugBase& plug, const IPlugChunk* chunk) {
  const auto hold = plug.HoldState();
  int pos = 0;
  IPlugBase::ReadChunkHeader(chunk, &pos);
  pos = plug.LoadState(chunk, pos);
  plug.ModifyCurrentPreset();
  if (pos >= 0) plug.RefreshEditor();
  return pos;
}

int LoadBankChunk(IPlugBase& plug, const IPlugChunk* chunk) {
  const auto hold = plug.HoldState();
  int pos = 0;
  const int version = IPlugBase::ReadChunkHeader(chunk, &pos);
  // LoadProgramChunk starts again at position 0, so it reads the header itself. It also takes the
  // hold a second time, which works because state_lock is recursive.
  if (version < kChunkVersion) return LoadProgramChunk(plug, chunk);
  pos = plug.UnserializePresets(chunk, pos);
  if (pos >= 0) plug.RefreshEditor();
  return pos;
}
