/*
 * Reads and writes audio files through libsndfile, with the bytes passing through a ByteStore
 * instead of a path. On the way in, the source is opened or read into memory, its header is
 * probed, and libsndfile then decodes from the same store. On the way out, samples are encoded
 * into an OutputTarget's store and published by commit(). Integer samples cross the library as
 * left-justified 32-bit values in both directions, which keeps scaling, rounding and clipping in
 * this code. The library handle uses the store until it is closed, so it is closed first.
 */
#include "tools/ruvo-render/SoundFiles.h"

#include "tools/ruvo-render/RenderError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

namespace fs = std::filesystem;

namespace {

const char* container_name(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
      return "WAV";
    case SF_FORMAT_WAVEX:
      return "WAV (extensible)";
    case SF_FORMAT_AIFF:
      return "AIFF";
    case SF_FORMAT_FLAC:
      return "FLAC";
    default:
      return "unknown container";
  }
}

const char* subtype_name(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
      return "8-bit PCM";
    case SF_FORMAT_PCM_U8:
      return "8-bit unsigned PCM";
    case SF_FORMAT_PCM_16:
      return "16-bit PCM";
    case SF_FORMAT_PCM_24:
      return "24-bit PCM";
    case SF_FORMAT_PCM_32:
      return "32-bit PCM";
    case SF_FORMAT_FLOAT:
      return "32-bit float";
    case SF_FORMAT_DOUBLE:
      return "64-bit float";
    default:
      return "other coding";
  }
}

std::string lower_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  // The lambda takes an unsigned char because tolower is undefined for negative values, which a
  // plain char may hold in a non-ASCII name.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// 16 bits give 32768, a power of two, so scaling by it does not round a double in the normal
// range.
double full_scale(int bits) { return std::ldexp(1.0, bits - 1); }

// Codings that store each sample on its own, so the output keeps the
// number of frames written.
bool sample_exact(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    // These two are lossy but store one code for each sample, so the length is kept. Block codings
    // fall to the default and are replaced by 24-bit PCM.
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return true;
    default:
      return false;
  }
}

constexpr size_t kProbeBytes = 1 << 20;

}  // namespace

int SoundFormat::integer_bits() const {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return 8;
    case SF_FORMAT_PCM_16:
      return 16;
    case SF_FORMAT_PCM_24:
      return 24;
    case SF_FORMAT_PCM_32:
      return 32;
    // Zero tells the read and write methods to let libsndfile convert to and from double itself.
    default:
      return 0;
  }
}

std::string SoundFormat::describe() const {
  return std::string(container_name(format)) + ", " + subtype_name(format) + ", " + std::to_string(sample_rate) +
         " Hz, " + std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

bool is_supported_container(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_FLAC:
      return true;
    default:
      return false;
  }
}

SoundFormat output_format_for(const fs::path& path, const SoundFormat& input, bool force_float) {
  const std::string ext = lower_extension(path);
  // The starting value stands when the path has no extension, which includes "-".
  int container = input.format & SF_FORMAT_TYPEMASK;
  if (ext == ".wav") {
    container = (container == SF_FORMAT_WAVEX) ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
  } else if (ext == ".aif" || ext == ".aiff") {
    container = SF_FORMAT_AIFF;
  } else if (ext == ".flac") {
    container = SF_FORMAT_FLAC;
  } else if (!ext.empty()) {
    throw RenderError("unknown output file type '" + ext + "' (use .wav, .aif, .aiff or .flac)");
  }
  SoundFormat out = input;
  // Only container and subtype are carried over, so an input's explicit byte order is dropped and
  // the container's usual one applies.
  out.format = container | (force_float ? SF_FORMAT_FLOAT : (input.format & SF_FORMAT_SUBMASK));
  SF_INFO check{};
  check.samplerate = out.sample_rate;
  check.channels = out.channels;
  check.format = out.format;
  if (force_float && !sf_format_check(&check))
    throw RenderError(std::string(container_name(container)) +
                      " cannot hold float samples; use a .wav or .aiff output");
  // A float WAV going to .flac lands here, because FLAC has no float samples, and becomes 24-bit.
  // If even that is refused, the channel count or rate is the cause named. Forced float never
  // falls back: it has thrown above.
  if (!sample_exact(out.format) || !sf_format_check(&check)) {
    out.format = container | SF_FORMAT_PCM_24;
    check.format = out.format;
    if (!sf_format_check(&check))
      throw RenderError(std::string(container_name(container)) + " cannot hold " + std::to_string(out.channels) +
                        " channels at " + std::to_string(out.sample_rate) + " Hz");
  }
  return out;
}

