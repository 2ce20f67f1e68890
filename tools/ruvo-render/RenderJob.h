#pragma once
// One input rendered into one output, as a unit of work that may run on any
// thread: its own input, output and effect instances.

#include "tools/ruvo-render/Shaping.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct RenderSettings {
  ResolvedSettings shaping;
  int block = 512;
  bool single_precision = false;
  bool float_output = false;
  bool strict = false;  // an input shorter than its header is an error
  bool link = false;    // one linked instance for all channels
};

// Audio rendered so far, summed over every running job.
struct RenderProgress {
  std::atomic<int64_t> audio_microseconds{0};
  std::atomic<int> files_done{0};
};

// One input and its output, as planned by plan_single or plan_batch.
struct FileJob {
  std::string input, output;
  int input_fd = -1, output_fd = -1;  // descriptor_named(): "-", /dev/stdout, /dev/fd/N
  bool keep_input_type = false;       // a batch output, named after its input
};

struct RenderResult {
  bool ok = false;
  std::string error;                  // our sentence, naming the file
  std::vector<std::string> warnings;  // naming the file
  int64_t frames = 0;                 // frames read and written
  int sample_rate = 0;
  std::string format;  // the output's, described
};

// Never throws: failures come back in the result, with nothing written.
RenderResult render_file(const FileJob& job, const RenderSettings& settings, RenderProgress& progress);

// "1 frame", "2 frames".
std::string count_of(int64_t n, const char* singular, const char* plural);
