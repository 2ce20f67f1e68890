#pragma once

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

// Containers the renderer reads and writes: WAV (RF64 above 4 GiB), AIFF, FLAC.
bool is_supported_container(int format);

// Output format for `path`: the container from its extension; the input's
// when it has none, or, with `keep_input_type` (a batch output takes the
// input's name), when its extension names no type. 32-bit float when asked
// for, otherwise the input's subtype when that container can hold it sample
// for sample, else 24-bit PCM (block codings such as ADPCM pad their last
// block, so the output would not keep the length read).
// Size limits, for `frames` frames: a WAV that would reach 4 GiB is written
// as RF64; an AIFF that would is refused, as is a FLAC of 2^36 frames or more.
SoundFormat output_format_for(const std::filesystem::path& path, const SoundFormat& input, bool force_float,
                              int64_t frames, bool keep_input_type);

// An audio file written through an OutputTarget: it appears (or reaches
// its stream) only through commit().
class SoundOutput {
 public:
  // `descriptor`: what descriptor_named() found for `destination`, or -1.
  SoundOutput(const std::string& destination, int descriptor, const SoundFormat& format);
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  void write(const double* interleaved, int64_t frames);
  // Returns the warnings of OutputTarget::commit.
  std::vector<std::string> commit();

  // Samples beyond full scale (or NaN) that an integer format had to clip.
  int64_t clipped_samples() const { return clipped; }
  const SoundFormat& format() const { return fmt; }
  const std::string& label() const { return target.label(); }

 private:
  OutputTarget target;
  SNDFILE* file = nullptr;
  SoundFormat fmt;
  int64_t clipped = 0;
  std::vector<int32_t> int_scratch;
};
