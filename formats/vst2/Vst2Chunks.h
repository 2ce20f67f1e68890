#pragma once
// The chunks a VST2 host stores: a program is the chunk header and the
// parameter state; a bank is the header and every preset slot, the live
// state stored into the current slot first. Each call holds state_lock.

#include "kit/IPlugBase.h"

// Both clear chunk first.
bool SaveProgramChunk(IPlugBase& plug, IPlugChunk* chunk);
bool SaveBankChunk(IPlugBase& plug, IPlugChunk* chunk);
// On bytes already copied into chunk; answer the final position (>= 0 on
// success, after which the editor is refreshed). A bank older than the
// kit's chunk version is read as a program.
int LoadProgramChunk(IPlugBase& plug, const IPlugChunk* chunk);
int LoadBankChunk(IPlugBase& plug, const IPlugChunk* chunk);
