#pragma once

#include <cstddef>
#include <cstdint>

// What a WAV, AIFF or FLAC header declares, read from the file's first
// bytes without the audio library: to name a bad sample rate or channel
// count in our own words, and to notice a file shorter than its header.
struct HeaderFacts {
  bool recognised = false;  // one of the three containers
  int64_t sample_rate = -1;
  int64_t channels = -1;
  int64_t frames = -1;  // declared length; -1 when the header leaves it open
};

HeaderFacts probe_header(const unsigned char* bytes, size_t size);
