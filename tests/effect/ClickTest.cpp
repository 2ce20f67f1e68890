// What a parameter jump across its whole range does to a sustained tone.
// The click measure: the energy above 8 kHz in the 5 ms from the change on,
// over a 1 kHz tone at −12 dBFS, in dB over the larger of the same energy
// in the renders that hold the old and the new value throughout (0 dB: no
// click; HF 100 dB under the tone counts as silence). Two tones: a steady
// sine, and one with a 6 Hz tremolo, which keeps the envelopes apart so
// that the gain curve acts (on a steady tone the gain settles at 1). The
// other parameters are at their defaults, except make-up +6 dB and a
// half-wet mix, so that those two stages change the tone too.
// RUVO_CLICK_TABLE=1 prints the table.

#include "tests/effect/ShaperFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr size_t kChangeAt = 24576;  // 0.512 s in, the tone settled; a multiple of every block size used
constexpr size_t kWindow = 240;      // 5 ms
// Louder than this over the steady renders is audible as a click.
constexpr double kAudibleDb = 3.0;

enum class Tone { kSteady, kTremolo };

std::vector<double> Signal(Tone tone) {
  std::vector<double> x(kChangeAt + kWindow + 960);
  const double amplitude = std::pow(10.0, -12.0 / 20);
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = double(i) / kRate;
    const double level = tone == Tone::kSteady ? 1.0 : 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 6.0 * t);
    x[i] = amplitude * level * std::sin(2 * std::numbers::pi * 1000.0 * t);
  }
  return x;
}

// Eighth-order Butterworth high-pass at 8 kHz: four biquads, 1 kHz lies
// 140 dB down.
std::vector<double> HighPass(const std::vector<double>& x) {
  std::vector<double> y = x;
  const double w = 2 * std::numbers::pi * 8000.0 / kRate;
  for (double q : {0.50980, 0.60134, 0.89998, 2.56292}) {
    const double alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
    const double b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, b2 = b0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : y) {
      const double out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = v, y2 = y1, y1 = out, v = out;
    }
  }
  return y;
}

double WindowEnergy(const std::vector<double>& y) {
  double e = 0;
  for (size_t i = kChangeAt; i < kChangeAt + kWindow; ++i) e += y[i] * y[i];
  return e;
}

struct Jump {
  int index;
  double from;
  const double* to;  // null: the parameter holds `from`
};

// The tone rendered in blocks of `block`, the jump made between the blocks
// around kChangeAt.
std::vector<double> Render(Tone tone, const Jump& jump, int block = 64) {
  auto shaper = MakeOpenedShaper(kRate, 4096);
  shaper->SetParameterValue(kMakeupGain, 6.0);
  shaper->SetParameterValue(kDryWet, 0.5);
  shaper->SetParameterValue(jump.index, jump.from);
  shaper->WaitForBackgroundWork();
  const std::vector<double> x = Signal(tone);
  std::vector<double> y(x.size());
  for (size_t at = 0; at < x.size(); at += block) {
    if (jump.to != nullptr && at == kChangeAt) {
      shaper->SetParameterValue(jump.index, *jump.to);
      shaper->WaitForBackgroundWork();  // the new curve from the change on, however fast the machine
    }
    const int n = int(std::min<size_t>(block, x.size() - at));
    double* ins[] = {const_cast<double*>(x.data() + at)};
    double* outs[] = {y.data() + at};
    shaper->Process(ins, outs, n);
  }
  return y;
}

double ClickDb(Tone tone, int index, double from, double to) {
  const double change = WindowEnergy(HighPass(Render(tone, {index, from, &to})));
  const double steady = std::max(WindowEnergy(HighPass(Render(tone, {index, from, nullptr}))),
                                 WindowEnergy(HighPass(Render(tone, {index, to, nullptr}))));
  const double floor = 1e-10 * WindowEnergy(Signal(tone));
  return 10 * std::log10(std::max(change, floor) / std::max(steady, floor));
}

TEST(ParameterJump, NoParameterClicksOnASustainedToneAcrossItsWholeRange) {
  auto shaper = MakeShaper();
  const bool print = std::getenv("RUVO_CLICK_TABLE") != nullptr;
  if (print) {
    std::printf("| Parameter | steady min → max | steady max → min | tremolo min → max | tremolo max → min |\n");
    std::printf("|---|---|---|---|---|\n");
  }
  for (int index = 0; index < kNumParams; ++index) {
    const IPlugParameter& p = *shaper->GetParam(index);
    if (print) std::printf("| %s |", p.Name());
    for (Tone tone : {Tone::kSteady, Tone::kTremolo}) {
      for (const auto& [from, to] : {std::pair{p.Min(), p.Max()}, std::pair{p.Max(), p.Min()}}) {
        const double db = ClickDb(tone, index, from, to);
        if (print) std::printf(" %+.1f dB |", db);
        EXPECT_LE(db, kAudibleDb) << p.Name() << " from " << from << " to " << to
                                  << (tone == Tone::kSteady ? " (steady)" : " (tremolo)");
      }
    }
    if (print) std::printf("\n");
  }
}

// The glides count samples, not blocks.
TEST(ParameterJump, TheGlideIsTheSameAtEveryBlockSize) {
  auto shaper = MakeShaper();
  for (int index = 0; index < kNumParams; ++index) {
    const IPlugParameter& p = *shaper->GetParam(index);
    const double to = p.Max();
    const std::vector<double> reference = Render(Tone::kTremolo, {index, p.Min(), &to}, 16);
    for (int block : {64, 512, 4096}) {
      EXPECT_EQ(Render(Tone::kTremolo, {index, p.Min(), &to}, block), reference) << p.Name() << " block " << block;
    }
  }
}

}  // namespace
