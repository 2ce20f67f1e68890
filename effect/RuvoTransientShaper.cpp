#include "effect/RuvoTransientShaper.h"

#ifdef RUVO_WITH_EDITOR
#include "effect/RuvoTransientShaperEditor.h"
#endif

#include <cmath>
#include <cstdint>
#include <mutex>

#include "kit/HostRules.h"

namespace {

// After a move, the make-up and dry/wet factors, the power and envelope
// time factors and the applied gain glide through two smoothing stages of
// this time each (10 % to 90 % of a move in about 20 ms), so that a move
// never steps the waveform or the gain.
constexpr double kGlideSeconds = 0.006;

}  // namespace

RuvoTransientShaper::RuvoTransientShaper(const PlugInstanceInfo& info, const PlugIdentity& identity)
    : RuvoPlugAdapter(info, identity),
      input_filter(nullptr, NInChannels(), 0, false),
      power_filter(NInChannels()),
      envelopes(2),
      envelope_difference(),
      gain_curve(1, kGainTableSize, kGainTableResolution),
      gain_applier(NOutChannels(), true),
      output_filter(nullptr, NOutChannels(), 0, false) {
  DefineShaperParameters(*this);
  BuildEditor();
  Wire();

  Reset();
}

RuvoTransientShaper::~RuvoTransientShaper() = default;

// The signal flow:
//
//   input ─┬─ power ─┬─ fast attack ─┐
//          │         └─ slow attack ─┴─ difference ─ gain curve ─┐
//          └─────────────────────────────────────────────────────┴─ apply gain, make-up, dry/wet ─ output
//
// Where two lines meet, the upper one is port 0: the difference is fast
// minus slow, and the gain applier takes the gain on port 0 and the input,
// which is also the dry signal, on port 1. The slow and fast attack
// envelopes are the two channels of one envelope filter, which runs them
// side by side. The difference does in one filter what an inverter and a
// sum did, the gain applier what it, a volume and a dry/wet filter did,
// with the same bits: every filter costs a block its bookkeeping and a
// pass over memory. With more channels, power takes them all and the gain
// curve feeds every channel's apply gain.
void RuvoTransientShaper::Wire() {
  struct Connection {
    Ruvo::BaseFilter& sink;
    int sink_port;
    Ruvo::BaseFilter& source;
    int source_port;
  };
  const Connection connections[] = {
      {envelopes, kSlowAttackEnvelope, power_filter, 0},
      {envelopes, kFastAttackEnvelope, power_filter, 0},
      {envelope_difference, 0, envelopes, kFastAttackEnvelope},
      {envelope_difference, 1, envelopes, kSlowAttackEnvelope},
      {gain_curve, 0, envelope_difference, 0},
  };
  for (const Connection& c : connections) c.sink.set_input_port(c.sink_port, &c.source, c.source_port);
  WireChannels();
}

void RuvoTransientShaper::BuildEditor() {
  // After the parameters exist: the editor shows their values.
#ifdef RUVO_WITH_EDITOR
  AttachShaperEditor(*this, gain_trace.Ring());
#endif
}

// 10 ms at 48000 Hz gives exp(-1/480), about 0.99792, which multiplied up over 480 samples falls
// to 1/e.
double RuvoTransientShaper::TimeFactor(double rate, double ms) { return std::exp(-1000.0 / (ms * rate)); }

// 10 ms at 10 % counts as 1 ms: at 48000 Hz exp(-1/48), about 0.97938.
double RuvoTransientShaper::TimeFactor(double rate, double ms, double percent) {
  return std::exp(-1000.0 / (((ms * rate) * percent) / 100.0));
}

// Power is the one time whose range starts at 0; the branch returns the formula's limit, 0,
// without dividing by zero.
double RuvoTransientShaper::PowerMemory(double rate, double ms) { return ms == 0.0 ? 0.0 : TimeFactor(rate, ms); }

double RuvoTransientShaper::ProcessingRate() const {
  const double rate = GetSampleRate();
  return AcceptsSampleRate(rate) ? rate : static_cast<double>(output_filter.get_output_sampling_rate());
}

