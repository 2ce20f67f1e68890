#pragma once

#include "tools/ruvo-render/ByteStore.h"
#include "tools/ruvo-render/HeaderProbe.h"
#include "tools/ruvo-render/SoundFiles.h"

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Each channel gets its own effect instance (about 2.3 MB): the bound that
// keeps a file's memory small whatever its header claims.
inline constexpr int kMaxChannels = 64;

// An audio file open for reading: a path, or a descriptor handed over ("-",
// /dev/stdin, /dev/fd/N), read from its current position. What cannot seek
// (pipes, FIFOs, devices) is first copied to an unnamed temporary file, once
// its first bytes show a WAV, AIFF or FLAC header; memory holds at most its
// first megabyte and one block of samples. Integer samples are scaled by 2^(bits-1) so that writing them
// back at the same depth gives the same bytes. Errors are RenderErrors in our
// words, naming the file.
//
// Length: the audio read is every frame up to the end of the file or up to
// the first frame that cannot be decoded. A header's length is a claim:
// shortfall() reports reading less than it declares, or damage. A length
// the header leaves open (a WAV data size of 0 or 0xFFFFFFFF, a FLAC total
// of 0, as streaming writers leave them) runs to the end of the audio and is
// no shortfall.
class InputSound {
 public:
  // `descriptor`: what descriptor_named() found for `path`, or -1.
  InputSound(const std::string& path, int descriptor);
  ~InputSound();
  InputSound(const InputSound&) = delete;
  InputSound& operator=(const InputSound&) = delete;

  const SoundFormat& format() const { return fmt; }
  // Frames there are to read, as far as can be told before reading them (a
  // FLAC of open length is decoded once to count them).
  int64_t frames() const { return frame_count; }
  const std::string& name() const { return label; }

  // Reads up to `frames` interleaved frames; returns how many were read, 0
  // at the end of the audio (or where it is damaged).
  int64_t read(double* interleaved, int64_t frames);
  // After the last read: the sentence for audio shorter than its header
  // says, or damaged; empty when there is none.
  std::string shortfall() const;

 private:
  void open_input(const std::string& path, int descriptor);
  int spool_stream(int source);
  std::string header_problem() const;
  [[noreturn]] void open_failed() const;
  void check_opened(const SF_INFO& info) const;
  int64_t count_frames();
  void release();

  std::string label;  // 'path' or standard input, for messages
  int fd = -1;        // opened or spooled here
  std::unique_ptr<DescriptorStore> bytes;
  HeaderFacts header;
  SNDFILE* file = nullptr;
  SoundFormat fmt;
  int64_t frame_count = 0;
  int64_t frames_read = 0;
  bool damaged = false;
  bool damage_at_end = false;  // the decoder failed where the file ends: cut short
  std::vector<int32_t> int_scratch;
};
