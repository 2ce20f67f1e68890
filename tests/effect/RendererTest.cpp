// The ruvo-render program, run for real on files in a temporary folder.

#include <gtest/gtest.h>
#include <pty.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Sound {
  SF_INFO info{};
  std::vector<double> samples;  // interleaved
};

Sound ReadSound(const fs::path& path) {
  Sound s;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &s.info);
  if (!f) return s;
  s.samples.resize(static_cast<size_t>(s.info.frames * s.info.channels));
  sf_readf_double(f, s.samples.data(), s.info.frames);
  sf_close(f);
  return s;
}

std::vector<int> ReadInts(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<int> v(static_cast<size_t>(info.frames * info.channels));
  sf_readf_int(f, v.data(), info.frames);
  sf_close(f);
  return v;
}

void WriteSound(const fs::path& path, int format, int channels, int rate, const std::vector<double>& interleaved) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_writef_double(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
  sf_close(f);
}

// Hits of decaying noise and a tone, fixed seed; amplitude below full scale.
std::vector<double> Hits(size_t frames, int rate, double level = 0.5) {
  std::vector<double> x(frames);
  uint32_t seed = 99u;
  for (size_t i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    const double t = static_cast<double>(i % (rate / 4)) / rate;
    x[i] = level * std::exp(-t / 0.03) * (0.6 * noise + 0.4 * std::sin(2 * M_PI * 150 * t));
  }
  return x;
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ruvo-render-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  Result Run(const std::vector<std::string>& args) {
    const fs::path out_file = dir / "stdout.txt", err_file = dir / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      freopen(out_file.c_str(), "w", stdout);
      freopen(err_file.c_str(), "w", stderr);
      if (chdir(dir.c_str()) != 0) _exit(127);
      std::vector<char*> argv;
      static std::string program = RUVO_RENDER_PATH;
      argv.push_back(program.data());
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    Result r;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = Slurp(out_file);
    r.err = Slurp(err_file);
    fs::remove(out_file);
    fs::remove(err_file);
    return r;
  }

  // Files in the folder apart from the given ones (e.g. leftover temporaries).
  std::vector<std::string> OtherFiles(const std::vector<std::string>& known) {
    std::vector<std::string> others;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
  }

  fs::path MonoInput(const std::string& name = "in.wav", int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                     int rate = 44100, size_t frames = 22050) {
    const fs::path p = dir / name;
    WriteSound(p, format, 1, rate, Hits(frames, rate));
    return p;
  }

  fs::path dir;
};

