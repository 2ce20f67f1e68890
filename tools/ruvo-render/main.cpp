// ruvo-render: shapes the transients of audio files from the command line.

#include "tools/ruvo-render/Batch.h"
#include "tools/ruvo-render/CleanupOnSignal.h"
#include "tools/ruvo-render/DemoSignal.h"
#include "tools/ruvo-render/Options.h"
#include "tools/ruvo-render/Plot.h"
#include "tools/ruvo-render/Printable.h"
#include "tools/ruvo-render/RenderError.h"
#include "tools/ruvo-render/SoundFiles.h"
#include "tools/ruvo-render/StereoDemo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Compared with the seconds of audio to render, not with time elapsed; exactly 5.0 gives no line.
// A batch compares its total, so ten one-second inputs pass the threshold together.
constexpr double kProgressAfterSeconds = 5.0;

// Kept in the form tools/ruvo-render/help2man.py turns into docs/ruvo-render.1:
// a heading ends with ':', an option line starts with two spaces and '-'.
const char* kHelp =
    R"(Usage: ruvo-render [options] INPUT OUTPUT
       ruvo-render [options] INPUT... -o DIR
       ruvo-render --list [--preset NAME] [--set NAME=VALUE]...
       ruvo-render --demo DIR

Runs INPUT through RuvoTransientShaper block by block, as a plug-in host
would, and writes OUTPUT. The sample rate is the input's. With -o, renders
every INPUT into DIR under its own name, several files at a time.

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
  --link              one linked instance for all channels of an input: one
                      detector, the same gain on every channel (a stereo
                      input runs through RuvoTransientShaper Stereo)
  -o, --out-dir DIR   render each INPUT into DIR, under the input's name; DIR
                      and its missing parent folders are created
  --suffix TEXT       with -o: add TEXT to each output name, before the
                      extension
  --jobs N            with -o: render N files at a time, 1 to 256 (default: one
                      per core; fewer, with a warning, when the system cannot
                      start that many)
  --strict            an input shorter than its header says is an error, not a
                      warning
  --quiet             no progress line and no summary
  --list              list the parameters (range, unit, default, knob caption
                      and what each does) and presets; checks --preset and
                      --set when given
  --demo DIR          synthesise a drum demo, render it with "Serial Shaper",
                      "Parallel Shaper" and an attack boost, and write the WAVs
                      and a PNG of the waveforms and the gain into DIR; and a
                      stereo demo of one-sided hits through two mono copies
                      and through the linked stereo effect, with a PNG of
                      each channel's gain
  --version           print the version
  --help              this text

Channels:
  The effect is mono: each channel of a multi-channel input runs through its
  own instance of the effect, with the same settings. With --link, all the
  channels run through one linked instance: its detector follows the mean of
  the channels' squares and every channel gets the same gain, so a hit on
  one side moves no image; make-up and dry/wet apply per channel.

Files:
  WAV (RF64 above 4 GiB), AIFF and FLAC are read and written. The output's
  type comes from its extension (.wav, .aif, .aiff, .flac); with no
  extension, or with -o an extension that names no type (.wave, .bwf), it is
  the input's. The output keeps the input's sample format (bit depth or
  float) when its type can hold it sample for sample, otherwise 24-bit PCM.
  Integer formats are rounded to the nearest step (ties to even) and clip
  at full scale with a warning (see --float-output); -1.0, the lowest value
  they hold, is kept exactly and is no clip.

Sizes:
  A WAV output that would reach 4 GiB is written as RF64 (below that, plain
  WAV). An AIFF output that would reach 4 GiB, or a FLAC output of 2^36
  frames or more, is refused before anything is written.

Lengths:
  The audio read is every frame up to the end of the file or up to the first
  frame that cannot be decoded, and the output is exactly that long. When a
  header declares more, a warning gives both lengths, or says where the
  audio is damaged; --strict makes it an error. A length the header leaves
  open (a WAV data size of 0 or 0xFFFFFFFF, a FLAC total of 0, as programs
  writing to a pipe leave them) runs to the end of the audio.

