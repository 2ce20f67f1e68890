#pragma once
// The renderer's side of the effect: settings by name, checked and listed
// from the effect's definition alone (no instance, no worker thread), and one
// instance per channel (or with --link one linked instance for all), driven
// through the offline adapter as a host would.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RuvoTransientShaper;

// Settings as the user wrote them.
struct ShaperSettings {
  std::string preset;                    // factory preset name; empty: defaults
  std::vector<std::string> assignments;  // "NAME=VALUE", applied in order after the preset
  bool preset_given = false;             // so that an empty name is refused
};

struct ParameterValue {
  int index;
  double value;  // plain units, within the parameter's range
};

// Settings checked against the effect's parameters and presets.
struct ResolvedSettings {
  int preset = -1;  // -1: the defaults
  std::vector<ParameterValue> values;
};

// Throws RenderError for unknown names (suggesting the nearest) and values
// that are not numbers; values out of range are clamped with a warning.
ResolvedSettings resolve_settings(const ShaperSettings& settings, std::vector<std::string>* warnings);

// The parameter and preset table printed by --list.
std::string describe_parameters_and_presets();

// One effect instance, set up for a rate and block size with every
// parameter applied and the gain table settled. Over one channel it is the
// mono effect; over more, one linked detector gives them all one gain.
// Throws RenderError when the effect cannot start (no thread or memory left).
class ChannelShaper {
 public:
  ChannelShaper(int sample_rate, int block_size, bool single_precision, const ResolvedSettings& settings,
                int channels = 1);
  ~ChannelShaper();
  ChannelShaper(ChannelShaper&&) noexcept;

  // Shapes the instance's channels, from channel `first` on, of `frames`
  // interleaved frames of `stride` channels in place, in blocks of at most
  // the block size: each sample is copied once into the effect's input block
  // and once back from its output block.
  void process(double* interleaved, int stride, int first, int64_t frames);

 private:
  template <class Sample>
  void process_blocks(std::vector<std::vector<Sample>>& in, std::vector<std::vector<Sample>>& out, double* interleaved,
                      int stride, int first, int64_t frames);

  std::unique_ptr<RuvoTransientShaper> effect;
  int block = 0;
  bool single = false;
  std::vector<std::vector<double>> in64, out64;
  std::vector<std::vector<float>> in32, out32;
};

// Renders a whole mono signal with a fresh instance.
std::vector<double> shape_signal(const std::vector<double>& input, int sample_rate, int block_size,
                                 bool single_precision, const ResolvedSettings& settings);
