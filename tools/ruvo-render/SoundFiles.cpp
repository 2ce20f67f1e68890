/*
 * Chooses the output's container and coding from the file extension and the input's format, and
 * writes double samples through libsndfile into a descriptor store. output_format_for refuses what
 * a container cannot hold, so it has to run before a SoundOutput is built from its result. A
 * SoundOutput takes its writes and then one commit, which closes the libsndfile handle before
 * committing the target. The clip count adds up over the writes and can still be read after the
 * commit.
 */
#include "tools/ruvo-render/SoundFiles.h"

#include "tools/ruvo-render/RenderError.h"

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace {

const char* container_name(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
      return "WAV";
    case SF_FORMAT_WAVEX:
      return "WAV (extensible)";
    case SF_FORMAT_RF64:
      return "RF64";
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
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// The magnitude of the lowest integer sample: 32768 for 16 bits.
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
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return true;
    default:
      return false;
  }
}

// Bytes a sample takes in a sample-exact coding.
int64_t sample_bytes(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    // One byte covers 8-bit PCM, u-law and A-law; codings that are not sample-exact must not get
    // here, as their size would be wrong.
    default:
      return 1;
  }
}

// 32-bit chunk sizes, with room for the header.
constexpr int64_t kChunkSizeLimit = 0xFFFFFFFFll - 4096;
// FLAC stores the total number of samples per channel in a 36-bit field.
constexpr int64_t kFlacFrameLimit = (int64_t{1} << 36) - 1;

// A known extension wins even with keep_input_type. That flag only lets an unknown one, such as
// .rf64, take the input's container instead of being refused.
int container_for_extension(const std::string& ext, int input_container, bool keep_input_type) {
  if (ext == ".wav") return input_container == SF_FORMAT_WAVEX ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
  if (ext == ".aif" || ext == ".aiff") return SF_FORMAT_AIFF;
  if (ext == ".flac") return SF_FORMAT_FLAC;
  if (ext.empty() || keep_input_type) return input_container;
  throw RenderError("unknown output file type '" + ext + "' (use .wav, .aif, .aiff or .flac)");
}

// RF64 for a WAV past the 32-bit sizes; a refusal, before anything is
// written, for the containers that have no larger form.
int sized_container(int format, int64_t frames, int channels) {
  const int container = format & SF_FORMAT_TYPEMASK;
  // The size of the uncompressed samples: 1,000,000,000 stereo frames at 24 bits take
  // 6,000,000,000 bytes, which is past the limit, so a WAV becomes RF64.
  const int64_t bytes = frames * channels * sample_bytes(format);
  if ((container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX) && bytes > kChunkSizeLimit) return SF_FORMAT_RF64;
  if (container == SF_FORMAT_AIFF && bytes > kChunkSizeLimit)
    throw RenderError("an AIFF file holds less than 4 GiB and this output would take " + std::to_string(bytes) +
                      " bytes; use .wav (written as RF64 above 4 GiB) or .flac");
  if (container == SF_FORMAT_FLAC && frames > kFlacFrameLimit)
    throw RenderError("a FLAC file holds at most " + std::to_string(kFlacFrameLimit) + " frames and this output has " +
                      std::to_string(frames) + "; use .wav (written as RF64 above 4 GiB)");
  return container;
}

}  // namespace

// 0 stands for every coding that is not integer PCM; SoundOutput::write then leaves the conversion
// to libsndfile.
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
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_FLAC:
      return true;
    default:
      return false;
  }
}

