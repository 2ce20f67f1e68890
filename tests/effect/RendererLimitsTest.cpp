// ruvo-render at the limits of its machine: threads that cannot be made,
// memory that stays bounded whatever the input's length, a limit on file
// size, a temporary folder that fills up.

#include "tests/effect/RendererFixture.h"

#include <sys/mount.h>

#include <cstring>

namespace {

using namespace render_test;
using RendererLimitsTest = RendererFixture;

// A shell command line prefix under which the calls to pthread_create
// numbered `pattern` ("2-2", "1-") fail.
std::string FailingThreads(const std::string& pattern) {
  // The preloaded library is loaded ahead of a sanitizer's runtime, which AddressSanitizer refuses
  // at startup unless its link order check is off. The option is appended to keep those already
  // set, and the trailing space lets a command follow directly.
  return "RUVO_FAIL_THREADS=" + pattern + " LD_PRELOAD='" + RUVO_THREAD_FAIL_PRELOAD +
         "' ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" ";
}

// A missing thread may cost speed but must not change a byte: whatever a run does write is
// compared with a render made with all threads at hand.
TEST_F(RendererLimitsTest, WhenThreadsCannotBeMadeTheRunUsesFewerJobsOrFailsEachFileInASentence) {
  const std::vector<std::string> names = {"a.wav", "b.wav", "c.wav", "d.wav"};
  for (const std::string& n : names) MonoInput(n, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 20000);
  // One job and no failing calls give the bytes that every later output must match, however many
  // jobs made it.
  ASSERT_EQ(Run({"a.wav", "b.wav", "c.wav", "d.wav", "-o", "reference", "--jobs", "1", "--quiet"}).status, 0);
  const std::string batch = "\"$RENDER\" a.wav b.wav c.wav d.wav -o out --jobs 4";
  struct Case {
    const char* fail;
    std::string line;
    int status;
    const char* message;  // on stderr
  } cases[] = {
      // Job threads are all made first; the effect's come after.
      {"2-2", batch, 0,
       "warning: only 1 of 4 jobs could be started (Resource temporarily unavailable); "
       "rendering 1 at a time"},
      {"1-1", batch, 0,
       "warning: only 0 of 4 jobs could be started (Resource temporarily unavailable); "
       "rendering 1 at a time"},
      {"1-", batch, 1,
       "error: cannot render 'a.wav': the effect cannot start its worker thread (Resource "
       "temporarily unavailable)"},
      {"1-1", "\"$RENDER\" a.wav out/a.wav", 0, ""},
      {"1-", "\"$RENDER\" a.wav out/a.wav", 1,
       "error: cannot render 'a.wav': the effect cannot start its worker "
       "thread (Resource temporarily unavailable)\n"},
  };
  // With four jobs, calls 1 to 4 make the job threads. Failing call 2 leaves one job, failing call
  // 1 leaves none, and both runs go on one file at a time. Failing every call from the first also
  // takes the effect's worker thread, without which no file can be rendered. A single render has
  // no job threads, yet it survives the loss of call 1 as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fail) + ": " + c.line);
    // A fresh folder for each case keeps the outputs of the last one from being taken for this
    // one's.
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    EXPECT_EQ(Shell(FailingThreads(c.fail) + c.line + " > table.txt 2> err.txt"), c.status);
    const std::string err = Slurp(dir / "err.txt");
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // The C++ runtime prints this word when an exception is not caught, as one thrown by a failed
    // std::thread would be.
    EXPECT_EQ(err.find("terminate"), std::string::npos) << err;
    for (const std::string& n : names) {
      // A failed run may leave names out, but a file that is there must belong to a run that
      // succeeded and must be whole.
      if (!fs::exists(dir / "out" / n)) continue;
      EXPECT_EQ(c.status, 0) << "a failed run wrote " << n;
      EXPECT_TRUE(SameBytes(Slurp(dir / "out" / n), Slurp(dir / "reference" / n))) << n;
    }
    if (c.status == 0) {
      EXPECT_TRUE(fs::exists(dir / "out" / "a.wav"));
    }
    // The batch prints its closing count even when its files failed; the single renders print no
    // such line, so they are left out.
    if (c.line == batch) {
      EXPECT_NE(Slurp(dir / "table.txt").find("4 files: "), std::string::npos);
    }
  }
}