Replacing a file:
  A regular output file, new or existing, is written to an unnamed
  temporary file in its folder and appears only when complete: a failed or
  killed run leaves no partial or hidden file and never replaces an
  existing one. A symbolic link is followed and stays a link. An existing
  file keeps its owner, group, mode (set-user-ID, set-group-ID and sticky
  bits included) and extended attributes. One with other hard links, or,
  unless you are root, one of another user or of a group you are not in, is
  refused before anything is written: replacing it would split the links or
  make it yours.

Streams:
  An INPUT or OUTPUT of -, or a name of one of the descriptors the program
  was given (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N,
  /proc/self/fd/N, or a link to one), reads or writes that descriptor at
  its current position; nothing is replaced. A FIFO, a character device or a
  socket is written directly. What cannot seek is passed through an unnamed
  temporary file in $TMPDIR (default /tmp), so memory stays bounded whatever
  the length: about 9 MB, plus 2.2 MB per channel, for each file rendered at
  once. A file may have at most 64 channels. Block devices and folders are
  refused.
  The output may not be the input file, however it is spelled or handed
  over; with -o, two inputs that would write the same output are refused
  before anything is written.
  The same command always writes the same bytes, whatever --jobs is and
  wherever it runs.

Signals and limits:
  INT, TERM, HUP, QUIT and PIPE end the run and leave nothing behind; a
  signal the caller ignores (nohup, trap '' INT) stays ignored, and an
  ignored PIPE makes a closed reader a write error. A file over the limit on
  file size (ulimit -f) fails as a write error of that file alone. When no
  more threads can be started, the run renders with fewer jobs.

Exit status:
  0 when every output was written, 1 when any file failed (each is named,
  with its reason; the others are complete), the command line is wrong or
  standard output (the summary, --list, --help) could not be written.

See also:
  docs/guide.md in the source tree: what each parameter does, measured
  examples, recipes for common jobs and pictures of them.
)";

// Checks --preset and --set, printing a warning for each value clamped.
ResolvedSettings resolve_and_warn(const ShaperSettings& settings) {
  std::vector<std::string> warnings;
  ResolvedSettings resolved = resolve_settings(settings, &warnings);
  for (const std::string& w : warnings) std::fprintf(stderr, "ruvo-render: warning: %s\n", printable(w).c_str());
  return resolved;
}

// Called once per run, before any job starts, so a clamped value is warned about once however many
// inputs there are, and every job of a batch gets the same resolved settings.
RenderSettings render_settings(const Options& o) {
  RenderSettings s;
  s.shaping = resolve_and_warn(o.settings);
  s.block = o.block;
  s.single_precision = o.single_precision;
  s.float_output = o.float_output;
  s.strict = o.strict;
  s.link = o.link;
  return s;
}

// "-", /dev/stdout, a file standard output is open on: the summary must not
// land in the audio.
bool is_standard_output(const FileJob& job) {
  struct stat out {
  }, st{};
  // The descriptor test comes first and needs no file system call. The second compares device and
  // inode, which catches other spellings and links: with "in.wav out.wav > out.wav" both calls
  // reach the same file. A failed fstat or stat, as for an output that does not exist yet, counts
  // as a different file.
  return job.output_fd == STDOUT_FILENO || (fstat(STDOUT_FILENO, &out) == 0 && stat(job.output.c_str(), &st) == 0 &&
                                            out.st_dev == st.st_dev && out.st_ino == st.st_ino);
}

// A log or pipe on stderr gets no progress line. Callers also use this to skip audio_seconds()
// when its figure would not be shown.
bool progress_wanted(const Options& o) { return !o.quiet && isatty(STDERR_FILENO); }

