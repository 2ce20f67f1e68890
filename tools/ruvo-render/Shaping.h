#pragma once
// The renderer's side of the effect: settings by name, one instance per
// channel, driven through the offline adapter as a host would.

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
// parameter applied and the gain table settled.
class ChannelShaper {
 public:
  ChannelShaper(int sample_rate, int block_size, bool single_precision, const ResolvedSettings& settings);
  ~ChannelShaper();
  ChannelShaper(ChannelShaper&&) noexcept;

  // Processes frames samples in blocks of at most the block size.
  void process(const double* in, double* out, int64_t frames);

 private:
  std::unique_ptr<RuvoTransientShaper> effect;
  int block = 0;
  bool single = false;
  std::vector<double> in64, out64;
  std::vector<float> in32, out32;
};

// Renders a whole mono signal with fresh instance(s).
std::vector<double> shape_signal(const std::vector<double>& input, int sample_rate, int block_size,
                                 bool single_precision, const ResolvedSettings& settings);