InputSound::InputSound(const std::string& path) : label(path == "-" ? "standard input" : "'" + path + "'") {
  // A constructor that throws runs no destructor: release what was opened.
  try {
    open_input(path);
  } catch (...) {
    release();
    throw;
  }
}

void InputSound::release() {
  // The handle goes before the descriptor, since its store may still read through it. Clearing
  // both members makes a second call harmless.
  if (file) sf_close(file);
  if (fd >= 0) close(fd);
  file = nullptr;
  fd = -1;
}

void InputSound::open_input(const std::string& path) {
  struct stat st {};
  if (path == "-") {
    if (isatty(STDIN_FILENO)) throw RenderError("standard input is a terminal; pipe or redirect a file into it");
    bytes = std::make_unique<MemoryStore>(read_all(STDIN_FILENO, label));
  } else {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // errno is saved first because building the message allocates and could change it.
      const int err = errno;
      throw RenderError("cannot read " + label + ": " + (err == ENOENT ? "no such file" : std::strerror(err)));
    }
    // If fstat fails, the zeroed mode matches neither test, and the input is read into memory like
    // a pipe.
    fstat(fd, &st);
    if (S_ISDIR(st.st_mode)) throw RenderError(label + " is a folder, not an audio file");
    if (S_ISREG(st.st_mode))
      bytes = std::make_unique<DescriptorStore>(fd);
    else
      bytes = std::make_unique<MemoryStore>(read_all(fd, label));
  }
  std::vector<unsigned char> head(kProbeBytes);
  // A failed read returns a negative count, which becomes an empty head. The rewind that follows
  // matters: libsndfile must start at the first byte, not after the probe.
  head.resize(static_cast<size_t>(std::max<int64_t>(0, bytes->read(head.data(), kProbeBytes))));
  bytes->seek(0, SEEK_SET);
  header = probe_header(head.data(), head.size());

  // For reading, libsndfile expects a zero format and fills the rest in from the header.
  SF_INFO info{};
  file = sf_open_virtual(ByteStore::io(), SFM_READ, &info, bytes.get());
  if (!file) open_failed();
  fmt.format = info.format;
  fmt.channels = info.channels;
  fmt.sample_rate = info.samplerate;
  frame_count = info.frames;
  // libsndfile opens many other containers, so success alone is not enough. Throwing here still
  // closes the handle through the constructor's catch.
  if (!is_supported_container(info.format))
    throw RenderError("cannot read " + label + ": not a WAV, AIFF or FLAC file");
}

void InputSound::open_failed() {
  // With no handle, this is the error of the latest failed open, so it is fetched before any other
  // library call. Facts from the probe are tried first because they give a more exact reason than
  // the code.
  const int code = sf_error(nullptr);
  std::string why;
  if (header.recognised && (header.sample_rate < 1 || header.sample_rate > INT32_MAX))
    why = "sample rate " + std::to_string(header.sample_rate) + " is not usable";
  else if (header.recognised && header.channels < 1)
    why = "a header with no channels is not usable";
  else if (!header.recognised || code == SF_ERR_UNRECOGNISED_FORMAT)
    why = "not a WAV, AIFF or FLAC file";
  else if (code == SF_ERR_UNSUPPORTED_ENCODING)
    why = "its sample coding is not one that can be read";
  else
    why = "its header is damaged";
  throw RenderError("cannot read " + label + ": " + why);
}

