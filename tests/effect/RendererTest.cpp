// The ruvo-render program, run for real on files in a temporary folder:
// settings, formats, messages, progress and the demo.

#include "effect/ParameterNotes.h"
#include "tests/effect/RendererFixture.h"

namespace {

using namespace render_test;
using RendererTest = RendererFixture;

// Each input is rendered twice to the same output name, so the bytes of the first render are held
// in memory before the second overwrites them. The decoded output is then compared with the
// input's header and samples.
TEST_F(RendererTest, RendersEachFileTypeDeterministicallyAndKeepsItsSampleFormat) {
  struct Case {
    const char* input;
    const char* output;
    int format;
    int rate;
    // Usually equal to format, but it differs for RF64: g.rf64 goes in as RF64 and comes out as
    // g-out.wav with the plain WAV type. The h-out row has no extension, so there the type can
    // only come from the input.
    int written;  // the output's format
  } cases[] = {
      {"a.wav", "a-out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"b.wav", "b-out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {"c.aiff", "c-out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 96000, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
      {"d.flac", "d-out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      // WAVE-extensible stays so in a .wav; RF64 below 4 GiB becomes a plain WAV.
      {"e.wav", "e-out.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 44100, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
      {"f.wav", "f-out.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 48000, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
      {"g.rf64", "g-out.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"h.wav", "h-out", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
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
    EXPECT_EQ(got.info.format, c.written);
    EXPECT_EQ(got.info.samplerate, c.rate);
    EXPECT_EQ(got.info.channels, 1);
    EXPECT_EQ(got.info.frames, src.info.frames);
    // Guards the checks above: a program that merely copied its input would also be deterministic
    // and keep format, rate and length.
    EXPECT_NE(got.samples, src.samples) << "the default settings should shape these hits";
  }
}

// Writes samples left-justified in 32 bits, exactly.
void WriteInts(const fs::path& path, int format, const std::vector<int>& samples) {
  // libsndfile needs rate, channels and format filled in before it opens a file for writing. With
  // one channel a frame is one sample, so the vector's size is also the frame count passed below.
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // An ASSERT in a helper returns from the helper alone; the calling test carries on after it.
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_writef_int(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
}

// The attack setting makes the effect transparent, so a difference between input and output can
// only come from converting to the output's sample depth.
TEST_F(RendererTest, IntegerOutputRoundsToNearestAndHoldsTheNegativeFullScale) {
  // Equal envelopes give back the input exactly; the output's depth then
  // decides the rounding and the clipping.
  const int top = INT32_MAX, bottom = INT32_MIN;
  // Worked rows for 24-bit output, where one step is 256: 2560 + 156 is 10 + 156/256 steps and
  // goes to 11 * 256. The ties 10.5 and 11.5 go to the even neighbours 10 and 12, so one falls and
  // the other rises; rounding halves up would give 11 for the first. The negative samples mirror
  // this.
  struct Case {
    const char* what;
    int input_format;
    // Exactly one of ints and floats is filled in a row; an empty ints selects the float input in
    // the loop.
    std::vector<int> ints;       // an integer input, left-justified in 32 bits
    std::vector<double> floats;  // or a float one
    const char* output;
    // In the float row, +1.0 lies one step above the largest 24-bit value, so it becomes top &
    // ~0xFF, that is 0x7FFFFF00. The value -1.0 is exactly bottom, and 0.5 is 1 << 30.
    std::vector<int> expected;  // what the output holds, left-justified in 32 bits
    // Counts samples outside the range, not samples that were rounded: +1.0 and -1.5 make 2, while
    // -1.0 fits and adds nothing.
    int clipped;
  } cases[] = {
      // 32 bits to 24: each sample is k + r/256 steps of the output.
      {"to nearest, ties to even",
       SF_FORMAT_WAV | SF_FORMAT_PCM_32,
       {2560 + 100, 2560 + 156, 2560 + 128, 2816 + 128, -2560 - 100, -2560 - 156, -2560 - 128, -2816 - 128},
       {},
       "round.flac",
       {10 * 256, 11 * 256, 10 * 256, 12 * 256, -10 * 256, -11 * 256, -10 * 256, -12 * 256},
       0},
      {"16-bit full scale both ways",
       SF_FORMAT_WAV | SF_FORMAT_PCM_16,
       {bottom, 32767 * 65536},
       {},
       "full.wav",
       {bottom, 32767 * 65536},
       0},
      {"float -1.0 is no clip, +1.0 and below -1.0 are",
       SF_FORMAT_WAV | SF_FORMAT_FLOAT,
       {},
       {-1.0, 1.0, -1.5, 0.5},
       "float.flac",
       {bottom, top & ~0xFF, bottom, 1 << 30},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both writers reuse the name in.wav, so each case replaces the input of the one before.
    if (c.ints.empty())
      WriteSound(dir / "in.wav", c.input_format, 1, 44100, c.floats);
    else
      WriteInts(dir / "in.wav", c.input_format, c.ints);
    const Result r = Run({"in.wav", c.output, "--set", "Attack Ratio=100"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadInts(dir / c.output), c.expected);
    // Without clipping, stderr must be entirely empty, so rounding alone may not raise a warning
    // either.
    if (c.clipped == 0)
      EXPECT_EQ(r.err, "");
    else
      EXPECT_NE(r.err.find(std::to_string(c.clipped) + " samples beyond full scale were clipped"), std::string::npos)
          << r.err;
  }
}

// Covers 16, 24 and 32-bit integers and float, because a lossy step on the way through the program
// might show at one depth and not at another.
TEST_F(RendererTest, EqualEnvelopesGiveBackTheInputSamplesExactly) {
  for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                     SF_FORMAT_AIFF | SF_FORMAT_PCM_32, SF_FORMAT_WAV | SF_FORMAT_FLOAT}) {
    SCOPED_TRACE(format);
    // The mask drops the sample encoding and leaves the container type. The extension has to match
    // it, since the program picks the output's type from the name.
    const std::string ext = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC   ? ".flac"
                            : (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF ? ".aiff"
                                                                              : ".wav";
    const fs::path in = MonoInput("same" + ext, format);
    const Result r = Run({in.filename().string(), "same-out" + ext, "--set", "Attack Ratio=100"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadInts(dir / ("same-out" + ext)), ReadInts(in));
  }
}

// One default render is the reference, and each variant must reproduce it byte for byte, header
// included. Any state lost or applied twice at a block boundary would show here.
TEST_F(RendererTest, BlockSizeAndSamplePathDoNotChangeTheResult) {
  MonoInput();
  ASSERT_EQ(Run({"in.wav", "ref.wav"}).status, 0);
  const std::string reference = Slurp(dir / "ref.wav");
  // Sizes run from a single frame to 100000, and 7 is no power of two, so block edges fall at
  // uneven places. The values are given both as a separate argument and after an equals sign.
  const std::vector<std::vector<std::string>> variants = {{"--block", "1"}, {"--block", "64"},
                                                          {"--block=4096"}, {"--block", "100000"},
                                                          {"--float"},      {"--float", "--block", "7"}};
  for (const auto& v : variants) {
    std::vector<std::string> args = {"in.wav", "alt.wav"};
    args.insert(args.end(), v.begin(), v.end());
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // A float file stores the 64-bit result rounded to float, which is what the 32-bit path computes.
    EXPECT_EQ(Slurp(dir / "alt.wav"), reference) << v[0];
  }
}

// Renders a stereo file and its two channels as separate mono files, then requires the same
// samples from both routes. State shared between the channels would make the stereo render differ.
TEST_F(RendererTest, EachChannelRunsThroughItsOwnInstance) {
  const std::vector<double> left = Hits(20000, 44100, 0.6);
  std::vector<double> right(left.size()), stereo;
  // The right channel is the left one delayed by 5000 frames, inverted and scaled by 0.3, so the
  // two need different gains at the same moment. Frames 0 to 5000 are silent and frame 5001 holds
  // -0.3 * left[1]; the condition also keeps the unsigned index from wrapping below zero.
  for (size_t i = 0; i < left.size(); ++i) right[i] = (i > 5000) ? -0.3 * left[i - 5000] : 0.0;
  // Interleaves the frames as left, right, which is the order the final loop relies on with 2 * i
  // and 2 * i + 1.
  for (size_t i = 0; i < left.size(); ++i) {
    stereo.push_back(left[i]);
    stereo.push_back(right[i]);
  }
  // The three files share one format, so storing the samples rounds them alike and the stereo and
  // mono inputs stay equal.
  const int fmt = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  WriteSound(dir / "st.wav", fmt, 2, 44100, stereo);
  WriteSound(dir / "l.wav", fmt, 1, 44100, left);
  WriteSound(dir / "r.wav", fmt, 1, 44100, right);
  for (const char* name : {"st", "l", "r"})
    ASSERT_EQ(Run({std::string(name) + ".wav", std::string(name) + "-out.wav"}).status, 0);

  const Sound st = ReadSound(dir / "st-out.wav"), l = ReadSound(dir / "l-out.wav"), r = ReadSound(dir / "r-out.wav");
  ASSERT_EQ(st.info.channels, 2);
  // Checked before the loop, because the loop indexes the stereo samples by the mono length.
  ASSERT_EQ(st.samples.size(), 2 * l.samples.size());
  for (size_t i = 0; i < l.samples.size(); ++i) {
    // ASSERT stops at the first differing frame instead of reporting thousands of them.
    ASSERT_EQ(st.samples[2 * i], l.samples[i]) << "left, frame " << i;
    ASSERT_EQ(st.samples[2 * i + 1], r.samples[i]) << "right, frame " << i;
  }
}

// Each row renders the same input with two argument lists and says whether the files must match.
// Several rows rest on the defaults: Slope=2 and Dry/Wet=1 must equal a run with no options, so
// changing those defaults means changing the rows.
TEST_F(RendererTest, PresetsAndSettingsAreAppliedByNameInOrder) {
  MonoInput();
  struct Case {
    const char* what;
    // Appended after the file names; an empty list is a render with the default settings.
    std::vector<std::string> a, b;
    // The one false row shows that a setting does reach the effect; if settings were ignored, the
    // rows that expect equality could still pass.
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
    // Comparing a bool with same serves both outcomes and keeps whole audio files out of the
    // failure message.
    EXPECT_EQ(Slurp(dir / "a.wav") == Slurp(dir / "b.wav"), c.same);
  }
}

// Clamping is no error: the run must succeed and still say what it used.
TEST_F(RendererTest, OutOfRangeValuesAreClampedWithAWarningNamingTheRange) {
  MonoInput();
  struct Case {
    const char* set;
    // The value is quoted as typed, unit included, as in -3dB, while the range and the replacement
    // are printed with the parameter's own number of decimals: 1.0 for Attack but 1.00 for
    // Dry/Wet.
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
  // 20 dB is a tenfold gain in amplitude, enough to push the louder hits past full scale.
  const Result clipped = Run({"pcm.wav", "loud.wav", "--set", "Makeup Gain=20"});
  ASSERT_EQ(clipped.status, 0) << clipped.err;
  EXPECT_NE(clipped.err.find("beyond full scale were clipped"), std::string::npos) << clipped.err;
  EXPECT_EQ(ReadSound(dir / "loud.wav").info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

  // The same input and gain as before, with only the output changed, so the missing warning is due
  // to the float samples.
  const Result kept = Run({"pcm.wav", "loud.aiff", "--set", "Makeup Gain=20", "--float-output"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.err.find("clipped"), std::string::npos) << kept.err;
  const Sound loud = ReadSound(dir / "loud.aiff");
  EXPECT_EQ(loud.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
  // A stored sample above 1.0 proves the peak was kept; the absence of a warning alone would not.
  EXPECT_GT(*std::max_element(loud.samples.begin(), loud.samples.end()), 1.0);

  // The request is refused rather than quietly turned into integer FLAC, and no output may be left
  // behind.
  const Result flac = Run({"pcm.wav", "loud.flac", "--float-output"});
  EXPECT_NE(flac.status, 0);
  EXPECT_NE(flac.err.find("FLAC cannot hold float samples"), std::string::npos) << flac.err;
  EXPECT_FALSE(fs::exists(dir / "loud.flac"));
}

// Set-up first builds every fixture file, then each command must fail with a single line on
// stderr, leave no new file and leave in.wav and keep.wav as they were. A fixture added here also
// has to go into known, or it counts as left behind.
TEST_F(RendererTest, BadInputGivesOneLineErrorAndNoFile) {
  MonoInput();
  std::ofstream(dir / "notes.txt") << "not audio\n";
  WriteSound(dir / "other.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 1, 44100, Hits(1000, 44100));
  fs::create_directory(dir / "sub");
  // Two further names for the input. Resolving paths is enough to see through the symbolic link,
  // but a hard link resolves to itself, so that case needs a comparison of the files' identity.
  fs::create_symlink(dir / "in.wav", dir / "link.wav");
  fs::create_hard_link(dir / "in.wav", dir / "hard.wav");
  // Stands for a file the user already has; a command that fails must not truncate it.
  std::ofstream(dir / "keep.wav") << "precious";
  // Headers the audio library refuses with texts of its own.
  const std::string good = Slurp(dir / "in.wav");
  // Overwrites as many bytes as value holds, so the file keeps its length and the later chunks
  // stay in place. In this header the format chunk starts at 12, the channel count is at 22 and
  // the rate at 24.
  auto patched = [&](const char* name, size_t at, std::string value) {
    std::string bytes = good;
    bytes.replace(at, value.size(), value);
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  // The explicit length is needed because a string built from a literal alone would end at the
  // first zero byte.
  patched("rate0.wav", 24, std::string("\0\0\0\0", 4));
  // This rate is above 2147483647, the largest 32-bit signed int, and SF_INFO holds the rate as an
  // int; the message must still show 4000000000.
  patched("rate4e9.wav", 24, std::string("\x00\x28\x6b\xee", 4));  // 4,000,000,000 little-endian
  patched("nochannels.wav", 22, std::string("\0\0", 2));
  // Four characters again, so the chunk can still be stepped over but is no longer recognised as
  // the format.
  patched("noformat.wav", 12, "fmX ");
  // AIFF stores its rate as an 80-bit float, which may say 0 or infinity.
  const std::string aiff = Slurp(MonoInput("in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16));
  // The rate follows the chunk's name (4 bytes), size (4), channels (2), frames (4) and bits per
  // sample (2), which makes 16.
  const size_t rate_at = aiff.find("COMM") + 16;
  // The given rate must be 10 bytes long, as that many are cut out; another length would shift
  // everything after it.
  auto aiff_rate = [&](const char* name, const std::string& rate) {
    std::ofstream(dir / name, std::ios::binary) << aiff.substr(0, rate_at) + rate + aiff.substr(rate_at + 10);
  };
  aiff_rate("rate0.aiff", std::string(10, '\0'));
  // Exponent bits all set with only the top bit of the mantissa set is infinity in this format.
  aiff_rate("rateinf.aiff", std::string("\x7f\xff\x80\0\0\0\0\0\0\0", 10));
  std::ofstream(dir / "text.wav") << "this is a text file\n";
  const std::string input_bytes = Slurp(dir / "in.wav");

  struct Case {
    std::vector<std::string> args;
    // A part of the expected error text. An empty string marks a command that is valid and must
    // succeed.
    const char* message;
  } cases[] = {
      {{"missing.wav", "out.wav"}, "no such file"},
      {{"notes.txt", "out.wav"}, "cannot read 'notes.txt'"},
      {{"other.au", "out.wav"}, "cannot read 'other.au': not a WAV, AIFF or FLAC file"},
      {{"text.wav", "out.wav"}, "cannot read 'text.wav': not a WAV, AIFF or FLAC file"},
      {{"rate0.wav", "out.wav"}, "cannot read 'rate0.wav': sample rate 0 is not usable"},
      {{"rate4e9.wav", "out.wav"}, "cannot read 'rate4e9.wav': sample rate 4000000000 is not usable"},
      {{"nochannels.wav", "out.wav"}, "cannot read 'nochannels.wav': a header with no channels is not usable"},
      {{"noformat.wav", "out.wav"},
       "cannot read 'noformat.wav': its header does not say the sample format (no format chunk)"},
      {{"rate0.aiff", "out.wav"}, "cannot read 'rate0.aiff': sample rate 0 is not usable"},
      {{"rateinf.aiff", "out.wav"}, "cannot read 'rateinf.aiff': sample rate inf is not usable"},
      {{"sub", "out.wav"}, "is a folder"},
      {{"in.wav", "out.wav", "--set", "Atack=5"}, "unknown parameter 'Atack'; did you mean 'Attack'?"},
      {{"in.wav", "out.wav", "--set", "release=5"}, ""},  // valid: names ignore case
      {{"in.wav", "out.wav", "--set", "Relase Ratio=5"}, "did you mean 'Release Ratio'?"},
      {{"in.wav", "out.wav", "--set", "Wobble=1"}, "unknown parameter 'Wobble' (--list"},
      {{"in.wav", "out.wav", "--set", "Foo=1"}, "unknown parameter 'Foo' (--list"},  // no far-fetched 'Color'
      {{"in.wav", "out.wav", "--set", "Attack=0x10"}, "value '0x10' for Attack is not a number"},
      {{"in.wav", "out.wav", "--set", "Attack=inf"}, "is not a finite number"},
      {{"in.wav", "out.wav", "--set", "Attack="}, "--set Attack= needs a value"},
      {{"in.wav", "out.wav", "--set", "=5"}, "--set needs NAME=VALUE"},
      {{"in.wav", "out.wav", "--set="}, "--set needs a value, not an empty one"},
      {{"in.wav", "out.wav", "--preset", ""}, "--preset needs a name"},
      {{"in.wav", "out.wav", "--block", ""}, "--block needs a value"},
      {{"in.wav", "out.wav", "--block", "0x10"}, "--block needs a whole number"},
      {{"in.wav", "out.wav", "--jobs", "2"}, "--jobs needs -o DIR"},
      {{"in.wav", "out.wav", "--suffix", "-x"}, "--suffix needs -o DIR"},
      {{"in.wav", "-o", "d", "--suffix", "a/b"}, "--suffix may not contain '/'"},
      {{"in.wav", "-o", "d", "--jobs", "0"}, "--jobs needs a whole number from 1 to 256"},
      {{"--verison"}, "unknown option '--verison'; did you mean '--version'?"},
      {{"--bogus"}, "unknown option '--bogus' (see --help)"},
      {{"--list", "--preset", "Bad"}, "unknown preset 'Bad'"},
      {{"--list", "--set", "Slope=x"}, "value 'x' for Slope is not a number"},
      {{"--list", "in.wav"}, "--list takes no files"},
      {{"in.wav", "out.wav", "--preset", "Paralel Shaper"},
       "unknown preset 'Paralel Shaper'; did you mean 'Parallel Shaper'?"},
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
  // The files that may exist after a failed command; anything else found in the folder fails the
  // case.
  const std::vector<std::string> known = {"in.wav",   "notes.txt",    "other.au",  "sub",         "link.wav",
                                          "hard.wav", "keep.wav",     "rate0.wav", "rate4e9.wav", "nochannels.wav",
                                          "text.wav", "noformat.wav", "in.aiff",   "rate0.aiff",  "rateinf.aiff"};
  for (const Case& c : cases) {
    // Index 3 is the option's value in commands of the form INPUT OUTPUT --set VALUE, which tells
    // apart rows that share their file names. The size checks keep shorter commands from being
    // read past their end.
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "") + (c.args.size() > 3 ? " " + c.args[3] : ""));
    const Result r = Run(c.args);
    if (std::string(c.message).empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      // The valid command does write its output, which would otherwise be reported as left behind
      // by the next case.
      fs::remove(dir / "out.wav");
      continue;
    }
    EXPECT_NE(r.status, 0);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.err.rfind("ruvo-render: error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Texts of the audio library's own must not reach the user; the program has to word these
    // errors itself.
    for (const char* library_text : {"Internal error", "System error", "Format not recognised", "SF_INFO"})
      EXPECT_EQ(r.err.find(library_text), std::string::npos) << r.err;
    EXPECT_EQ(OtherFiles(known), std::vector<std::string>{}) << "a file was left behind";
    // Matters most for the rows that name keep.wav as output or demo folder: the mistake must be
    // found before that file is opened for writing.
    EXPECT_EQ(Slurp(dir / "keep.wav"), "precious");
    EXPECT_EQ(Slurp(dir / "in.wav"), input_bytes);
  }
}

TEST_F(RendererTest, CountsAreWordedInTheRightNumber) {
  // One frame beyond full scale; FLAC cannot hold float, so it is clipped at 24 bits.
  WriteSound(dir / "one.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, {1.5});
  // The transparent setting keeps the sample at 1.5, so exactly one is clipped and both the frame
  // count and the warning need the singular.
  const Result r = Run({"one.wav", "one.flac", "--set", "Attack Ratio=100"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("24-bit PCM, 44100 Hz, 1 channel, 1 frame)"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("warning: 'one.flac': 1 sample beyond full scale was clipped"), std::string::npos) << r.err;
}

TEST_F(RendererTest, ShowsAProgressBarOnlyOnATerminalAndForLongFiles) {
  // At 8000 Hz these are 6 and 2 seconds, 48000 and 16000 frames; the length from which a bar is
  // shown has to lie between them.
  MonoInput("long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 8000 * 6);
  MonoInput("short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 8000 * 2);
  auto on_terminal = [&](const std::string& input) { return OnTerminal({input, "tty-" + input}); };
  const std::string long_run = on_terminal("long.wav");
  EXPECT_NE(long_run.find("] 100%"), std::string::npos) << long_run;
  const size_t summary = long_run.find("wrote tty-long.wav");
  ASSERT_NE(summary, std::string::npos) << long_run;
  // The bar is redrawn on one line, so the search runs backwards from the summary to find the last
  // time it stood at 100%.
  const size_t bar_end = long_run.rfind("] 100%", summary);
  ASSERT_NE(bar_end, std::string::npos);
  const std::string between = long_run.substr(bar_end, summary - bar_end);
  EXPECT_EQ(between.back(), '\r') << "the summary starts on the bar's line";
  // Skips the final carriage return and looks at what was printed after the one before it, which
  // must be blanks only. For a bar followed by CR, spaces, CR this leaves the spaces and the last
  // CR. With no earlier CR, npos + 1 wraps to 0, the text then starts with the bar itself, and the
  // check fails.
  EXPECT_EQ(between.substr(between.rfind('\r', between.size() - 2) + 1).find_first_not_of(" \r"), std::string::npos)
      << "the bar is not cleared before the summary";
  EXPECT_EQ(on_terminal("short.wav").find("%"), std::string::npos);
  // Run gives the program no terminal, so even the long file must leave stderr without a
  // percentage.
  const Result piped = Run({"long.wav", "piped.wav"});
  ASSERT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err.find("%"), std::string::npos) << piped.err;
}

TEST_F(RendererTest, ListAndHelpDescribeTheEffectAndPointToTheGuide) {
  const Result list = Run({"--list"});
  ASSERT_EQ(list.status, 0);
  for (const char* text : {"Power", "Attack Ratio", "Release Ratio", "Threshold", "-60.0 to -20.0", "Slope", "Softness",
                           "Color", "Quality", "Makeup Gain", "Dry/Wet", "Serial Shaper", "Parallel Shaper"})
    EXPECT_NE(list.out.find(text), std::string::npos) << text;
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  // Compares the whole output, so any extra line fails; the version macro is a string literal
  // joined to its neighbours.
  EXPECT_EQ(version.out, "ruvo-render " RUVO_VERSION " (RuvoTransientShaper)\n");
  const Result help = Run({"--help"});
  ASSERT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("own instance"), std::string::npos);
  EXPECT_NE(help.out.find("--float"), std::string::npos);
  EXPECT_NE(help.out.find("docs/guide.md"), std::string::npos);
  // Walks the effect's own table, so a note added there is required in the listing without a
  // change here. The indent and the newline around the summary demand that it fills one line
  // unwrapped.
  for (const ParameterNote& note : kParameterNotes) {
    EXPECT_NE(list.out.find(note.caption), std::string::npos) << note.caption;
    EXPECT_NE(list.out.find(std::string("      ") + note.summary + "\n"), std::string::npos) << note.summary;
  }
}

TEST_F(RendererTest, DemoWritesItsRendersAndAPlotTheSameEachTime) {
  // The order matters: the first entry is the input, the next three are its renders and the last
  // is the plot. The loop at the end relies on indexes 1 to 3 being audio.
  const std::vector<std::string> files = {"demo-input.wav", "demo-serial-shaper.wav", "demo-parallel-shaper.wav",
                                          "demo-attack-boost.wav", "demo.png"};
  // The folder names contain a space and are not created here, so the program has to make them
  // itself.
  const Result first = Run({"--demo", "out one"});
  ASSERT_EQ(first.status, 0) << first.err;
  const Result second = Run({"--demo", "out two"});
  ASSERT_EQ(second.status, 0) << second.err;
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    EXPECT_NE(first.out.find(f), std::string::npos);
    const std::string bytes = Slurp(dir / "out one" / f);
    // Two empty results would compare equal below and prove nothing.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, Slurp(dir / "out two" / f));
  }
  // A PNG file starts with a non-text byte followed by these three letters, hence the offset of 1.
  EXPECT_EQ(Slurp(dir / "out one" / "demo.png").substr(1, 3), "PNG");
  const Sound in = ReadSound(dir / "out one" / "demo-input.wav");
  // At least three seconds at 44100 Hz, that is 132300 frames.
  EXPECT_GE(in.info.frames, 3 * 44100);
  for (size_t k = 1; k < 4; ++k) {
    const Sound out = ReadSound(dir / "out one" / files[k]);
    EXPECT_EQ(out.info.frames, in.info.frames);
    EXPECT_NE(out.samples, in.samples) << files[k];
  }
}

}  // namespace
