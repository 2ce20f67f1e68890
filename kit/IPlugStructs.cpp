/*
 * Copies text into bounded buffers, reading no further than they can hold, and spells out packed
 * version numbers.
 */
#include "kit/IPlugStructs.h"

size_t BoundedLength(const char* s, size_t max_len) {
  if (!s) return 0;
  size_t n = 0;
  while (n < max_len && s[n] != '\0') ++n;
  return n;
}

size_t CopyText(char* dst, size_t dst_size, const char* src) {
  if (!dst || dst_size == 0) return 0;
  const size_t n = BoundedLength(src, dst_size - 1);
  for (size_t i = 0; i < n; ++i) dst[i] = src[i];
  dst[n] = '\0';
  return n;
}

std::string VersionText(int32_t version) {
  // Masking after the shift drops the copied sign bits of a negative version; 0x00010203 gives
  // "1.2.3".
  return std::to_string((version >> 16) & 0xFFFF) + "." + std::to_string((version >> 8) & 0xFF) + "." +
         std::to_string(version & 0xFF);
}