InputSound::~InputSound() { release(); }

int64_t InputSound::read(double* interleaved, int64_t frames) {
  const int bits = fmt.integer_bits();
  const int64_t samples = frames * fmt.channels;
  int64_t got = 0;
  if (bits == 0) {
    got = sf_readf_double(file, interleaved, frames);
  } else {
    // Integer samples come left-justified in 32 bits; dividing by 2^31 is
    // exact and is the inverse of what SoundOutput writes.
    int_scratch.resize(static_cast<size_t>(samples));
    got = sf_readf_int(file, int_scratch.data(), frames);
    const double scale = 1.0 / 2147483648.0;
    // A 16-bit 16384 arrives as 1073741824 and becomes 0.5; on output 0.5 is scaled by 32768,
    // giving 16384 again.
    for (int64_t i = 0; i < got * fmt.channels; ++i) interleaved[i] = int_scratch[i] * scale;
  }
  if (got < 0) got = 0;
  // A short count without an error is simply the end of the audio. With 1024 frames read before
  // and 100 now, an error is reported after frame 1124.
  if (sf_error(file) != SF_ERR_NO_ERROR)
    throw RenderError("cannot read " + label + ": the audio is damaged after frame " +
                      std::to_string(frames_read + got));
  frames_read += got;
  return got;
}

SoundOutput::SoundOutput(const std::string& dest, const SoundFormat& format) : target(dest), fmt(format) {
  SF_INFO info{};
  info.samplerate = fmt.sample_rate;
  info.channels = fmt.channels;
  info.format = fmt.format;
  file = sf_open_virtual(ByteStore::io(), SFM_WRITE, &info, &target.store());
  if (!file) throw RenderError(target.write_failure(target.store().write_error()));
  // The peak chunk carries the time of writing; without it the same render
  // gives the same bytes.
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

SoundOutput::~SoundOutput() {
  // Closing does not publish: without commit() the target is never told that the output is
  // complete.
  if (file) sf_close(file);
}

void SoundOutput::write(const double* interleaved, int64_t frames) {
  const int bits = fmt.integer_bits();
  const int64_t samples = frames * fmt.channels;
  sf_count_t put = 0;
  if (bits == 0) {
    put = sf_writef_double(file, interleaved, frames);
  } else {
    // Round at the file's own depth, clip symmetrically, and left-justify.
    int_scratch.resize(static_cast<size_t>(samples));
    // At 16 bits the scale is 32768, the top 32767 and the shift 16. An input of 1.0 is therefore
    // clipped to 32767 and counted, while -1.0 fits as -32768 and is not.
    const double scale = full_scale(bits);
    const double top = scale - 1.0;
    const int shift = 32 - bits;
    for (int64_t i = 0; i < samples; ++i) {
      double q = std::nearbyint(interleaved[i] * scale);
      // NaN is tested first because it fails both comparisons below, and converting it to an
      // integer is undefined.
      if (std::isnan(q)) {
        q = 0.0;
        ++clipped;
      } else if (q > top) {
        q = top;
        ++clipped;
      } else if (q < -scale) {
        q = -scale;
        ++clipped;
      }
      // The product is formed in 64 bits, by multiplying because the value may be negative: -32768
      // times 65536 is exactly the lowest 32-bit integer.
      int_scratch[i] = static_cast<int32_t>(static_cast<int64_t>(q) * (int64_t{1} << shift));
    }
    put = sf_writef_int(file, int_scratch.data(), frames);
  }
  if (put != frames) throw RenderError(target.write_failure(target.store().write_error()));
}

void SoundOutput::commit() {
  sf_write_sync(file);
  // Closing can still write header bytes, so errors are checked after it and before publishing.
  // The handle is cleared at once to keep the destructor from closing it again; no write may
  // follow.
  const int err = sf_close(file);
  file = nullptr;
  if (err != 0 || target.store().write_error() != 0)
    throw RenderError(target.write_failure(target.store().write_error()));
  target.commit();
}