TEST_F(RendererTest, RendersEachFileTypeDeterministicallyAndKeepsItsSampleFormat) {
  struct Case {
    const char* input;
    const char* output;
    int format;
    int rate;
  } cases[] = {
      {"a.wav", "a-out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100},
      {"b.wav", "b-out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000},
      {"c.aiff", "c-out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 96000},
      {"d.flac", "d-out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const fs::path in = MonoInput(c.input, c.format, c.rate);
    const Result first = Run({c.input, c.output});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string bytes = Slurp(dir / c.output);
    const Result second = Run({c.input, c.output});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(Slurp(dir / c.output), bytes) << "the same command wrote different bytes";

    const Sound src = ReadSound(in), got = ReadSound(dir / c.output);
    EXPECT_EQ(got.info.format, c.format);
    EXPECT_EQ(got.info.samplerate, c.rate);
    EXPECT_EQ(got.info.channels, 1);
    EXPECT_EQ(got.info.frames, src.info.frames);
    EXPECT_NE(got.samples, src.samples) << "the default settings should shape these hits";
  }
}

TEST_F(RendererTest, EqualEnvelopesGiveBackTheInputSamplesExactly) {
  for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                     SF_FORMAT_AIFF | SF_FORMAT_PCM_32, SF_FORMAT_WAV | SF_FORMAT_FLOAT}) {
    SCOPED_TRACE(format);
    const std::string ext = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC   ? ".flac"
                            : (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF ? ".aiff"
                                                                              : ".wav";
    const fs::path in = MonoInput("same" + ext, format);
    const Result r = Run({in.filename().string(), "same-out" + ext, "--set", "Attack Ratio=100"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadInts(dir / ("same-out" + ext)), ReadInts(in));
  }
}

TEST_F(RendererTest, BlockSizeAndSamplePathDoNotChangeTheResult) {
  MonoInput();
  ASSERT_EQ(Run({"in.wav", "ref.wav"}).status, 0);
  const std::string reference = Slurp(dir / "ref.wav");
  const std::vector<std::vector<std::string>> variants = {
      {"--block", "1"}, {"--block", "64"}, {"--block=4096"}, {"--block", "100000"}, {"--float"}, {"--float", "--block", "7"}};
  for (const auto& v : variants) {
    std::vector<std::string> args = {"in.wav", "alt.wav"};
    args.insert(args.end(), v.begin(), v.end());
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // A float file stores the 64-bit result rounded to float, which is what the 32-bit path computes.
    EXPECT_EQ(Slurp(dir / "alt.wav"), reference) << v[0];
  }
}

TEST_F(RendererTest, EachChannelRunsThroughItsOwnInstance) {
  const std::vector<double> left = Hits(20000, 44100, 0.6);
  std::vector<double> right(left.size()), stereo;
  for (size_t i = 0; i < left.size(); ++i) right[i] = (i > 5000) ? -0.3 * left[i - 5000] : 0.0;
  for (size_t i = 0; i < left.size(); ++i) {
    stereo.push_back(left[i]);
    stereo.push_back(right[i]);
  }
  const int fmt = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  WriteSound(dir / "st.wav", fmt, 2, 44100, stereo);
  WriteSound(dir / "l.wav", fmt, 1, 44100, left);
  WriteSound(dir / "r.wav", fmt, 1, 44100, right);
  for (const char* name : {"st", "l", "r"}) ASSERT_EQ(Run({std::string(name) + ".wav", std::string(name) + "-out.wav"}).status, 0);

  const Sound st = ReadSound(dir / "st-out.wav"), l = ReadSound(dir / "l-out.wav"), r = ReadSound(dir / "r-out.wav");
  ASSERT_EQ(st.info.channels, 2);
  ASSERT_EQ(st.samples.size(), 2 * l.samples.size());
  for (size_t i = 0; i < l.samples.size(); ++i) {
    ASSERT_EQ(st.samples[2 * i], l.samples[i]) << "left, frame " << i;
    ASSERT_EQ(st.samples[2 * i + 1], r.samples[i]) << "right, frame " << i;
  }
}

TEST_F(RendererTest, PresetsAndSettingsAreAppliedByNameInOrder) {
  MonoInput();
  struct Case {
    const char* what;
    std::vector<std::string> a, b;
    bool same;
  } cases[] = {
      {"the default is Serial Shaper", {}, {"--preset", "Serial Shaper"}, true},
      {"Parallel Shaper halves Dry/Wet", {"--preset", "Parallel Shaper"}, {"--set", "Dry/Wet=0.5"}, true},
      {"names ignore case", {"--preset=parallel shaper"}, {"--set", "dry/wet=0.5"}, true},
      {"a unit may follow the value", {"--set", "Attack=20 ms"}, {"--set=Attack=20"}, true},
      {"settings apply after the preset", {"--preset", "Parallel Shaper", "--set", "Dry/Wet=1"}, {}, true},
      {"later settings win", {"--set", "Slope=4", "--set", "Slope=2"}, {}, true},
      {"a setting changes the sound", {"--set", "Slope=4"}, {}, false},
      {"out-of-range values clamp", {"--set", "Threshold=0"}, {"--set", "Threshold=-20"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> a = {"in.wav", "a.wav"}, b = {"in.wav", "b.wav"};
    a.insert(a.end(), c.a.begin(), c.a.end());
    b.insert(b.end(), c.b.begin(), c.b.end());
    const Result ra = Run(a), rb = Run(b);
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    EXPECT_EQ(Slurp(dir / "a.wav") == Slurp(dir / "b.wav"), c.same);
  }
}

TEST_F(RendererTest, OutOfRangeValuesAreClampedWithAWarningNamingTheRange) {
  MonoInput();
  struct Case {
    const char* set;
    const char* warning;
  } cases[] = {
      {"Threshold=0", "Threshold 0 is outside -60.0 to -20.0 dB; using -20.0"},
      {"Attack=0.5", "Attack 0.5 is outside 1.0 to 100.0 ms; using 1.0"},
      {"Dry/Wet=2", "Dry/Wet 2 is outside 0.00 to 1.00; using 1.00"},
      {"Makeup Gain=-3dB", "Makeup Gain -3dB is outside 0.0 to 40.0 dB; using 0.0"},
  };
  for (const Case& c : cases) {
    const Result r = Run({"in.wav", "out.wav", "--set", c.set});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(std::string("warning: ") + c.warning), std::string::npos) << r.err;
  }
}

TEST_F(RendererTest, IntegerOutputClipsWithAWarningAndFloatOutputKeepsThePeaks) {
  MonoInput("pcm.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const Result clipped = Run({"pcm.wav", "loud.wav", "--set", "Makeup Gain=20"});
  ASSERT_EQ(clipped.status, 0) << clipped.err;
  EXPECT_NE(clipped.err.find("beyond full scale were clipped"), std::string::npos) << clipped.err;
  EXPECT_EQ(ReadSound(dir / "loud.wav").info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

  const Result kept = Run({"pcm.wav", "loud.aiff", "--set", "Makeup Gain=20", "--float-output"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.err.find("clipped"), std::string::npos) << kept.err;
  const Sound loud = ReadSound(dir / "loud.aiff");
  EXPECT_EQ(loud.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
  EXPECT_GT(*std::max_element(loud.samples.begin(), loud.samples.end()), 1.0);

  const Result flac = Run({"pcm.wav", "loud.flac", "--float-output"});
  EXPECT_NE(flac.status, 0);
  EXPECT_NE(flac.err.find("FLAC cannot hold float samples"), std::string::npos) << flac.err;
  EXPECT_FALSE(fs::exists(dir / "loud.flac"));
}

TEST_F(RendererTest, ATruncatedFileRendersWhatIsThereOrFailsWithoutAFile) {
  struct Case {
    const char* name;
    int format;
    bool readable;
  } cases[] = {
      {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},  // the header's length is corrected to the data
      {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true},
      {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},  // the decoder loses sync
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path whole = MonoInput(std::string("whole-") + c.name, c.format, 44100, 40000);
    const std::string bytes = Slurp(whole);
    std::ofstream(dir / c.name, std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
    const std::string out = std::string("out-") + c.name;
    const Result r = Run({c.name, out});
    if (c.readable) {
      ASSERT_EQ(r.status, 0) << r.err;
      const Sound got = ReadSound(dir / out);
      EXPECT_GT(got.info.frames, 20000);
      EXPECT_LT(got.info.frames, 40000);
    } else {
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.err.find(std::string("error: cannot read '") + c.name + "'"), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(dir / out));
    }
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find(".partial-"), std::string::npos) << e.path();
  }
}

TEST_F(RendererTest, BadInputGivesOneLineErrorAndNoFile) {
  MonoInput();
  std::ofstream(dir / "notes.txt") << "not audio\n";
  WriteSound(dir / "other.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 1, 44100, Hits(1000, 44100));
  fs::create_directory(dir / "sub");
  fs::create_symlink(dir / "in.wav", dir / "link.wav");
  fs::create_hard_link(dir / "in.wav", dir / "hard.wav");
  std::ofstream(dir / "keep.wav") << "precious";
  const std::string input_bytes = Slurp(dir / "in.wav");

  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"missing.wav", "out.wav"}, "no such file"},
      {{"notes.txt", "out.wav"}, "cannot read 'notes.txt'"},
      {{"other.au", "out.wav"}, "unsupported file type"},
      {{"sub", "out.wav"}, "is a folder"},
      {{"in.wav", "out.wav", "--set", "Atack=5"}, "unknown parameter 'Atack'; did you mean 'Attack'?"},
      {{"in.wav", "out.wav", "--set", "release=5"}, ""},  // valid: names ignore case
      {{"in.wav", "out.wav", "--set", "Relase Ratio=5"}, "did you mean 'Release Ratio'?"},
      {{"in.wav", "out.wav", "--set", "Wobble=1"}, "unknown parameter 'Wobble' (--list"},
      {{"in.wav", "out.wav", "--preset", "Paralel Shaper"}, "unknown preset 'Paralel Shaper'; did you mean 'Parallel Shaper'?"},
      {{"in.wav", "out.wav", "--set", "Attack=fast"}, "value 'fast' for Attack is not a number"},
      {{"in.wav", "out.wav", "--set", "Attack=nan"}, "is not a finite number"},
      {{"in.wav", "out.wav", "--set", "Attack"}, "--set needs NAME=VALUE"},
      {{"in.wav", "out.wav", "--block", "0"}, "--block needs a whole number"},
      {{"in.wav", "out.wav", "--block", "12x"}, "--block needs a whole number"},
      {{"in.wav", "out.wav", "--presets", "x"}, "unknown option '--presets'; did you mean '--preset'?"},
      {{"in.wav", "out.wav", "--set"}, "--set needs a value"},
      {{"in.wav"}, "need an INPUT and an OUTPUT"},
      {{"in.wav", "a.wav", "b.wav"}, "too many file names"},
      {{"in.wav", "out.mp3"}, "unknown output file type '.mp3'"},
      {{"in.wav", "nowhere/out.wav"}, "folder 'nowhere' does not exist"},
      {{"in.wav", "sub"}, "is a folder"},
      {{"in.wav", "sub/"}, "needs a file name"},
      {{"in.wav", ""}, "needs a file name"},
      {{"in.wav", "in.wav"}, "is the input file"},
      {{"in.wav", "./sub/../in.wav"}, "is the input file"},
      {{"in.wav", (dir / "in.wav").string()}, "is the input file"},
      {{"in.wav", "link.wav"}, "is the input file"},
      {{"link.wav", "hard.wav"}, "is the input file"},
      {{"in.wav", "keep.wav", "--set", "Slope=oops"}, "not a number"},
      {{"--demo", "d", "in.wav"}, "--demo takes no INPUT or OUTPUT"},
      {{"--demo", "keep.wav"}, "cannot create folder 'keep.wav'"},
      {{"--demo", "d", "--set", "Slope=3"}, "--demo uses its own settings"},
  };
  const std::vector<std::string> known = {"in.wav", "notes.txt", "other.au", "sub", "link.wav", "hard.wav", "keep.wav"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "") + (c.args.size() > 3 ? " " + c.args[3] : ""));
    const Result r = Run(c.args);
    if (std::string(c.message).empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      fs::remove(dir / "out.wav");
      continue;
    }
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err.rfind("ruvo-render: error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(OtherFiles(known), std::vector<std::string>{}) << "a file was left behind";
    EXPECT_EQ(Slurp(dir / "keep.wav"), "precious");
    EXPECT_EQ(Slurp(dir / "in.wav"), input_bytes);
  }
}

TEST_F(RendererTest, ShowsAProgressBarOnlyOnATerminalAndForLongFiles) {
  MonoInput("long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 8000 * 6);
  MonoInput("short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 8000 * 2);
  auto on_terminal = [&](const std::string& input) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      const std::string program = RUVO_RENDER_PATH, output = "tty-" + input;
      execl(program.c_str(), program.c_str(), input.c_str(), output.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(n));
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << seen;
    return seen;
  };
  const std::string long_run = on_terminal("long.wav");
  EXPECT_NE(long_run.find("] 100%"), std::string::npos) << long_run;
  EXPECT_EQ(on_terminal("short.wav").find("%"), std::string::npos);
  const Result piped = Run({"long.wav", "piped.wav"});
  ASSERT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err.find("%"), std::string::npos) << piped.err;
}

TEST_F(RendererTest, ListAndHelpDescribeTheEffect) {
  const Result list = Run({"--list"});
  ASSERT_EQ(list.status, 0);
  for (const char* text : {"Power", "Attack Ratio", "Release Ratio", "Threshold", "-60.0 to -20.0", "Slope",
                           "Softness", "Color", "Quality", "Makeup Gain", "Dry/Wet", "Serial Shaper",
                           "Parallel Shaper"})
    EXPECT_NE(list.out.find(text), std::string::npos) << text;
  const Result help = Run({"--help"});
  ASSERT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("own instance"), std::string::npos);
  EXPECT_NE(help.out.find("--float"), std::string::npos);
}

TEST_F(RendererTest, DemoWritesItsRendersAndAPlotTheSameEachTime) {
  const std::vector<std::string> files = {"demo-input.wav", "demo-serial-shaper.wav", "demo-parallel-shaper.wav",
                                          "demo-attack-boost.wav", "demo.png"};
  const Result first = Run({"--demo", "out one"});
  ASSERT_EQ(first.status, 0) << first.err;
  const Result second = Run({"--demo", "out two"});
  ASSERT_EQ(second.status, 0) << second.err;
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    EXPECT_NE(first.out.find(f), std::string::npos);
    const std::string bytes = Slurp(dir / "out one" / f);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, Slurp(dir / "out two" / f));
  }
  EXPECT_EQ(Slurp(dir / "out one" / "demo.png").substr(1, 3), "PNG");
  const Sound in = ReadSound(dir / "out one" / "demo-input.wav");
  EXPECT_GE(in.info.frames, 3 * 44100);
  for (size_t k = 1; k < 4; ++k) {
    const Sound out = ReadSound(dir / "out one" / files[k]);
    EXPECT_EQ(out.info.frames, in.info.frames);
    EXPECT_NE(out.samples, in.samples) << files[k];
  }
}

}  // namespace
