// ruvo-render and the names it is given and prints: names at the length
// limit, batch outputs whose extension names no type, control characters
// and long rows, and standard output that cannot be written.

#include "tests/effect/RendererFixture.h"

namespace {

using namespace render_test;
using RendererNamesTest = RendererFixture;

// 255 bytes is the usual limit for one name in a folder, here 251 letters and ".wav". A temporary
// name made by adding to the output's name would be too long, so both a new file and a replacement
// must work without one. The second round finds the first one's file.
TEST_F(RendererNamesTest, NamesAtTheLengthLimitAreWrittenNewAndReplaced) {
  MonoInput();
  const std::string name = std::string(255 - 4, 'n') + ".wav";
  for (const char* what : {"new", "replaced"}) {
    SCOPED_TRACE(what);
    const Result r = Run({"in.wav", name});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadSound(dir / name).info.frames, 22050);
    EXPECT_EQ(OtherFiles({"in.wav", name}), std::vector<std::string>{});
  }
}

// The names cover an unlisted extension, none at all and unusual letter case. In each the output
// keeps the input's name, so its type has to come from what the input holds.
TEST_F(RendererNamesTest, ABatchOutputKeepsTheInputsTypeWhenItsExtensionNamesNone) {
  struct Case {
    const char* name;
    int format;
  } cases[] = {
      {"a.wave", SF_FORMAT_WAV | SF_FORMAT_PCM_16},  {"b.bwf", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {"c", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},      {"d.AIFF", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
      {"e.Flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
  };
  // None of these three folders exists yet; the batch has to make them all.
  std::vector<std::string> args = {"-o", "made/with/parents"};
  for (const Case& c : cases) {
    MonoInput(c.name, c.format);
    args.push_back(c.name);
  }
  const Result r = Run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The format combines container and sample coding, so both must carry over.
    EXPECT_EQ(ReadSound(dir / "made/with/parents" / c.name).info.format, c.format);
  }
  EXPECT_EQ(Run({"a.wave", "single.wave"}).err,
            "ruvo-render: error: unknown output file type '.wave' (use .wav, .aif, "
            ".aiff or .flac)\n")
      << "a name the user typed still needs a known type";
}

// A raw newline would split a row in two, and the escape sequence in the first name would clear a
// terminal. Names are therefore escaped wherever they are printed: in the rows, in the errors and
// in the summary of a single render.
TEST_F(RendererNamesTest, NamesArePrintedWholeWithControlCharactersEscaped) {
  const std::string odd = "odd\nname\x1b[2J.wav";
  MonoInput(odd);
  const std::string long_name = std::string(240, 'l') + ".wav";
  MonoInput(long_name);
  const std::string missing = "\abell.wav";
  // The row for the long name has to show 200 + 1 + 244 = 445 characters of path, far beyond the
  // width of a usual terminal.
  const Result batch = Run({odd, long_name, missing, "-o", std::string(200, 'o')});
  EXPECT_EQ(batch.status, 1);
  EXPECT_NE(batch.out.find("odd\\nname\\e[2J.wav"), std::string::npos) << batch.out;
  EXPECT_NE(batch.out.find("wrote " + std::string(200, 'o') + "/" + long_name + "\n"), std::string::npos)
      << "a long row is cut: " << batch.out;
  EXPECT_NE(batch.out.find("FAILED: cannot read '\\x07bell.wav': no such file"), std::string::npos) << batch.out;
  EXPECT_EQ(batch.err, "ruvo-render: error: cannot read '\\x07bell.wav': no such file\n");
  // Newlines end the program's own lines; any other control character must have come from a name.
  for (const std::string* text : {&batch.out, &batch.err})
    EXPECT_EQ(std::count_if(text->begin(), text->end(), [](char c) { return c != '\n' && std::iscntrl(c); }), 0);
  const Result single = Run({odd, "out.wav"});
  ASSERT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(single.out.rfind("wrote out.wav (", 0), 0u);
  EXPECT_EQ(Run({odd, "a\tb.wav"}).out.rfind("wrote a\\tb.wav (", 0), 0u);
}

// Each write to /dev/full fails with "no space left". Buffered text may reach the device only when
// it is flushed, so the error can appear as late as the end of the run and must still be reported.
// This holds even for the two renders, whose audio goes to a file and which lose nothing but their
// report.
TEST_F(RendererNamesTest, StandardOutputThatCannotBeWrittenIsAnError) {
  MonoInput();
  for (const char* args : {"--help", "--version", "--list", "in.wav out.wav", "in.wav -o out"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Shell("\"$RENDER\" " + std::string(args) + " > /dev/full 2> err.txt"), 1);
    EXPECT_EQ(Slurp(dir / "err.txt"), "ruvo-render: error: cannot write standard output: No space left on device\n");
  }
}

}  // namespace
