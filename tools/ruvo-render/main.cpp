// ruvo-render: shapes the transients of an audio file from the command line.

#include "tools/ruvo-render/DemoSignal.h"
#include "tools/ruvo-render/NameMatch.h"
#include "tools/ruvo-render/Plot.h"
#include "tools/ruvo-render/RenderError.h"
#include "tools/ruvo-render/Shaping.h"
#include "tools/ruvo-render/SoundFiles.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultBlock = 512;
constexpr int kMaxBlock = 1 << 20;
constexpr double kProgressAfterSeconds = 5.0;

const char* kHelp =
    R"(Usage: ruvo-render [options] INPUT OUTPUT
       ruvo-render --list
       ruvo-render --demo DIR

Runs INPUT through RuvoTransientShaper block by block, as a plug-in host
would, and writes OUTPUT. The sample rate is the input's.

Options:
  --preset NAME       start from a factory preset by name (the defaults are
                      those of "Serial Shaper")
  --set NAME=VALUE    set a parameter by name, in its plain unit (ms, %, dB or a
                      plain number); repeatable, applied after the preset.
                      Values outside the range are clamped, with a warning.
  --block N           frames per processing block (default 512)
  --float             use the 32-bit sample path instead of the 64-bit one
  --float-output      write 32-bit float samples (WAV or AIFF output), so
                      peaks above full scale are kept instead of clipped
  --quiet             no progress bar and no summary
  --list              list the parameters (range, unit, default) and presets
  --demo DIR          synthesise a drum demo, render it with "Serial Shaper",
                      "Parallel Shaper" and an attack boost, and write the WAVs
                      and a PNG of the waveforms and the gain into DIR
  --help              this text

The effect is mono: each channel of a multi-channel input runs through its
own instance of the effect, with the same settings.

Files: WAV, AIFF and FLAC are read and written. The output's type comes from
its extension (.wav, .aif, .aiff, .flac) and keeps the input's sample format
(bit depth or float) when that type can hold it, otherwise 24-bit PCM.
Integer formats clip at full scale, with a warning (see --float-output).
The output is written to a temporary file beside it and renamed into place
only when complete: a failed run leaves no partial file and never replaces
an existing one.
The output may not be the input file, however it is spelled.
The same command always writes the same bytes.
)";

struct Options {
  ShaperSettings settings;
  int block = kDefaultBlock;
  bool single_precision = false;
  bool float_output = false;
  bool quiet = false;
  bool list = false;
  bool help = false;
  std::string demo_dir;
  std::vector<std::string> files;
};

const std::vector<std::string> kOptionNames = {"--preset", "--set",  "--block", "--float", "--float-output",
                                               "--quiet",  "--list", "--demo",  "--help"};

int parse_block(const std::string& text) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 1 || v > kMaxBlock)
    throw RenderError("--block needs a whole number from 1 to " + std::to_string(kMaxBlock) + ", got '" + text + "'");
  return static_cast<int>(v);
}

Options parse_options(int argc, char** argv) {
  Options o;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (only_files || arg.size() < 2 || arg[0] != '-' || arg == "-") {
      o.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_files = true;
      continue;
    }
    std::string value;
    bool has_inline_value = false;
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_inline_value = true;
    }
    auto take_value = [&]() -> std::string {
      if (has_inline_value) return value;
      if (i + 1 >= argc) throw RenderError(arg + " needs a value (see --help)");
      return argv[++i];
    };
    if (arg == "--preset")
      o.settings.preset = take_value();
    else if (arg == "--set")
      o.settings.assignments.push_back(take_value());
    else if (arg == "--block")
      o.block = parse_block(take_value());
    else if (arg == "--demo")
      o.demo_dir = take_value();
    else if (arg == "--float" || arg == "--float-output" || arg == "--quiet" || arg == "--list" || arg == "--help" ||
             arg == "-h") {
      if (has_inline_value) throw RenderError(arg + " takes no value");
      if (arg == "--float") o.single_precision = true;
      if (arg == "--float-output") o.float_output = true;
      if (arg == "--quiet") o.quiet = true;
      if (arg == "--list") o.list = true;
      if (arg == "--help" || arg == "-h") o.help = true;
    } else {
      const std::string near = nearest_name(arg, kOptionNames);
      throw RenderError("unknown option '" + arg + "'" + (near.empty() ? "" : "; did you mean '" + near + "'?") +
                        " (see --help)");
    }
  }
  return o;
}

// A one-line bar on stderr, redrawn when the percentage changes.
class ProgressBar {
public:
  ProgressBar(bool shown, int64_t total) : shown(shown), total(total) {}
  ~ProgressBar() {
    if (shown && drawn >= 0) std::fprintf(stderr, "\r%60s\r", "");
  }
  void update(int64_t done) {
    if (!shown || total <= 0) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == drawn) return;
    drawn = percent;
    const int width = 40;
    const int filled = percent * width / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(),
                 percent);
    std::fflush(stderr);
  }

private:
  bool shown;
  int64_t total;
  int drawn = -1;
};

void print_warnings(const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) std::fprintf(stderr, "ruvo-render: warning: %s\n", w.c_str());
}

