#pragma once

#include "tools/ruvo-render/StagedFile.h"

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Sample layout of a file as the renderer sees it: a libsndfile format word
// plus what follows from it for exact sample conversion.
struct SoundFormat {
  int format = 0;       // SF_FORMAT_* container | subtype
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
// the input's subtype when that container can hold it, else 24-bit PCM.
SoundFormat output_format_for(const std::filesystem::path& path, const SoundFormat& input, bool force_float);

// An audio file open for reading. Integer samples are scaled by 2^(bits-1)
// so that writing them back at the same depth gives the same bytes.
class InputSound {
public:
  explicit InputSound(const std::filesystem::path& path);
  ~InputSound();
  InputSound(const InputSound&) = delete;
  InputSound& operator=(const InputSound&) = delete;

  const SoundFormat& format() const { return fmt; }
  int64_t frames() const { return frame_count; }

  // Reads up to `frames` interleaved frames; returns how many were read.
  int64_t read(double* interleaved, int64_t frames);

private:
  std::string name;
  SNDFILE* file = nullptr;
  SoundFormat fmt;
  int64_t frame_count = 0;
  std::vector<int32_t> int_scratch;
};

// An audio file written through a StagedFile: it appears under its name
// only through commit().
class StagedOutput {
public:
  StagedOutput(const std::filesystem::path& destination, const SoundFormat& format);
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  void write(const double* interleaved, int64_t frames);
  void commit();

  // Samples beyond full scale (or NaN) that an integer format had to clip.
  int64_t clipped_samples() const { return clipped; }
  const SoundFormat& format() const { return fmt; }

private:
  StagedFile staged;
  SNDFILE* file = nullptr;
  SoundFormat fmt;
  int64_t clipped = 0;
  std::vector<int32_t> int_scratch;
};

// True when both names lead to the same existing file, however spelled
// (relative or absolute, "..", symbolic or hard links).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);
