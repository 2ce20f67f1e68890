#pragma once
// Text conversions between the kit's 8-bit texts and the interface's
// fixed 16-bit fields.

#include <string>

#include "platform/vst3/Base.h"

namespace vst3 {

// Widens an 8-bit text into a 16-bit field of `capacity` units: at most
// capacity - 1 characters, always terminated.
void WidenInto(const char* text, char16* out, int capacity);

inline void WidenInto(const char* text, String128 out) { WidenInto(text, out, 128); }

// Copies an 8-bit text into a fixed field: at most capacity - 1 bytes,
// always terminated.
void CopyInto(const char* text, char* out, int capacity);

// Narrows a terminated 16-bit text of at most `max_units` units to 8 bits
// by dropping the upper byte of each unit.
std::string Narrow(const char16* text, int max_units);

// Length of a terminated 16-bit text, at most max_units.
int Length16(const char16* text, int max_units);

}  // namespace vst3