// Renders a single input to a single output. Usage errors are thrown before the plan, and the plan
// is made before settings are resolved, so a wrong number of files never comes with clamp
// warnings.
int render_one(const Options& o) {
  if (o.files.size() != 2)
    throw RenderError(o.files.size() < 2 ? "need an INPUT and an OUTPUT file (see --help)"
                                         : "too many file names; give one INPUT and one OUTPUT, or INPUTs and "
                                           "-o DIR (see --help)");
  // o.jobs is 0 when --jobs was not given, so nonzero is enough to tell. With both options present
  // the message names --jobs.
  if (o.suffix_given || o.jobs) throw RenderError(std::string(o.jobs ? "--jobs" : "--suffix") + " needs -o DIR");
  const FileJob job = plan_single(o.files[0], o.files[1]);
  // Must be asked before the render: committing can put a new file under the output's name, and
  // afterwards that name and the open standard output would no longer share an inode.
  const bool summary_on_stderr = is_standard_output(job);
  const RenderSettings settings = render_settings(o);
  // When no progress line is wanted the length stays 0.0, which cannot exceed the threshold, so
  // the line below is switched off.
  const double seconds = progress_wanted(o) ? audio_seconds(job.input) : 0.0;
  RenderProgress progress;
  ProgressLine line(seconds > kProgressAfterSeconds, 1, seconds, progress);
  const RenderResult r = run_jobs({job}, settings, 1, line, progress)[0];
  if (!r.ok) return 1;
  // The summary never mixes into audio on standard output.
  if (!o.quiet)
    std::fprintf(summary_on_stderr ? stderr : stdout, "wrote %s (%s, %s)\n",
                 printable(job.output == "-" ? "standard output" : job.output).c_str(), r.format.c_str(),
                 count_of(r.frames, "frame", "frames").c_str());
  return 0;
}

// Renders every input into one folder. All outputs are planned before any is rendered, so an
// exception from the plan comes before the first job. A job that fails comes back as a result that
// is not ok; the summary is still printed, and one such result makes the exit status 1.
int render_many(const Options& o) {
  if (o.files.empty()) throw RenderError("-o needs at least one INPUT file (see --help)");
  const std::vector<FileJob> jobs = plan_batch(o.files, o.out_dir, o.suffix);
  const RenderSettings settings = render_settings(o);
  double seconds = 0;
  if (progress_wanted(o))
    for (const FileJob& j : jobs) seconds += audio_seconds(j.input);
  RenderProgress progress;
  ProgressLine line(seconds > kProgressAfterSeconds, static_cast<int>(jobs.size()), seconds, progress);
  // hardware_concurrency() may return 0 when the count is unknown; the floor of 1 keeps the job
  // count positive.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // --jobs wins when given; its unset value 0 selects the core count. On 8 cores, no option gives
  // 8 and --jobs 2 gives 2.
  const std::vector<RenderResult> results = run_jobs(jobs, settings, o.jobs ? o.jobs : cores, line, progress);
  if (!o.quiet) std::fputs(summary_table(jobs, results, line.elapsed_seconds()).c_str(), stdout);
  for (const RenderResult& r : results)
    if (!r.ok) return 1;
  return 0;
}

// One demo rendering: label names it in the plot, file is its name inside the demo folder. Both
// pointers refer to string literals, so nothing owns or frees them.
struct DemoSetting {
  const char* label;
  const char* file;
  ShaperSettings settings;
};

