#include "tools/ruvo-render/InputSound.h"

#include "tools/ruvo-render/Descriptors.h"
#include "tools/ruvo-render/RenderError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kProbeBytes = 1 << 20;

std::string rate_text(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, std::isfinite(rate) && rate == std::floor(rate) ? "%.0f" : "%g", rate);
  return text;
}

bool usable_rate(double rate) { return rate >= 1 && rate <= INT32_MAX; }

}  // namespace

InputSound::InputSound(const std::string& path, int descriptor)
    : label(path == "-" ? descriptor_label(descriptor) : "'" + path + "'") {
  // A constructor that throws runs no destructor: release what was opened.
  try {
    open_input(path, descriptor);
  } catch (...) {
    release();
    throw;
  }
}

InputSound::~InputSound() { release(); }

void InputSound::release() {
  if (file) sf_close(file);
  if (fd >= 0) close(fd);
  file = nullptr;
  fd = -1;
}

void InputSound::open_input(const std::string& path, int descriptor) {
  int source = descriptor;
  if (descriptor >= 0) {
    if (isatty(descriptor)) throw RenderError(label + " is a terminal; pipe or redirect a file into it");
  } else {
    fd = source = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      throw RenderError("cannot read " + label + ": " + (err == ENOENT ? "no such file" : std::strerror(err)));
    }
  }
  struct stat st {};
  fstat(source, &st);
  if (S_ISDIR(st.st_mode)) throw RenderError(label + " is a folder, not an audio file");
  // A regular file is read in place, unless it was handed over part-read.
  const bool in_place = S_ISREG(st.st_mode) && (descriptor < 0 || lseek(source, 0, SEEK_CUR) == 0);
  if (!in_place) {
    const int spool = spool_stream(source);
    if (fd >= 0) close(fd);
    fd = source = spool;
  }
  bytes = std::make_unique<DescriptorStore>(source);
  std::vector<unsigned char> head(kProbeBytes);
  head.resize(static_cast<size_t>(std::max<int64_t>(0, bytes->read(head.data(), kProbeBytes))));
  bytes->seek(0, SEEK_SET);
  header = probe_header(head.data(), head.size());
  if (!header.recognised) throw RenderError("cannot read " + label + ": not a WAV, AIFF or FLAC file");
  // A data size of 0 reads as no audio; 0xFFFFFFFF reads to the end.
  if (header.open_length_at >= 0) bytes->patch(header.open_length_at, {0xFF, 0xFF, 0xFF, 0xFF});

  SF_INFO info{};
  file = sf_open_virtual(DescriptorStore::io(), SFM_READ, &info, bytes.get());
  if (!file) open_failed();
  check_opened(info);
  fmt.format = info.format;
  fmt.channels = info.channels;
  fmt.sample_rate = info.samplerate;
  frame_count = info.frames == SF_COUNT_MAX ? count_frames() : info.frames;
}

