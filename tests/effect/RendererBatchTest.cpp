// ruvo-render with many inputs and -o DIR: the same bytes as one-by-one
// renders whatever --jobs is, failures named, clashes refused up front.

#include "tests/effect/RendererFixture.h"

namespace {

using namespace render_test;
using RendererBatchTest = RendererFixture;

TEST_F(RendererBatchTest, AMixedBatchGivesTheBytesOfSingleRendersAndNamesEachFailure) {
  fs::create_directory(dir / "in");
  const std::vector<std::pair<std::string, int>> good = {
      {"in/a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},   {"in/b.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {"in/c.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24}, {"in/d.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"in/e.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},   {"in/f.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
  };
  // Lengths grow from 30000 to 65000 frames, which gives the parallel jobs unequal work.
  for (size_t i = 0; i < good.size(); ++i) MonoInput(good[i].first, good[i].second, 44100, 30000 + 7000 * i);
  WriteSound(dir / "in/stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, Hits(40000, 48000));
  std::ofstream(dir / "in/text.wav") << "not audio\n";
  struct Bad {
    const char* input;
    const char* reason;
  } bad[] = {{"in/text.wav", "cannot read 'in/text.wav': not a WAV, AIFF or FLAC file"},
             {"in/missing.wav", "cannot read 'in/missing.wav': no such file"}};

  std::vector<std::string> args = {"--set", "Slope=3", "--jobs", "4", "-o", "out"};
  std::vector<std::string> inputs;
  for (const auto& g : good) inputs.push_back(g.first);
  inputs.push_back("in/stereo.wav");
  // The bad files go in at positions 2 and 5, between good ones, so a failure has inputs after it
  // that must still be rendered.
  inputs.insert(inputs.begin() + 2, bad[0].input);
  inputs.insert(inputs.begin() + 5, bad[1].input);
  args.insert(args.end(), inputs.begin(), inputs.end());
  const Result batch = Run(args);
  EXPECT_EQ(batch.status, 1) << "a failed file makes the run fail";
  for (const Bad& b : bad) {
    EXPECT_NE(batch.err.find(std::string("ruvo-render: error: ") + b.reason + "\n"), std::string::npos) << batch.err;
    EXPECT_NE(batch.out.find(std::string("FAILED: ") + b.reason), std::string::npos) << batch.out;
    EXPECT_FALSE(fs::exists(dir / "out" / fs::path(b.input).filename()));
  }
  // Six mono files and the stereo one are written; the two bad inputs account for the failures.
  EXPECT_NE(batch.out.find("9 files: 7 written, 2 failed"), std::string::npos) << batch.out;

  fs::create_directory(dir / "single");
  size_t outputs = 0;
  for (const std::string& input : inputs) {
    if (input.find("text") != std::string::npos || input.find("missing") != std::string::npos) continue;
    SCOPED_TRACE(input);
    const std::string name = fs::path(input).filename().string();
    // The same Slope setting but one file per run and no --jobs, which gives the bytes the batch
    // is measured against.
    const Result one = Run({"--set", "Slope=3", input, "single/" + name});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NE(batch.out.find("wrote out/" + name), std::string::npos) << batch.out;
    EXPECT_TRUE(SameBytes(Slurp(dir / "out" / name), Slurp(dir / "single" / name)));
    ++outputs;
  }
  // Counting the folder's entries catches what the checks by name would miss, such as a temporary
  // or half-written file.
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator())), outputs)
      << "the batch left other files";
}

TEST_F(RendererBatchTest, ClashingOrSelfReplacingOutputsAreRefusedBeforeAnythingIsWritten) {
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  for (const char* f : {"a/x.wav", "b/x.wav", "a/y.wav", "x.wav"}) MonoInput(f);
  std::ofstream(dir / "afile") << "not a folder";
  // Several rows spell one place in two ways: './a/x.wav' is 'a/x.wav', and 'a/../a' is 'a'. A
  // clash therefore has to be found by where a path leads, not by its text. Some rows put a
  // harmless input first, so rendering in turn and stopping at the clash would already have
  // written a file.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"a/x.wav", "b/x.wav", "-o", "out"}, "'a/x.wav' and 'b/x.wav' would both be written to 'out/x.wav'"},
      {{"a/y.wav", "a/x.wav", "./a/x.wav", "-o", "out"}, "would both be written to 'out/x.wav'"},
      {{"a/y.wav", "x.wav", "-o", "."}, "output './x.wav' would replace the input 'x.wav'"},
      {{"a/x.wav", "a/y.wav", "--out-dir", "a/../a"}, "would replace the input 'a/x.wav'"},
      {{"a/x.wav", "-", "-o", "out"}, "'-' (standard input) has no name to write under -o"},
      {{"a/x.wav", "-o", "afile"}, "-o needs a folder; 'afile' is not one"},
      {{"-o", "out"}, "-o needs at least one INPUT"},
      {{"a/x.wav", "-o", ""}, "--out-dir needs a value, not an empty one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string before = FolderState();
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // error text begins with the prefix.
    EXPECT_EQ(r.err.rfind("ruvo-render: error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The folder is compared before and after the run, so even a leftover from a refused run
    // counts as a failure.
    EXPECT_EQ(FolderState(), before) << "something was written";
  }
}

// Writing to '.' would replace the inputs if the names stayed the same. The suffix goes in before
// the extension, x.wav to x-shaped.wav, so the outputs no longer clash and the run is allowed.
TEST_F(RendererBatchTest, ASuffixNamesTheOutputsAndMayWriteBesideTheInputs) {
  for (const char* f : {"x.wav", "y.aiff"})
    MonoInput(f, std::string(f).find("aiff") != std::string::npos ? SF_FORMAT_AIFF | SF_FORMAT_PCM_16
                                                                  : SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const Result r = Run({"x.wav", "y.aiff", "-o", ".", "--suffix", "-shaped", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadSound(dir / "x-shaped.wav").info.frames, 22050);
  // Output keeps the container and sample format of its input, here AIFF with 16 bits.
  EXPECT_EQ(ReadSound(dir / "y-shaped.aiff").info.format, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
}

TEST_F(RendererBatchTest, OneCombinedProgressLineOnATerminalThenTheTable) {
  // Each file has 32000 frames at 8000 Hz, which is 4 seconds, so the three add up to the 0:12
  // expected in the progress line.
  for (const char* f : {"p.wav", "q.wav", "r.wav"}) MonoInput(f, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 8000 * 4);
  const std::string seen = OnTerminal({"p.wav", "q.wav", "r.wav", "-o", "out", "--jobs", "2"});
  EXPECT_NE(seen.find("] 100%, 3/3 files, 0:12 of 0:12 audio"), std::string::npos) << seen;
  // The first "input" in the captured text is taken as the table's heading. A carriage return
  // right before it shows that the table took the place of the progress line, and a newline any
  // earlier would mean that progress had spread over several lines.
  const size_t table = seen.find("input");
  ASSERT_NE(table, std::string::npos) << seen;
  EXPECT_EQ(seen[table - 1], '\r') << "the table starts on the progress line";
  EXPECT_EQ(seen.substr(0, table).find('\n'), std::string::npos) << "more than one progress line: " << seen;
  EXPECT_NE(seen.find("3 files: 3 written, 0 failed"), std::string::npos) << seen;
}

}  // namespace