// Renders one mono signal with three settings, then lets render_stereo_demo() append its files to
// the same list. Nine paths result: four WAVs and a PNG here, three WAVs and a PNG there.
void render_demo(const Options& o) {
  const fs::path dir = o.demo_dir;
  std::error_code ec;
  // The error code keeps this from throwing; what counts is the check after it, which accepts a
  // folder that already existed and rejects a plain file of that name.
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir)) throw RenderError("cannot create folder '" + dir.string() + "'");

  const int rate = 44100;
  const std::vector<double> input = synthesize_drum_demo(rate, 4.0);
  const std::vector<DemoSetting> settings = {
      {"Serial Shaper", "demo-serial-shaper.wav", {"Serial Shaper", {}}},
      {"Parallel Shaper", "demo-parallel-shaper.wav", {"Parallel Shaper", {}}},
      {"Attack boost (Slope 0.7, Threshold -38 dB)",
       "demo-attack-boost.wav",
       {"Serial Shaper", {"Slope=0.7", "Threshold=-38"}}},
  };

  SoundFormat wav{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, rate};
  std::vector<fs::path> written;
  // The path is recorded after commit(), so the final list names no file whose write threw.
  auto write_wav = [&](const fs::path& path, const std::vector<double>& samples) {
    SoundOutput out(path.string(), -1, wav);
    out.write(samples.data(), static_cast<int64_t>(samples.size()));
    out.commit();
    written.push_back(path);
  };

  write_wav(dir / "demo-input.wav", input);
  std::vector<PlotTrace> traces;
  for (const DemoSetting& s : settings) {
    const ResolvedSettings resolved = resolve_settings(s.settings, nullptr);
    // Returns a new signal and leaves input as it was, so each setting starts from the same
    // samples and not from the previous result.
    std::vector<double> out = shape_signal(input, rate, o.block, o.single_precision, resolved);
    // Has to precede the push below, which moves the samples out of the vector.
    write_wav(dir / s.file, out);
    // The input field stays empty since these traces share one input, passed to write_plot_png()
    // separately; the stereo demo fills it, its two channels having different ones.
    traces.push_back({s.label, std::move(out), {}});
  }
  const fs::path png = dir / "demo.png";
  write_plot_png(png, input, traces, rate);
  written.push_back(png);

  std::printf("Demo: 4 s of synthetic drum hits at %d Hz, rendered three ways.\n", rate);
  render_stereo_demo(dir, o.block, o.single_precision, written);
  for (const fs::path& p : written) std::printf("wrote %s\n", p.c_str());
  std::printf("demo.png shows the input, each output over the input, and the gain each setting applied;\n");
  std::printf("demo-stereo.png the gain of each channel, two mono copies against the linked stereo effect.\n");
}

// Picks one mode, in a fixed order of precedence: --help, --version, --list, --demo, then
// rendering. The first match returns, so --help with --demo prints the help and renders nothing.
// Returns the exit status; usage errors are thrown to main().
int run(const Options& o) {
  if (o.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (o.version) {
    std::printf("ruvo-render %s (RuvoTransientShaper)\n", RUVO_VERSION);
    return 0;
  }
  if (o.list) {
    if (!o.files.empty()) throw RenderError("--list takes no files");
    // Called for its checks and warnings; the resolved values are dropped, as the listing below
    // takes no settings.
    resolve_and_warn(o.settings);
    std::fputs(describe_parameters_and_presets().c_str(), stdout);
    return 0;
  }
  if (!o.demo_dir.empty()) {
    if (!o.files.empty()) throw RenderError("--demo takes no INPUT or OUTPUT files");
    if (o.settings.preset_given || !o.settings.assignments.empty())
      throw RenderError("--demo uses its own settings; it takes no --preset or --set");
    render_demo(o);
    return 0;
  }
  return o.out_dir.empty() ? render_one(o) : render_many(o);
}

}  // namespace

// What went to standard output (a summary, --list, --help) must have
// arrived: > /dev/full is a failure.
int with_output_checked(int status) {
  // Output is buffered, so a full disk may show up only at the flush. The error flag catches a
  // write that failed earlier, when the last flush had nothing left to report. Either one turns
  // status 0 into 1.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "ruvo-render: error: cannot write standard output: %s\n", std::strerror(errno ? errno : EIO));
  return 1;
}

int main(int argc, char** argv) {
  // Comes first so that the handlers are in place before any job can create a temporary file.
  install_cleanup_on_signal();
  try {
    // Innermost first: options are parsed, the mode runs, then its output is flushed and checked.
    // Parsing sits inside the try so that a wrong command line is reported like any other error.
    return with_output_checked(run(parse_options(argc, argv)));
  } catch (const std::bad_alloc&) {
    // A fixed text, since building a string could run out of memory again. This handler has to
    // stand before the one for std::exception, which would also match bad_alloc.
    std::fprintf(stderr, "ruvo-render: error: not enough memory\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ruvo-render: error: %s\n", printable(e.what()).c_str());
  }
  // Partial output may be waiting in the buffer; a failure to deliver it adds a second message,
  // while the status is 1 either way.
  with_output_checked(1);
  return 1;
}
