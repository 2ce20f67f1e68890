#include "tools/ruvo-render/Shaping.h"

#include "effect/ParameterNotes.h"
#include "effect/RuvoTransientShaper.h"
#include "effect/RuvoTransientShaperDefinition.h"
#include "kit/Denormals.h"
#include "tools/ruvo-render/NameMatch.h"
#include "tools/ruvo-render/RenderError.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>

namespace {

// Instances are made one at a time, as the plug-in formats' hosts do;
// batch renders make them from several threads.
// One channel: the mono product; more: one linked detector over them.
std::unique_ptr<RuvoTransientShaper> make_effect(int channels = 1) {
  static std::mutex creation;
  const std::lock_guard<std::mutex> lock(creation);
  RuvoPlugAdapter* plug = channels == 1 ? MakePlug(PlugInstanceInfo{}) : MakeLinkedPlug(PlugInstanceInfo{}, channels);
  return std::unique_ptr<RuvoTransientShaper>(static_cast<RuvoTransientShaper*>(plug));
}

// The parameters and presets on a bare plug-in base: what names are checked
// against and --list prints, without building the filter graph.
std::unique_ptr<IPlugBase> make_definition() {
  auto plug = std::make_unique<IPlugBase>(MakePlugIdentity(), kInterfaceOffline);
  DefineShaperParameters(*plug);
  return plug;
}

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

std::string format_value(const IPlugParameter& p, double v) { return p.DisplayText(v, false); }

std::string range_text(const IPlugParameter& p) {
  std::string text = format_value(p, p.Min()) + " to " + format_value(p, p.Max());
  // A label of "-" marks a parameter without a unit, so its range ends after the second number.
  if (std::string(p.Label()) != "-") text += std::string(" ") + p.Label();
  return text;
}

// Length of the plain decimal number at the start of `s` ("-12", "0.5",
// "1e3"); 0 when there is none. Hexadecimal, "inf" and "nan" are no numbers here.
size_t decimal_length(const std::string& s) {
  // Examples: ".5" gives 2 and "5." gives 2, since digits on either side of the point are enough,
  // while "." and "+" give 0.
  size_t i = 0, digits = 0;
  auto run = [&] {
    size_t n = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++n;
    return n;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  digits += run();
  if (i < s.size() && s[i] == '.') ++i, digits += run();
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    // An exponent counts only if digits follow it. For "12e", the scan moves past the 'e', finds
    // no digits and goes back to 2, leaving "e" to be judged as a unit.
    const size_t mark = i++;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (run() == 0) i = mark;
  }
  // "0x10" would read as 0 followed by a unit "x10": not a number either.
  return i;
}

// A number, optionally followed by the parameter's unit ("12.5", "12.5ms", "-30 dB").
double parse_value(const IPlugParameter& p, const std::string& raw) {
  // "-30 dB" splits into length 3 and the rest "dB". "0x10" has length 1 and the rest "x10", which
  // is refused unless it is the unit. "1e999" is a well-formed number but overflows to infinity,
  // so it fails the later finite check.
  const std::string text = trimmed(raw);
  if (text.empty())
    throw RenderError(std::string("--set ") + p.Name() + "= needs a value (" + p.Name() + " takes " + range_text(p) +
                      ")");
  const size_t length = decimal_length(text);
  // With no decimal number in front, strtod still reads "inf" and "nan":
  // those are refused as not finite, any other word as no number.
  const double v = std::strtod(length ? text.substr(0, length).c_str() : text.c_str(), nullptr);
  const std::string rest = trimmed(text.substr(length));
  const bool unit_ok = rest.empty() || same_name(rest, p.Label());
  if ((length == 0 && std::isfinite(v)) || (length > 0 && !unit_ok))
    throw RenderError(std::string("value '") + raw + "' for " + p.Name() + " is not a number (" + p.Name() + " takes " +
                      range_text(p) + ")");
  if (!std::isfinite(v))
    throw RenderError(std::string("value '") + raw + "' for " + p.Name() + " is not a finite number");
  return v;
}

}  // namespace

ResolvedSettings resolve_settings(const ShaperSettings& settings, std::vector<std::string>* warnings) {
  const std::unique_ptr<IPlugBase> definition = make_definition();
  ResolvedSettings out;

  if (settings.preset_given && settings.preset.empty())
    throw RenderError("--preset needs a name (--list shows the presets)");
  if (!settings.preset.empty()) {
    std::vector<std::string> names;
    for (int i = 0; i < definition->NPresets(); ++i) {
      names.push_back(definition->PresetName(i));
      if (same_name(settings.preset, names.back())) out.preset = i;
    }
    if (out.preset < 0) {
      const std::string near = nearest_name(settings.preset, names);
      throw RenderError("unknown preset '" + settings.preset + "'" +
                        (near.empty() ? std::string() : "; did you mean '" + near + "'?") +
                        " (--list shows the presets)");
    }
  }

  std::vector<std::string> param_names;
  for (int i = 0; i < definition->NParams(); ++i) param_names.push_back(definition->GetParam(i)->Name());

  for (const std::string& assignment : settings.assignments) {
    const size_t eq = assignment.find('=');
    const std::string name = eq == std::string::npos ? std::string() : trimmed(assignment.substr(0, eq));
    if (name.empty()) throw RenderError("--set needs NAME=VALUE, got '" + assignment + "'");
    int index = -1;
    for (int i = 0; i < definition->NParams(); ++i)
      if (same_name(name, param_names[i])) index = i;
    if (index < 0) {
      const std::string near = nearest_name(name, param_names);
      throw RenderError("unknown parameter '" + name + "'" +
                        (near.empty() ? std::string() : "; did you mean '" + near + "'?") +
                        " (--list shows the parameters)");
    }
    const IPlugParameter& p = *definition->GetParam(index);
    const double wanted = parse_value(p, assignment.substr(eq + 1));
    const double used = std::clamp(wanted, p.Min(), p.Max());
    if (used != wanted && warnings)
      warnings->push_back(std::string(p.Name()) + " " + trimmed(assignment.substr(eq + 1)) + " is outside " +
                          range_text(p) + "; using " + format_value(p, used));
    out.values.push_back({index, used});
  }
  return out;
}

