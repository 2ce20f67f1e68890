#pragma once

#include "tools/ruvo-render/ByteStore.h"
#include "tools/ruvo-render/HeaderProbe.h"
#include "tools/ruvo-render/OutputTarget.h"

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Sample layout of a file as the renderer sees it: a libsndfile format word
// plus what follows from it for exact sample conversion.
struct SoundFormat {
  int format = 0;  // SF_FORMAT_* container | subtype
  int channels = 0;
  int sample_rate = 0;

  // Bits of an integer subtype (8, 16, 24, 32); 0 for float and other codings.
  int integer_bits() const;
  std::string describe() const;
};

// Containers the renderer reads and writes: WAV, AIFF, FLAC.
bool is_supported_container(int format);

// Output format for `path`: the container from its extension (falling back
// to the input's when it has none), 32-bit float when asked for, otherwise
// the input's subtype when that container can hold it sample for sample,
// else 24-bit PCM (block codings such as ADPCM pad their last block, so
// the output would not keep the length read).
SoundFormat output_format_for(const std::filesystem::path& path, const SoundFormat& input, bool force_float);

// An audio file open for reading: a path, or "-" for standard input.
// Files that cannot seek (pipes, FIFOs, devices) are read into memory
// first. Integer samples are scaled by 2^(bits-1) so that writing them back
// at the same depth gives the same bytes. Errors are RenderErrors in our
// words, naming the file.
class InputSound {
 public:
  explicit InputSound(const std::string& path);
  ~InputSound();
  InputSound(const InputSound&) = delete;
  InputSound& operator=(const InputSound&) = delete;

  const SoundFormat& format() const { return fmt; }
  // Frames the library will deliver, and what the header declared (-1: open).
  int64_t frames() const { return frame_count; }
  int64_t declared_frames() const { return header.frames; }
  const std::string& name() const { return label; }

  // Reads up to `frames` interleaved frames; returns how many were read.
  int64_t read(double* interleaved, int64_t frames);

 private:
  void open_input(const std::string& path);
  void open_failed();
  void release();

  std::string label;  // 'path' or standard input, for messages
  int fd = -1;
  std::unique_ptr<ByteStore> bytes;
  HeaderFacts header;
  SNDFILE* file = nullptr;
  SoundFormat fmt;
  int64_t frame_count = 0;
  int64_t frames_read = 0;
  std::vector<int32_t> int_scratch;
};

// An audio file written through an OutputTarget: it appears (or reaches
// its stream) only through commit().
class SoundOutput {
 public:
  SoundOutput(const std::string& destination, const SoundFormat& format);
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  void write(const double* interleaved, int64_t frames);
  void commit();

  // Samples beyond full scale (or NaN) that an integer format had to clip.
  int64_t clipped_samples() const { return clipped; }
  const SoundFormat& format() const { return fmt; }

 private:
  OutputTarget target;
  SNDFILE* file = nullptr;
  SoundFormat fmt;
  int64_t clipped = 0;
  std::vector<int32_t> int_scratch;
};
