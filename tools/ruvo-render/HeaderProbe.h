#pragma once

#include <cstddef>
#include <cstdint>

// What a WAV, AIFF or FLAC header declares, read from the file's first
// bytes without the audio library: to name a bad sample rate or channel
// count in our own words, and to notice a file shorter than its header.
struct HeaderFacts {
  bool recognised = false;  // one of the three containers
  bool has_format = false;  // its format chunk ('fmt ', COMM, STREAMINFO) was found
  double sample_rate = -1;  // as stored; AIFF's may be 0, fractional or infinite
  int64_t channels = -1;
  int64_t frames = -1;          // declared length; -1 when the header leaves it open
  int64_t open_length_at = -1;  // WAV: offset of a data size of 0, which writers leave when streaming
  int64_t audio_end = -1;       // WAV: where its declared audio ends; -1 when left open
};

HeaderFacts probe_header(const unsigned char* bytes, size_t size);
