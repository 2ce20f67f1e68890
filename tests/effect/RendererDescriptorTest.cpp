// ruvo-render and the descriptors its caller hands over: names of them write
// at the descriptor's position as "-" does, and none may be the input.

#include "tests/effect/RendererFixture.h"

namespace {

using namespace render_test;
using RendererDescriptorTest = RendererFixture;

TEST_F(RendererDescriptorTest, NamesOfOpenDescriptorsWriteThereAndReplaceNothing) {
  MonoInput();
  // The same render into an ordinary file gives the bytes, header included, that must appear
  // between the two echoes in each case.
  ASSERT_EQ(Run({"in.wav", "reference.wav"}).status, 0);
  const std::string audio = Slurp(dir / "reference.wav");
  fs::create_symlink("/dev/stdout", dir / "link-to-stdout");
  struct Case {
    const char* line;  // writes "a\n", the audio, "b\n" into f
    const char* before;
  } cases[] = {
      {"{ echo a; \"$RENDER\" --quiet in.wav /dev/stdout; echo b; } > f", ""},
      {"{ echo a; \"$RENDER\" --quiet in.wav /dev/stdout; echo b; } >> f", "kept\n"},
      {"{ echo a; \"$RENDER\" --quiet in.wav /dev/fd/1; echo b; } > f", ""},
      {"{ echo a; \"$RENDER\" --quiet in.wav /proc/self/fd/1; echo b; } >> f", "kept\n"},
      {"{ echo a; \"$RENDER\" --quiet in.wav link-to-stdout; echo b; } > f", ""},
      {"{ echo a >&3; \"$RENDER\" --quiet in.wav /dev/fd/3; echo b >&3; } 3>> f", "kept\n"},
      {"{ echo a >&2; \"$RENDER\" --quiet in.wav /dev/stderr; echo b >&2; } 2> f", ""},
      {"{ echo a; \"$RENDER\" --quiet in.wav -; echo b; } >> f", "kept\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // shell opens the file.
    std::ofstream(dir / "f") << c.before;
    struct stat before {};
    // The inode is compared as well as the bytes: a new file renamed over f could hold the right
    // content and still have cut the shell's descriptor off from the name.
    ASSERT_EQ(stat((dir / "f").c_str(), &before), 0);
    ASSERT_EQ(Shell(c.line), 0);
    // "a" before and "b" after the audio show that writing starts at the descriptor's position and
    // leaves it at the end. An appending case gives "kept\n", "a\n", the audio, "b\n".
    EXPECT_TRUE(SameBytes(Slurp(dir / "f"), std::string(c.before) + "a\n" + audio + "b\n"));
    struct stat after {};
    ASSERT_EQ(stat((dir / "f").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  }
  // The summary stays out of the audio written through /dev/stdout.
  ASSERT_EQ(Shell("\"$RENDER\" in.wav /dev/stdout > f 2> summary.txt"), 0);
  EXPECT_TRUE(SameBytes(Slurp(dir / "f"), audio));
  // With standard output taken by the audio, the summary has to go to standard error.
  EXPECT_NE(Slurp(dir / "summary.txt").find("wrote /dev/stdout (WAV"), std::string::npos);
}

TEST_F(RendererDescriptorTest, ADescriptorOnTheInputFileIsRefusedAsTheInput) {
  MonoInput();
  const std::string input = Slurp(dir / "in.wav");
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"\"$RENDER\" - in.wav < in.wav", "error: output 'in.wav' is the input file"},
      {"\"$RENDER\" /dev/stdin in.wav < in.wav", "error: output 'in.wav' is the input file"},
      {"\"$RENDER\" in.wav - 1<>in.wav", "error: standard output is the input file"},
      {"\"$RENDER\" in.wav /dev/fd/3 3<>in.wav", "error: output '/dev/fd/3' is the input file"},
      {"\"$RENDER\" - /dev/stdout <in.wav 1<>in.wav", "error: output '/dev/stdout' is the input file"},
      {"\"$RENDER\" in.wav /dev/fd/7", "error: '/dev/fd/7' names descriptor 7, which is not open"},
  };
  // The cases open the input with `<>`, which does not truncate; with `>` the shell would empty it
  // before the program ran.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Shell(std::string(c.line) + " 2> err.txt"), 1);
    EXPECT_NE(Slurp(dir / "err.txt").find(c.message), std::string::npos) << Slurp(dir / "err.txt");
    // Checked after each case because they all share one input file, which a failed refusal would
    // spoil for the next.
    EXPECT_TRUE(SameBytes(Slurp(dir / "in.wav"), input));
  }
}

}  // namespace