TEST_F(RendererLimitsTest, ListAndSettingsNeedNoEffectInstanceAndNoThread) {
  // With every pthread_create failing, an effect or a job thread made just to print the settings
  // would turn up as an error status.
  const std::string line = FailingThreads("1-") + "\"$RENDER\" --list --preset 'Parallel Shaper' --set Slope=3";
  EXPECT_EQ(Shell(line + " > list.txt 2> err.txt"), 0) << Slurp(dir / "err.txt");
  EXPECT_NE(Slurp(dir / "list.txt").find("Parallel Shaper"), std::string::npos);
}

TEST_F(RendererLimitsTest, MemoryStaysBoundedWhateverTheInputsLengthOrHeader) {
  // 1,024 channels would take an effect each; /dev/zero never ends.
  WriteSound(dir / "wide.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 65, 44100, std::vector<double>(65 * 100, 0.0));
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"\"$RENDER\" wide.wav out.wav",
       "error: cannot read 'wide.wav': 65 channels are more than the 64 a file may "
       "have"},
      {"\"$RENDER\" /dev/zero out.wav", "error: cannot read '/dev/zero': not a WAV, AIFF or FLAC file"},
      {"\"$RENDER\" - out.wav < /dev/zero", "error: cannot read standard input: not a WAV, AIFF or FLAC file"},
  };
  for (const Case& c : cases) {
    // The two endless inputs must be turned down from their first bytes: a program that read to
    // the end before judging the type would not return.
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Shell(std::string(c.line) + " 2> err.txt"), 1);
    EXPECT_NE(Slurp(dir / "err.txt").find(c.message), std::string::npos) << Slurp(dir / "err.txt");
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
  }
  // The skip comes after the refusals above, so a sanitizer build still checks those.
  if (SanitizedBuild()) GTEST_SKIP() << "a sanitizer maps more memory than the limit below allows";
  // 160 MB through a pipe, in and out, within 64 MB of data (heap, thread
  // stacks, any private writable memory; not address space, which malloc
  // reserves by the 64 MB per thread): the streams go through temporary
  // files, never through memory.
  const int64_t frames = 20000000;
  // A file with one sample supplies a header exactly as the library writes it. The 8 bytes of that
  // sample are cut off and the data size is set to the 160,000,000 bytes that the pipe will
  // deliver, which still fits 32 bits.
  WriteSound(dir / "h.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 44100, {0.0});
  std::string header = Slurp(dir / "h.wav");
  header.resize(header.size() - 8);  // the one sample
  const size_t data = header.find("data") + 4;
  for (int i = 0; i < 4; ++i) header[data + i] = static_cast<char>(((frames * 8) >> (8 * i)) & 0xFF);
  std::ofstream(dir / "header.wav", std::ios::binary) << header;
  // The limit is in KiB and is set in the shell itself, so all the commands of the pipeline
  // inherit it. The shell reports the status of wc, not of the render; a render that failed shows
  // in the summary and the byte count checked below.
  const std::string line = "ulimit -d 65536 && { cat header.wav; head -c " + std::to_string(frames * 8) +
                           " /dev/zero; } | \"$RENDER\" - - 2> err.txt | wc -c > size.txt";
  ASSERT_EQ(Shell(line), 0) << Slurp(dir / "err.txt");
  EXPECT_NE(Slurp(dir / "err.txt").find(std::to_string(frames) + " frames)"), std::string::npos)
      << Slurp(dir / "err.txt");
  // The output has the input's type and therefore a header of the same length, followed by 8 bytes
  // for every frame.
  EXPECT_EQ(std::stoll(Slurp(dir / "size.txt")), static_cast<long long>(header.size()) + frames * 8);
}

