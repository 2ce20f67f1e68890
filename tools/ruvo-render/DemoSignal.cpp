/*
 * Synthesizes demo audio by adding decaying hits into buffers of doubles. The two public functions
 * lay hits out on a time grid, and the helpers mix each one in at a sample offset, cutting it
 * where the buffer ends. One noise generator is passed by reference through a whole render, so the
 * order of the calls decides which noise each hit gets.
 */
#include "tools/ruvo-render/DemoSignal.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// xorshift64*: tiny, portable, and its sequence is fixed by the seed.
class NoiseSource {
 public:
  // The seed must not be 0: shifts and xors keep a zero state at zero, and each output would be
  // -1.
  explicit NoiseSource(uint64_t seed) : state(seed) {}
  // Uniform in [-1, 1).
  double next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const uint64_t r = state * 2685821657736338717ULL;
    // The top 53 bits fit a double exactly. Scaling by 2/2^53 gives [0, 2) before the shift down:
    // 0 becomes -1 and 2^52 becomes 0.
    return static_cast<double>(r >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }

 private:
  uint64_t state;
};

void add_kick(std::vector<double>& out, int64_t start, int rate, double level) {
  const int64_t length = rate * 4 / 10;
  double phase = 0.0;
  for (int64_t i = 0; i < length && start + i < static_cast<int64_t>(out.size()); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double freq = 45.0 + 110.0 * std::exp(-t / 0.03);
    // The phase is summed step by step because the pitch falls from 155 Hz towards 45 Hz;
    // multiplying the current frequency by t would give the wrong pitch.
    phase += 2.0 * std::numbers::pi * freq / rate;
    const double body = std::sin(phase) * std::exp(-t / 0.12);
    // A 2 ms click, 96 samples at 48 kHz, falling linearly from 0.6. Below 500 Hz rate / 500 is 0,
    // but then the condition is false and the division is not reached.
    const double click = (i < rate / 500) ? 0.6 * (1.0 - static_cast<double>(i) / (rate / 500)) : 0.0;
    out[start + i] += level * (body + click);
  }
}

void add_noise_hit(std::vector<double>& out, int64_t start, int rate, double level, double decay_s, double tone_hz,
                   bool bright, NoiseSource& noise) {
  // After eight decay times the envelope is e^-8, about 0.0003, so the cut leaves no audible step.
  const int64_t length = static_cast<int64_t>(decay_s * 8.0 * rate);
  double previous = 0.0;
  for (int64_t i = 0; i < length && start + i < static_cast<int64_t>(out.size()); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double n = noise.next();
    const double colour = bright ? (n - previous) * 0.5 : n;  // first difference brightens
    previous = n;
    const double tone = tone_hz > 0.0 ? 0.5 * std::sin(2.0 * std::numbers::pi * tone_hz * t) : 0.0;
    out[start + i] += level * (colour + tone) * std::exp(-t / decay_s);
  }
}

}  // namespace

std::vector<double> synthesize_drum_demo(int sample_rate, double seconds) {
  std::vector<double> out(static_cast<size_t>(seconds * sample_rate), 0.0);
  NoiseSource noise(0x5eed5eed2026ULL);
  const double beat = 0.5;  // 120 beats per minute
  // A step is half a beat, 0.25 s. Kicks fall on steps 0 and 4 of each eight, noise hits with a
  // tone on 2 and 6, an extra softer kick on 7, and a short bright hit on each step.
  for (int step = 0; step * beat / 2.0 < seconds; ++step) {
    const int64_t at = static_cast<int64_t>(step * beat / 2.0 * sample_rate);
    if (step % 4 == 0) add_kick(out, at, sample_rate, 0.22);
    if (step % 4 == 2) add_noise_hit(out, at, sample_rate, 0.12, 0.06, 190.0, false, noise);
    if (step % 8 == 7) add_kick(out, at, sample_rate, 0.16);
    add_noise_hit(out, at, sample_rate, step % 2 ? 0.03 : 0.05, 0.012, 0.0, true, noise);
  }
  return out;
}

std::vector<double> synthesize_stereo_demo(int sample_rate, double seconds) {
  const size_t frames = static_cast<size_t>(seconds * sample_rate);
  std::vector<double> left(frames, 0.0), right(frames, 0.0);
  NoiseSource noise(0x57e4e05eedULL);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / sample_rate;
    left[i] = 0.02 * std::sin(2.0 * std::numbers::pi * 220.0 * t);
    right[i] = 0.02 * std::sin(2.0 * std::numbers::pi * 330.0 * t);
  }
  // Every half second: left, right, both.
  for (int k = 0; (k + 0.5) * 0.5 < seconds; ++k) {
    const int64_t at = static_cast<int64_t>((k + 0.5) * 0.5 * sample_rate);
    // When both sides sound, the right hit draws its noise after the left one, so the two differ.
    if (k % 3 != 1) add_noise_hit(left, at, sample_rate, 0.4, 0.05, 180.0, false, noise);
    if (k % 3 != 0) add_noise_hit(right, at, sample_rate, 0.4, 0.05, 180.0, false, noise);
  }
  std::vector<double> out;
  out.reserve(2 * frames);
  for (size_t i = 0; i < frames; ++i) out.insert(out.end(), {left[i], right[i]});
  return out;
}