void render_file(const Options& o) {
  if (o.files.size() != 2)
    throw RenderError(o.files.size() < 2 ? "need an INPUT and an OUTPUT file (see --help)"
                                         : "too many file names; give one INPUT and one OUTPUT (see --help)");
  const fs::path input_path = o.files[0];
  const fs::path output_path = o.files[1];
  if (output_path.filename().empty() || output_path.filename() == "." || output_path.filename() == "..")
    throw RenderError("output '" + output_path.string() + "' needs a file name");

  std::vector<std::string> warnings;
  const ResolvedSettings settings = resolve_settings(o.settings, &warnings);

  InputSound input(input_path);
  if (same_file(input_path, output_path))
    throw RenderError("output '" + output_path.string() + "' is the input file; choose another output name");
  const SoundFormat out_format = output_format_for(output_path, input.format(), o.float_output);
  print_warnings(warnings);

  const int channels = input.format().channels;
  const int rate = input.format().sample_rate;
  std::vector<ChannelShaper> shapers;
  for (int c = 0; c < channels; ++c) shapers.emplace_back(rate, o.block, o.single_precision, settings);

  StagedOutput output(output_path, out_format);
  ProgressBar progress(!o.quiet && isatty(STDERR_FILENO) && input.frames() > kProgressAfterSeconds * rate,
                       input.frames());

  const int64_t chunk = o.block * int64_t{std::max(1, 8192 / o.block)};
  std::vector<double> interleaved(static_cast<size_t>(chunk * channels));
  std::vector<double> plane_in(static_cast<size_t>(chunk)), plane_out(static_cast<size_t>(chunk));
  int64_t done = 0;
  for (;;) {
    const int64_t got = input.read(interleaved.data(), chunk);
    if (got == 0) break;
    for (int c = 0; c < channels; ++c) {
      for (int64_t i = 0; i < got; ++i) plane_in[i] = interleaved[i * channels + c];
      shapers[c].process(plane_in.data(), plane_out.data(), got);
      for (int64_t i = 0; i < got; ++i) interleaved[i * channels + c] = plane_out[i];
    }
    output.write(interleaved.data(), got);
    done += got;
    progress.update(done);
  }
  output.commit();
  if (output.clipped_samples() > 0)
    std::fprintf(stderr, "ruvo-render: warning: %lld samples beyond full scale were clipped (--float-output keeps them)\n",
                 static_cast<long long>(output.clipped_samples()));
  if (!o.quiet)
    std::printf("wrote %s (%s, %lld frames)\n", output_path.c_str(), out_format.describe().c_str(),
                static_cast<long long>(done));
}

struct DemoSetting {
  const char* label;
  const char* file;
  ShaperSettings settings;
};

void render_demo(const Options& o) {
  const fs::path dir = o.demo_dir;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir)) throw RenderError("cannot create folder '" + dir.string() + "'");

  const int rate = 44100;
  const std::vector<double> input = synthesize_drum_demo(rate, 4.0);
  const std::vector<DemoSetting> settings = {
      {"Serial Shaper", "demo-serial-shaper.wav", {"Serial Shaper", {}}},
      {"Parallel Shaper", "demo-parallel-shaper.wav", {"Parallel Shaper", {}}},
      {"Attack boost (Slope 0.7, Threshold -38 dB)", "demo-attack-boost.wav",
       {"Serial Shaper", {"Slope=0.7", "Threshold=-38"}}},
  };

  SoundFormat wav{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, rate};
  std::vector<fs::path> written;
  auto write_wav = [&](const fs::path& path, const std::vector<double>& samples) {
    StagedOutput out(path, wav);
    out.write(samples.data(), static_cast<int64_t>(samples.size()));
    out.commit();
    written.push_back(path);
  };

  write_wav(dir / "demo-input.wav", input);
  std::vector<PlotTrace> traces;
  for (const DemoSetting& s : settings) {
    const ResolvedSettings resolved = resolve_settings(s.settings, nullptr);
    std::vector<double> out = shape_signal(input, rate, o.block, o.single_precision, resolved);
    write_wav(dir / s.file, out);
    traces.push_back({s.label, std::move(out)});
  }
  const fs::path png = dir / "demo.png";
  write_plot_png(png, input, traces, rate);
  written.push_back(png);

  std::printf("Demo: 4 s of synthetic drum hits at %d Hz, rendered three ways.\n", rate);
  for (const fs::path& p : written) std::printf("wrote %s\n", p.c_str());
  std::printf("The PNG shows the input, each output over the input, and the gain each setting applied.\n");
}

}  // namespace

int main(int argc, char** argv) {
  install_cleanup_on_signal();
  try {
    const Options o = parse_options(argc, argv);
    if (o.help) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (o.list) {
      std::fputs(describe_parameters_and_presets().c_str(), stdout);
      return 0;
    }
    if (!o.demo_dir.empty()) {
      if (!o.files.empty()) throw RenderError("--demo takes no INPUT or OUTPUT files");
      if (!o.settings.preset.empty() || !o.settings.assignments.empty())
        throw RenderError("--demo uses its own settings; it takes no --preset or --set");
      render_demo(o);
      return 0;
    }
    render_file(o);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ruvo-render: error: %s\n", e.what());
    return 1;
  }
}