namespace {

// A line of the --list table: a new column is a field here, in the heading
// and in the loop that fills the rows.
struct ListRow {
  std::string name, range, unit, default_value, knob;
};

std::string list_line(const ListRow& row) {
  char line[256];
  std::snprintf(line, sizeof line, "  %-14s %-22s %-6s %-8s %s\n", row.name.c_str(), row.range.c_str(),
                row.unit.c_str(), row.default_value.c_str(), row.knob.c_str());
  return line;
}

}  // namespace

std::string describe_parameters_and_presets() {
  const std::unique_ptr<IPlugBase> definition = make_definition();
  std::string out = "Parameters (set with --set \"NAME=VALUE\", plain units):\n";
  out += list_line({"name", "range", "unit", "default", "knob"});
  for (int i = 0; i < definition->NParams(); ++i) {
    const IPlugParameter& p = *definition->GetParam(i);
    out += list_line({p.Name(), format_value(p, p.Min()) + " to " + format_value(p, p.Max()), p.Label(),
                      format_value(p, p.Default()), kParameterNotes[i].caption});
    out += std::string("      ") + kParameterNotes[i].summary + "\n";
  }
  out += "\nPresets (choose with --preset NAME):\n";
  for (int i = 0; i < definition->NPresets(); ++i) out += std::string("  ") + definition->PresetName(i) + "\n";
  return out;
}

ChannelShaper::ChannelShaper(int sample_rate, int block_size, bool single_precision, const ResolvedSettings& settings,
                             int channels)
    : block(block_size), single(single_precision) {
  try {
    effect = make_effect(channels);
  } catch (const std::system_error& e) {
    throw RenderError(std::string("the effect cannot start its worker thread (") + e.code().message() + ")");
  } catch (const std::bad_alloc&) {
    throw RenderError("not enough memory for the effect");
  }
  effect->Setup(static_cast<double>(sample_rate), block);
  if (settings.preset >= 0) effect->RecallPreset(settings.preset);
  for (const ParameterValue& v : settings.values) effect->SetParameterValue(v.index, v.value);
  // The constructor applies only the time parameters; a host applies all.
  effect->ApplyAllParameters();
  effect->WaitForBackgroundWork();
  const auto lanes = static_cast<size_t>(channels);
  if (single) {
    in32.assign(lanes, std::vector<float>(block));
    out32.assign(lanes, std::vector<float>(block));
  } else {
    in64.assign(lanes, std::vector<double>(block));
    out64.assign(lanes, std::vector<double>(block));
  }
}

// Defined here because the header only declares the effect class, and destroying a unique_ptr to
// it needs the full type.
ChannelShaper::~ChannelShaper() = default;
ChannelShaper::ChannelShaper(ChannelShaper&&) noexcept = default;

void ChannelShaper::process(double* interleaved, int stride, int first, int64_t frames) {
  if (single)
    process_blocks(in32, out32, interleaved, stride, first, frames);
  else
    process_blocks(in64, out64, interleaved, stride, first, frames);
}

template <class Sample>
void ChannelShaper::process_blocks(std::vector<std::vector<Sample>>& in, std::vector<std::vector<Sample>>& out,
                                   double* interleaved, int stride, int first, int64_t frames) {
  // Flush-to-zero for the whole render, as hosts hold it on their audio
  // threads: each block's own guard then only checks it, where it would
  // otherwise write the control register twice. The copies in and out
  // give the same samples either way (a float too small to keep is zero
  // when the block reads it).
  const DenormalsGuard flush;
  const size_t channels = in.size();
  std::vector<Sample*> ins(channels), outs(channels);
  for (size_t c = 0; c < channels; ++c) {
    ins[c] = in[c].data();
    outs[c] = out[c].data();
  }
  for (int64_t done = 0; done < frames;) {
    const int n = static_cast<int>(std::min<int64_t>(block, frames - done));
    double* frame = interleaved + done * stride + first;
    for (size_t c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i) in[c][i] = static_cast<Sample>(frame[int64_t{i} * stride + int64_t(c)]);
    effect->Process(ins.data(), outs.data(), n);
    for (size_t c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i) frame[int64_t{i} * stride + int64_t(c)] = out[c][i];
    done += n;
  }
}

std::vector<double> shape_signal(const std::vector<double>& input, int sample_rate, int block_size,
                                 bool single_precision, const ResolvedSettings& settings) {
  ChannelShaper shaper(sample_rate, block_size, single_precision, settings);
  std::vector<double> out = input;
  shaper.process(out.data(), 1, 0, static_cast<int64_t>(out.size()));
  return out;
}