// Running into the limit must cost the long file alone. The kernel's default answer to a write
// beyond it is SIGXFSZ, which ends the process, so a clean message and a finished table show that
// the program got past the signal.
TEST_F(RendererLimitsTest, AFileOverTheSizeLimitFailsAloneAsAWriteError) {
  MonoInput("short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1000);
  MonoInput("long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 441000);
  fs::create_directory(dir / "out");
  // 64 KiB: room for the short file, not the long one.
  ASSERT_EQ(Shell("ulimit -f 64 && \"$RENDER\" short.wav long.wav -o out > table.txt 2> err.txt; echo $? > status"), 0);
  // The shell's own status is that of the last echo, so the program's status is taken from this
  // file.
  EXPECT_EQ(Slurp(dir / "status"), "1\n");
  // The whole text is compared, so the short file must not have caused any message.
  EXPECT_EQ(Slurp(dir / "err.txt"),
            "ruvo-render: error: cannot write 'out/long.wav': it exceeds the file size limit (ulimit -f); nothing "
            "was written\n");
  EXPECT_NE(Slurp(dir / "table.txt").find("2 files: 1 written, 1 failed"), std::string::npos)
      << Slurp(dir / "table.txt");
  // The reference is rendered by a run of its own, outside the limited shell. The lambda makes it
  // on the spot, after the batch has finished.
  EXPECT_TRUE(SameBytes(Slurp(dir / "out" / "short.wav"), [&] {
    EXPECT_EQ(Run({"short.wav", "single.wav"}).status, 0);
    return Slurp(dir / "single.wav");
  }()));
  EXPECT_EQ(OtherFiles({"short.wav", "long.wav", "out", "table.txt", "err.txt", "status", "single.wav"}),
            std::vector<std::string>{});
  // One entry means that the short file is there and that the long one left neither a partial nor
  // a temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
}

TEST_F(RendererLimitsTest, AStreamTakesTheTemporaryFolderOnlyAsFarAsItsHeaderSaysAndAFullOneIsNamed) {
  MonoInput("long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 441000);
  MonoInput("short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1000);
  const fs::path small = dir / "small";
  fs::create_directory(small);
  // Mounting needs privileges, so the test is skipped without them. The 128 KiB hold the short
  // file's stream but not the roughly 882,000 bytes of the long one.
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=128k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  struct Case {
    const char* line;
    const char* message;  // "" for a good render of short.wav
  } cases[] = {
      {"{ cat short.wav; cat /dev/zero; } | \"$RENDER\" --quiet - out.wav 2> err.txt", ""},
      {"cat long.wav | \"$RENDER\" - out.wav 2> err.txt",
       "error: disk full in the temporary folder 'small' while reading standard input (TMPDIR chooses the folder)"},
      {"\"$RENDER\" long.wav - 2> err.txt | cat > out.wav",
       "error: disk full in the temporary folder 'small' while rendering for standard output (TMPDIR chooses the "
       "folder)"},
  };
  ASSERT_EQ(Run({"short.wav", "reference.wav"}).status, 0);
  // The first case follows a short WAV with endless zeros: copying more than the header declares
  // would fill the folder. The other two overflow it from either side, once with the stream that
  // comes in and once with the audio waiting to go out.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // In the last case the shell reports cat's status, so the outcome is judged by the messages
    // and the output instead.
    Shell("export TMPDIR=small && " + std::string(c.line));
    const std::string err = Slurp(dir / "err.txt");
    if (*c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
      // The shell creates out.wav for cat in the last case, so the file is checked for being empty
      // and not for being absent.
      EXPECT_EQ(Slurp(dir / "out.wav"), "");
    } else {
      EXPECT_EQ(err, "");
      EXPECT_TRUE(SameBytes(Slurp(dir / "out.wav"), Slurp(dir / "reference.wav")));
    }
    // Temporary files must be gone after failures too, or the next case would start with less
    // room.
    EXPECT_EQ(std::distance(fs::directory_iterator(small), fs::directory_iterator()), 0);
    fs::remove(dir / "out.wav");
  }
  // A folder cannot be removed while something is mounted on it, so this comes before the test
  // folder is cleaned up.
  umount(small.c_str());
}

}  // namespace
