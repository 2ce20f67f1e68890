#pragma once
// The transient shaper: its definition (parameters, presets) on the
// module's adapter, and the fixed filter graph that shapes the input. The
// identity's channel count sizes the graph: one detector for all channels
// (their mean square), the same gain, make-up and dry/wet applied to each.
// The mono product is the one-channel case.

#include "RuvoPlugAdapter.h"

#include "effect/RuvoTransientShaperDefinition.h"
#include "kit/GainTracePublisher.h"
#include "ruvo/ApplyGainFilter.h"
#include "ruvo/AttackReleaseFilter.h"
#include "ruvo/DifferenceFilter.h"
#include "ruvo/GainColoredCompressorFilter.h"
#include "ruvo/InPointerFilter.h"
#include "ruvo/LinkedPowerFilter.h"
#include "ruvo/OutPointerFilter.h"

class RuvoTransientShaper : public RuvoPlugAdapter {
 public:
  explicit RuvoTransientShaper(const PlugInstanceInfo& info, const PlugIdentity& identity = MakePlugIdentity());
  ~RuvoTransientShaper() override;

  void Reset() override;
  void ParameterChanged(int index) override;
  void ProcessBlock(double** inputs, double** outputs, int frames) override;
  // Waits for the gain table rebuild, so offline output never depends on timing.
  void WaitForBackgroundWork() override;
  bool BackgroundWorkPending() const override { return gain_curve.is_rebuilding(); }
  // The gain trace runs only while an editor window shows it.
  void OnGUIOpen() override;
  void OnGUIClose() override;
  const std::shared_ptr<GainTraceBuffer>& GainTrace() const { return gain_trace.Ring(); }
  std::shared_ptr<GainTraceBuffer> EditorGainTrace() const override { return gain_trace.Ring(); }

  // Read-only views of the graph, for inspection by tests and tools.
  const Ruvo::PowerFilter<double>& PowerStage() const { return power_filter; }
  // The envelope stage's two channels, both following the power.
  enum EnvelopeChannel { kSlowAttackEnvelope = 0, kFastAttackEnvelope = 1 };
  const Ruvo::AttackReleaseFilter<double>& EnvelopeStage() const { return envelopes; }
  const Ruvo::DifferenceFilter<double>& DifferenceStage() const { return envelope_difference; }
  const Ruvo::GainColoredCompressorFilter<double>& GainCurveStage() const { return gain_curve; }
  // The gain applier, whose volume is the make-up and whose mix the dry/wet.
  const Ruvo::ApplyGainFilter<double>& MakeupStage() const { return gain_applier; }
  const Ruvo::ApplyGainFilter<double>& DryWetStage() const { return gain_applier; }
  const Ruvo::OutPointerFilter<double>& OutputStage() const { return output_filter; }

 private:
  double Value(int index) const { return GetParam(index)->Value(); }
  // The host's rate, or the graph's current one when the host's is no usable
  // rate (below 1 Hz, beyond int range, NaN): a bad value must neither throw
  // from a setter nor leave NaN factors.
  double ProcessingRate() const;
  // A time in ms as a per-sample smoothing factor at rate Hz:
  // exp(-1000 / (ms * rate)), and with a percentage of that time
  // exp(-1000 / (((ms * rate) * percent) / 100)), in exactly this order.
  static double TimeFactor(double rate, double ms);
  static double TimeFactor(double rate, double ms, double percent);
  // Power of 0 ms switches the power smoothing off.
  static double PowerMemory(double rate, double ms);
  // The per-sample factor of the glides, 0 for jumps.
  void SetGlides(double factor);
  // Builds the editor and hands it to AttachEditor, when the module has one.
  void BuildEditor();
  // Connects the filters along the effect's diagram, from one table.
  void Wire();
  // The per-channel part of the diagram, for every channel
  // (RuvoTransientShaperChannels.cpp).
  void WireChannels();
  // Points the graph's endpoints at the block's channels
  // (RuvoTransientShaper.cpp).
  void AttachChannels(double** inputs, double** outputs, int64_t frames);

  // Constructed in this order, destroyed in reverse.
  Ruvo::InPointerFilter<double> input_filter;
  Ruvo::LinkedPowerFilter<double> power_filter;
  Ruvo::AttackReleaseFilter<double> envelopes;
  Ruvo::DifferenceFilter<double> envelope_difference;
  Ruvo::GainColoredCompressorFilter<double> gain_curve;
  Ruvo::ApplyGainFilter<double> gain_applier;
  Ruvo::OutPointerFilter<double> output_filter;
  // What gain_curve applied, for the editor.
  GainTracePublisher gain_trace;
  // A block has run since Reset: parameter moves glide, by this factor.
  bool streaming = false;
  double glide_factor = 0.0;
};

// The linked stereo product (MakeStereoPlugIdentity), and one linked shaper
// over channels channels (MakeLinkedPlugIdentity); MakePlug makes the
// product the module is built as (MakePlugIdentity).
RuvoPlugAdapter* MakeStereoPlug(const PlugInstanceInfo& info);
RuvoPlugAdapter* MakeLinkedPlug(const PlugInstanceInfo& info, int channels);