void RuvoTransientShaper::Reset() {
  std::lock_guard<std::recursive_mutex> lock(state_lock);
  const int rate = static_cast<int>(ProcessingRate());
  if (rate != output_filter.get_output_sampling_rate()) {
    Ruvo::BaseFilter* const filters[] = {&input_filter, &power_filter, &envelopes,    &envelope_difference,
                                         &gain_curve,   &gain_applier, &output_filter};
    for (Ruvo::BaseFilter* f : filters) {
      f->set_input_sampling_rate(rate);
      f->set_output_sampling_rate(rate);
    }
    const double r = rate;
    power_filter.set_memory(PowerMemory(r, Value(kPower)));
    envelopes.set_release(kSlowAttackEnvelope, TimeFactor(r, Value(kRelease), Value(kReleaseRatio)));
    envelopes.set_attack(kSlowAttackEnvelope, TimeFactor(r, Value(kAttack)));
    envelopes.set_release(kFastAttackEnvelope, TimeFactor(r, Value(kRelease)));
    envelopes.set_attack(kFastAttackEnvelope, TimeFactor(r, Value(kAttack), Value(kAttackRatio)));
  }
  power_filter.reinitialize();
  envelopes.reinitialize();
  // Every adapter resets after setting the block size, and the channel
  // buffers never run a longer piece: no block allocates in the graph.
  output_filter.set_max_block_size(GetBlockSize());
  gain_trace.SetSampleRate(rate);
  // The sound starts over: glides under way land, and moves before the next
  // block have no sound to glide from.
  glide_factor = std::exp(-1.0 / (kGlideSeconds * rate));
  SetGlides(0.0);
  streaming = false;
}

void RuvoTransientShaper::SetGlides(double factor) {
  power_filter.set_glide(factor);
  envelopes.set_glide(factor);
  gain_curve.set_glide(factor);
  gain_applier.set_glide(factor);
}

void RuvoTransientShaper::ParameterChanged(int index) {
  std::lock_guard<std::recursive_mutex> lock(state_lock);
  const double sr = ProcessingRate();
  switch (index) {
    case kPower:
      power_filter.set_memory(PowerMemory(sr, Value(kPower)));
      break;
    case kAttack:
      envelopes.set_attack(kSlowAttackEnvelope, TimeFactor(sr, Value(kAttack)));
      envelopes.set_attack(kFastAttackEnvelope, TimeFactor(sr, Value(kAttack), Value(kAttackRatio)));
      break;
    case kAttackRatio:
      envelopes.set_attack(kFastAttackEnvelope, TimeFactor(sr, Value(kAttack), Value(kAttackRatio)));
      break;
    case kRelease:
      envelopes.set_release(kFastAttackEnvelope, TimeFactor(sr, Value(kRelease)));
      envelopes.set_release(kSlowAttackEnvelope, TimeFactor(sr, Value(kRelease), Value(kReleaseRatio)));
      break;
    case kReleaseRatio:
      envelopes.set_release(kSlowAttackEnvelope, TimeFactor(sr, Value(kRelease), Value(kReleaseRatio)));
      break;
    case kThreshold:
      gain_curve.set_threshold(std::pow(10.0, Value(kThreshold) / 10.0));
      break;
    case kSlope:
      gain_curve.set_ratio(Value(kSlope));
      break;
    case kSoftness:
      gain_curve.set_softness(std::pow(10.0, Value(kSoftness)));
      break;
    case kColor:
      gain_curve.set_color(Value(kColor));
      break;
    case kQuality:
      gain_curve.set_quality(Value(kQuality));
      break;
    case kMakeupGain:
      gain_applier.set_volume_db(Value(kMakeupGain));
      break;
    case kDryWet:
      gain_applier.set_dry_wet(Value(kDryWet));
      break;
    default:
      break;
  }
}

// Beside ProcessBlock, its one caller, so that it is compiled into it.
void RuvoTransientShaper::AttachChannels(double** inputs, double** outputs, int64_t frames) {
  input_filter.set_pointers(inputs, frames);
  output_filter.set_pointers(outputs, frames);
}

void RuvoTransientShaper::ProcessBlock(double** inputs, double** outputs, int frames) {
  if (frames < 0) return;  // a host's bad count must not reach the graph
  const int64_t size = frames;
  AttachChannels(inputs, outputs, size);
  if (!streaming) SetGlides(glide_factor);
  streaming = true;
  output_filter.process(size);
  // The gain every channel got, against the loudest channel's peak.
  gain_trace.Publish(gain_curve.get_output_block(0), inputs, NInChannels(), size);
}

void RuvoTransientShaper::OnGUIOpen() { gain_trace.Ring()->SetListening(true); }

void RuvoTransientShaper::OnGUIClose() { gain_trace.Ring()->SetListening(false); }

void RuvoTransientShaper::WaitForBackgroundWork() { gain_curve.wait_for_rebuild(); }

RuvoPlugAdapter* MakePlug(const PlugInstanceInfo& info) { return new RuvoTransientShaper(info); }