SoundFormat output_format_for(const fs::path& path, const SoundFormat& input, bool force_float, int64_t frames,
                              bool keep_input_type) {
  int container = container_for_extension(lower_extension(path), input.format & SF_FORMAT_TYPEMASK, keep_input_type);
  // An RF64 input below 4 GiB comes out as a plain WAV.
  if (container == SF_FORMAT_RF64) container = SF_FORMAT_WAV;
  SoundFormat out = input;
  out.format = container | (force_float ? SF_FORMAT_FLOAT : (input.format & SF_FORMAT_SUBMASK));
  SF_INFO check{};
  check.samplerate = out.sample_rate;
  check.channels = out.channels;
  check.format = out.format;
  // This check comes before the fallback below, which would otherwise replace the requested float
  // with 24-bit PCM, for example in a .flac output.
  if (force_float && !sf_format_check(&check))
    throw RenderError(std::string(container_name(container)) +
                      " cannot hold float samples; use a .wav or .aiff output");
  // The input's coding may not suit the new container or may not be sample-exact. A float WAV
  // rendered to .flac without forced float becomes 24-bit PCM, and so does an ADPCM input.
  if (!sample_exact(out.format) || !sf_format_check(&check)) {
    out.format = container | SF_FORMAT_PCM_24;
    check.format = out.format;
    if (!sf_format_check(&check))
      throw RenderError(std::string(container_name(container)) + " cannot hold " + std::to_string(out.channels) +
                        " channels at " + std::to_string(out.sample_rate) + " Hz");
  }
  // The size check comes last because the bytes per sample depend on the coding settled above;
  // only the container can change here.
  out.format = sized_container(out.format, frames, out.channels) | (out.format & SF_FORMAT_SUBMASK);
  return out;
}

SoundOutput::SoundOutput(const std::string& dest, int descriptor, const SoundFormat& format)
    : target(dest, descriptor), fmt(format) {
  SF_INFO info{};
  info.samplerate = fmt.sample_rate;
  info.channels = fmt.channels;
  info.format = fmt.format;
  // libsndfile keeps the store's address for its callbacks, so the store must stay in place until
  // sf_close.
  file = sf_open_virtual(DescriptorStore::io(), SFM_WRITE, &info, &target.store());
  if (!file) throw RenderError(target.write_failure(target.store().write_error()));
  // The peak chunk carries the time of writing; without it the same render
  // gives the same bytes.
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

SoundOutput::~SoundOutput() {
  // commit sets file to null, so the handle is closed here only if commit did not get to it.
  // Members are destroyed after this body, so the store still exists while sf_close uses it.
  if (file) sf_close(file);
}

void SoundOutput::write(const double* interleaved, int64_t frames) {
  const int bits = fmt.integer_bits();
  const int64_t samples = frames * fmt.channels;
  sf_count_t put = 0;
  // Float, u-law and A-law samples go to libsndfile as doubles, and nothing is added to the clip
  // count.
  if (bits == 0) {
    put = sf_writef_double(file, interleaved, frames);
  } else {
    // Round at the file's own depth, clip symmetrically, and left-justify.
    int_scratch.resize(static_cast<size_t>(samples));
    const double scale = full_scale(bits);
    const double top = scale - 1.0;
    const int shift = 32 - bits;
    for (int64_t i = 0; i < samples; ++i) {
      // At 16 bits, 0.5 becomes 16384. 1.0 becomes 32768, which is above top, so it is stored as
      // 32767 and counted as clipped; -1.0 becomes -32768 and is kept uncounted.
      double q = std::nearbyint(interleaved[i] * scale);
      // NaN needs its own test: both comparisons below are false for it, and converting it to an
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
      // sf_writef_int expects samples scaled to the full 32-bit range, so a 16-bit 16384 is passed
      // as 1073741824. Multiplying in 64 bits avoids a left shift of a negative value, which is
      // undefined before C++20.
      int_scratch[i] = static_cast<int32_t>(static_cast<int64_t>(q) * (int64_t{1} << shift));
    }
    put = sf_writef_int(file, int_scratch.data(), frames);
  }
  if (put != frames) throw RenderError(target.write_failure(target.store().write_error()));
}

std::vector<std::string> SoundOutput::commit() {
  sf_write_sync(file);
  // Closing can still write, for instance the final sizes in the header, so the store's error is
  // checked again afterwards and the target is committed only if both results are clean.
  const int err = sf_close(file);
  // Cleared before the throw below, so that the destructor does not close the handle a second
  // time.
  file = nullptr;
  if (err != 0 || target.store().write_error() != 0)
    throw RenderError(target.write_failure(target.store().write_error()));
  return target.commit();
}