// Copies a stream to an unnamed temporary file, refusing it at once when its
// first bytes are no header (/dev/zero, a text).
int InputSound::spool_stream(int source) {
  std::vector<unsigned char> head(kProbeBytes);
  size_t got = 0;
  while (got < head.size()) {
    DescriptorStore stream(source);
    const int64_t n = stream.read(head.data() + got, static_cast<int64_t>(head.size() - got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  const HeaderFacts facts = probe_header(head.data(), got);
  if (!facts.recognised) throw RenderError("cannot read " + label + ": not a WAV, AIFF or FLAC file");
  // A WAV is read as far as its header declares: a stream that goes on
  // (cat take.wav /dev/zero) fills no disk.
  const int64_t keep =
      facts.audio_end >= 0 ? std::min<int64_t>(facts.audio_end, static_cast<int64_t>(got)) : static_cast<int64_t>(got);
  const int spool = open_spool("reading " + label);
  DescriptorStore copy(spool);
  int err = copy.write(head.data(), keep) == keep ? 0 : copy.write_error();
  if (err == 0 && keep == static_cast<int64_t>(got))
    err = copy_descriptor(source, spool, label, facts.audio_end >= 0 ? facts.audio_end - keep : -1);
  if (err != 0) {
    close(spool);
    throw RenderError(err == ENOSPC || err == EDQUOT
                          ? "disk full in the temporary folder '" + spool_folder() + "' while reading " + label +
                                " (TMPDIR chooses the folder)"
                          : "cannot keep " + label + " in a temporary file: " + std::strerror(err));
  }
  lseek(spool, 0, SEEK_SET);
  return spool;
}

// What the probe tells about a header, in our words; empty when nothing is wrong.
std::string InputSound::header_problem() const {
  if (!header.recognised) return "not a WAV, AIFF or FLAC file";
  if (!header.has_format) return "its header does not say the sample format (no format chunk)";
  if (!usable_rate(header.sample_rate)) return "sample rate " + rate_text(header.sample_rate) + " is not usable";
  if (header.channels < 1) return "a header with no channels is not usable";
  return "";
}

void InputSound::open_failed() const {
  std::string why = header_problem();
  const int code = sf_error(nullptr);
  if (why.empty())
    why = code == SF_ERR_UNSUPPORTED_ENCODING  ? "its sample coding is not one that can be read"
          : code == SF_ERR_UNRECOGNISED_FORMAT ? "not a WAV, AIFF or FLAC file"
                                               : "its header is damaged";
  throw RenderError("cannot read " + label + ": " + why);
}

// The library accepts some headers that cannot be rendered (an AIFF rate of
// 0 or infinity) and any number of channels.
void InputSound::check_opened(const SF_INFO& info) const {
  std::string why = header.has_format ? header_problem() : std::string();
  if (why.empty() && !is_supported_container(info.format)) why = "not a WAV, AIFF or FLAC file";
  if (why.empty() && (info.samplerate < 1 || info.channels < 1)) why = "its header is damaged";
  if (why.empty() && info.channels > kMaxChannels)
    why = std::to_string(info.channels) + " channels are more than the " + std::to_string(kMaxChannels) +
          " a file may have (each channel runs through its own effect)";
  if (!why.empty()) throw RenderError("cannot read " + label + ": " + why);
}

int64_t InputSound::count_frames() {
  std::vector<double> block(static_cast<size_t>(4096 * fmt.channels));
  int64_t total = 0;
  for (sf_count_t n; (n = sf_readf_double(file, block.data(), 4096)) > 0;) total += n;
  sf_seek(file, 0, SEEK_SET);
  sf_error(file);  // a damaged end shows again when it is read for real
  return total;
}

int64_t InputSound::read(double* interleaved, int64_t frames) {
  if (damaged) return 0;
  const int bits = fmt.integer_bits();
  int64_t got = 0;
  if (bits == 0) {
    got = sf_readf_double(file, interleaved, frames);
  } else {
    // Integer samples come left-justified in 32 bits; dividing by 2^31 is
    // exact and is the inverse of what SoundOutput writes.
    int_scratch.resize(static_cast<size_t>(frames * fmt.channels));
    got = sf_readf_int(file, int_scratch.data(), frames);
    const double scale = 1.0 / 2147483648.0;
    for (int64_t i = 0; i < got * fmt.channels; ++i) interleaved[i] = int_scratch[i] * scale;
  }
  got = std::max<int64_t>(got, 0);
  if (sf_error(file) != SF_ERR_NO_ERROR) {
    damaged = true;
    damage_at_end = bytes->tell() >= bytes->length();
  }
  frames_read += got;
  return got;
}

std::string InputSound::shortfall() const {
  const int64_t declared = header.frames;
  if (damaged && !damage_at_end)
    return label + " is damaged after frame " + std::to_string(frames_read) +
           (declared > 0 ? " of " + std::to_string(declared) : std::string()) + "; the frames before it were rendered";
  if (declared >= 0 && frames_read < declared)
    return label + " is shorter than its header says: " + std::to_string(frames_read) + " of " +
           std::to_string(declared) + (declared == 1 ? " frame is" : " frames are") + " there";
  if (damaged) return label + " is cut short after frame " + std::to_string(frames_read);
  return "";
}
