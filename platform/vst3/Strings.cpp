/*
 * Bounded conversions between 8-bit and 16-bit text, in which a null text counts as empty and a
 * write into a fixed field ends with a terminator.
 */
#include "platform/vst3/Strings.h"

namespace vst3 {

void WidenInto(const char* text, char16* out, int capacity) {
  if (out == nullptr || capacity <= 0) return;
  int i = 0;
  // Going through unsigned char makes byte 0xE9 the unit 0x00E9, where a signed char would be
  // sign-extended to 0xFFE9.
  if (text != nullptr)
    for (; i < capacity - 1 && text[i] != '\0'; ++i) out[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
  out[i] = 0;
}

void CopyInto(const char* text, char* out, int capacity) {
  if (out == nullptr || capacity <= 0) return;
  int i = 0;
  if (text != nullptr)
    for (; i < capacity - 1 && text[i] != '\0'; ++i) out[i] = text[i];
  out[i] = '\0';
}

int Length16(const char16* text, int max_units) {
  int n = 0;
  if (text != nullptr)
    while (n < max_units && text[n] != 0) ++n;
  return n;
}

std::string Narrow(const char16* text, int max_units) {
  const int n = Length16(text, max_units);
  std::string out(static_cast<size_t>(n), '\0');
  for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = static_cast<char>(text[i] & 0xFF);
  return out;
}

}  // namespace vst3
