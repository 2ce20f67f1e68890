/*
 * Recognises a container by its leading bytes and collects what its header declares from a prefix
 * of the file. WAV and AIFF are walked chunk by chunk, while FLAC keeps its facts at a fixed
 * place. Fields are read only where the prefix holds them, and whatever is not found keeps its
 * default, so a short prefix gives fewer facts rather than an error.
 */
#include "tools/ruvo-render/HeaderProbe.h"

#include <cmath>
#include <cstring>

namespace {

// Little-endian, for n up to 4: the bytes 44 AC 00 00 give 44100.
uint32_t le(const unsigned char* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

uint64_t be(const unsigned char* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

bool tag(const unsigned char* p, const char* four) { return std::memcmp(p, four, 4) == 0; }

constexpr uint32_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

HeaderFacts probe_wav(const unsigned char* b, size_t size) {
  HeaderFacts f;
  f.recognised = true;
  uint32_t coding = 0, block_align = 0, data_bytes = 0, fact_frames = 0;
  uint64_t long_data_bytes = 0;  // RF64's, in its ds64 chunk
  int64_t data_at = 0;
  bool data = false, fact = false;
  // The walk stops at the data chunk, so format, fact and ds64 chunks count only when they come
  // before it.
  for (size_t at = 12; at + 8 <= size && !data;) {
    const uint32_t length = le(b + at + 4, 4);
    const unsigned char* body = b + at + 8;
    // What the prefix still holds after the chunk header. The checks use this and not the declared
    // length, which may reach far beyond the buffer.
    const size_t room = size - at - 8;
    if (tag(b + at, "fmt ") && room >= 16) {
      f.has_format = true;
      coding = le(body, 2);
      f.channels = le(body + 2, 2);
      f.sample_rate = le(body + 4, 4);
      block_align = le(body + 12, 2);
    } else if (tag(b + at, "ds64") && room >= 16) {
      long_data_bytes = (uint64_t{le(body + 12, 4)} << 32) | le(body + 8, 4);
    } else if (tag(b + at, "fact") && room >= 4) {
      fact_frames = le(body, 4);
      fact = true;
    } else if (tag(b + at, "data")) {
      data_bytes = length;
      data = true;
      data_at = static_cast<int64_t>(at + 8);
      // The offset of the size field itself, not of the audio: a data chunk at 36 gives 40, with
      // its audio from 44.
      if (length == 0) f.open_length_at = static_cast<int64_t>(at + 4);
    }
    // Chunks are padded to an even size: one of length 5 at offset 12 puts the next at 12 + 8 + 5
    // + 1 = 26.
    at += 8 + static_cast<size_t>(length) + (length & 1);
  }
  // 0 and 0xFFFFFFFF mark a header written before the length was known.
  if (tag(b, "RF64")) {
    // RF64 takes its size from ds64 alone; without one, the frame count and the end stay open.
    if (long_data_bytes > 0 && block_align > 0) f.frames = static_cast<int64_t>(long_data_bytes / block_align);
    if (data && long_data_bytes > 0) f.audio_end = data_at + static_cast<int64_t>(long_data_bytes);
  } else if (data && data_bytes != 0 && data_bytes != 0xFFFFFFFFu) {
    f.audio_end = data_at + data_bytes;
    // Only these codings have a fixed size per frame, so 400 bytes with a block of 4 are 100
    // frames. For others the fact chunk gives the count.
    if ((coding == kPcm || coding == kFloat || coding == kExtensible) && block_align > 0)
      f.frames = data_bytes / block_align;
    else if (fact)
      f.frames = fact_frames;
  }
  return f;
}

// An 80-bit IEEE extended number, as AIFF stores its sample rate.
double extended(const unsigned char* p) {
  const bool negative = (p[0] & 0x80) != 0;
  const int exponent = static_cast<int>(be(p, 2) & 0x7FFF);
  const uint64_t mantissa = be(p + 2, 8);
  // The shift drops the explicit integer bit; a zero remainder means infinity, anything else NaN.
  if (exponent == 0x7FFF) return (mantissa << 1) == 0 ? (negative ? -HUGE_VAL : HUGE_VAL) : NAN;
  // The mantissa is an integer with 63 fraction bits, hence the extra 63. For 44100 the exponent
  // is 16398 and the mantissa 0xAC44 << 48, so the scale is 2^-48 and 0xAC44 remains.
  const double magnitude = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return negative ? -magnitude : magnitude;
}

HeaderFacts probe_aiff(const unsigned char* b, size_t size) {
  HeaderFacts f;
  f.recognised = true;
  for (size_t at = 12; at + 8 <= size;) {
    const uint64_t length = be(b + at + 4, 4);
    if (tag(b + at, "COMM") && size - at - 8 >= 18) {
      const unsigned char* body = b + at + 8;
      f.has_format = true;
      f.channels = static_cast<int64_t>(be(body, 2));
      f.frames = static_cast<int64_t>(be(body + 2, 4));
      f.sample_rate = extended(body + 8);
      break;
    }
    at += 8 + static_cast<size_t>(length) + (length & 1);
  }
  return f;
}

HeaderFacts probe_flac(const unsigned char* b, size_t size) {
  HeaderFacts f;
  f.recognised = true;
  // STREAMINFO comes first: 4-byte block header, then rate (20 bits),
  // channels - 1 (3), bits - 1 (5) and total frames (36) from byte 10.
  if (size < 8 + 18 || (b[4] & 0x7F) != 0) return f;
  // The four fields fill exactly 64 bits, so one word holds them all: shifting by 44 (3 + 5 + 36)
  // leaves the rate, and by 41 puts the channel bits lowest. A stored 1 means two channels.
  const uint64_t packed = be(b + 8 + 10, 8);
  f.has_format = true;
  f.sample_rate = static_cast<double>(packed >> 44);
  f.channels = static_cast<int64_t>((packed >> 41) & 0x7) + 1;
  const int64_t total = static_cast<int64_t>(packed & 0xFFFFFFFFFull);
  // A total of 0 means that the encoder did not know the length.
  f.frames = total > 0 ? total : -1;
  return f;
}

}  // namespace

HeaderFacts probe_header(const unsigned char* b, size_t size) {
  // Twelve bytes cover the container tag, its size and the form type; the chunk walks start right
  // after them.
  if (size >= 12 && (tag(b, "RIFF") || tag(b, "RF64")) && tag(b + 8, "WAVE")) return probe_wav(b, size);
  if (size >= 12 && tag(b, "FORM") && (tag(b + 8, "AIFF") || tag(b + 8, "AIFC"))) return probe_aiff(b, size);
  if (size >= 4 && tag(b, "fLaC")) return probe_flac(b, size);
  return {};
}
