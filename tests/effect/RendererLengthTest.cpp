// ruvo-render's lengths and sizes: one rule for a header's length against
// the audio there is, and each output type's size limit (RF64 above 4 GiB).

#include "tests/effect/RendererFixture.h"

#include <sys/statvfs.h>

#include <cstring>
#include <functional>

namespace {

using namespace render_test;
using RendererLengthTest = RendererFixture;

// Bytes of a file with a little-endian 32-bit value written at `at`.
std::string WithWord(std::string bytes, size_t at, uint32_t value) {
  // The lowest byte goes first, so 0x01020304 is stored as 04 03 02 01. The bytes are overwritten
  // in place, which keeps the file's size and the offsets after it; all four positions from `at`
  // must already exist in the string.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// STREAMINFO's total of 36 bits set to 0, as an encoder writing to a pipe leaves it.
std::string WithOpenFlacLength(std::string bytes) {
  // The 8 skipped bytes are the "fLaC" mark and the header of the first metadata block. Byte 13 of
  // STREAMINFO is shared: its low four bits are the top of the total, its high four belong to the
  // sample width and must survive, hence the mask. The other 32 bits of the total fill bytes 14 to
  // 17.
  bytes[8 + 13] = static_cast<char>(bytes[8 + 13] & 0xF0);
  for (int i = 14; i < 18; ++i) bytes[8 + i] = 0;
  return bytes;
}

// Each case goes through three runs: to a file, through a pipe, and with --strict. The first two
// must give the same bytes; the third must turn the warning into an error and leave no output,
// while the cases with every frame there still succeed.
TEST_F(RendererLengthTest, DeclaredAndReadableLengthsFollowOneRuleInEveryContainer) {
  const int frames = 40000;
  const std::string wav = Slurp(MonoInput("w.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, frames));
  const std::string aiff = Slurp(MonoInput("a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, frames));
  const std::string flac = Slurp(MonoInput("f.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, frames));
  // The chunk's 32-bit size follows its four-letter name, so this is the offset the open-length
  // cases overwrite.
  const size_t data_size = wav.find("data") + 4;
  std::string damaged = flac;
  // XOR changes 64 bytes a third of the way in without changing the file's length, so the header
  // stays true and the fault lies in the coded audio alone.
  for (size_t i = flac.size() / 3; i < flac.size() / 3 + 64; ++i) damaged[i] ^= 0x5A;
  const std::string shorter = " of 40000 frames are there";
  struct Case {
    const char* name;
    std::string bytes;
    bool all_there;  // every frame written is rendered
    // The warning, also the --strict error, around the frames rendered.
    const char* warning;
    std::string warning_end;
  } cases[] = {
      {"cut.wav", wav.substr(0, wav.size() * 2 / 3), false, "is shorter than its header says: ", shorter},
      {"cut.aiff", aiff.substr(0, aiff.size() * 2 / 3), false, "is shorter than its header says: ", shorter},
      {"cut.flac", flac.substr(0, flac.size() * 2 / 3), false, "is shorter than its header says: ", shorter},
      {"damaged.flac", damaged, false, "is damaged after frame ", " of 40000; the frames before it were rendered"},
      {"open-zero.wav", WithWord(wav, data_size, 0), true, "", ""},
      {"open-ones.wav", WithWord(wav, data_size, 0xFFFFFFFFu), true, "", ""},
      {"open.flac", WithOpenFlacLength(flac), true, "", ""},
      {"cut-open.flac", WithOpenFlacLength(flac).substr(0, flac.size() * 2 / 3), false, "is cut short after frame ",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the program starts.
    std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
    const std::string out = std::string("out-") + c.name;
    const Result r = Run({c.name, out});
    ASSERT_EQ(r.status, 0) << r.err;
    const Sound got = ReadSound(dir / out);
    // How many frames survive a cut depends on the container and its coding, so the count is read
    // from the output and then required in both the summary and the warning.
    const std::string rendered = std::to_string(got.info.frames);
    EXPECT_NE(r.out.find(rendered + " frames)"), std::string::npos) << "the summary counts the frames read: " << r.out;
    if (c.all_there) {
      EXPECT_EQ(got.info.frames, frames);
      EXPECT_EQ(r.err, "");
    } else {
      // The bounds are loose on purpose. Two thirds of the WAV leave about 26,660 of 40000 frames,
      // while the damaged FLAC breaks off near a third, at a point that depends on how the encoder
      // packed its blocks.
      EXPECT_GT(got.info.frames, 8000);
      EXPECT_LT(got.info.frames, frames);
      const std::string sentence = std::string("'") + c.name + "' " + c.warning + rendered + c.warning_end;
      EXPECT_EQ(r.err, "ruvo-render: warning: " + sentence + "\n");
    }
    // The same bytes when the file comes through a pipe.
    const std::string piped = "piped" + fs::path(c.name).extension().string();
    // The piped output takes the input's extension so that both renders have the same type and can
    // be compared byte for byte. The warning expected for short inputs is thrown away here, as its
    // text was checked above.
    ASSERT_EQ(Shell(std::string("cat ") + c.name + " | \"$RENDER\" --quiet - " + piped + " 2>/dev/null"), 0);
    EXPECT_TRUE(SameBytes(Slurp(dir / piped), Slurp(dir / out)));

    // The first run's output has to go, or the check that a strict run leaves no file would find
    // this one.
    fs::remove(dir / out);
    const Result strict = Run({"--strict", c.name, out});
    EXPECT_EQ(strict.status, c.all_there ? 0 : 1) << strict.err;
    if (!c.all_there) {
      EXPECT_NE(strict.err.find(std::string("error: '") + c.name + "' " + c.warning), std::string::npos) << strict.err;
      EXPECT_NE(strict.err.find("(--strict)"), std::string::npos) << strict.err;
      EXPECT_FALSE(fs::exists(dir / out)) << "a refused render left " << out;
    }
  }
}

// A WAV header of 64-bit float samples followed by `frames` frames of
// zeros that take no disk space: an RF64 when plain WAV sizes cannot hold it.
void WriteSparseSilence(const fs::path& path, uint64_t frames, bool rf64) {
  // One channel of 64-bit samples makes a frame 8 bytes.
  const uint64_t data = frames * 8;
  std::string h = rf64 ? "RF64" : "RIFF";
  // Appends the lowest `bytes` bytes of v, least significant first, as RIFF fields are stored.
  auto put = [&h](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // The RIFF size counts what follows its own field: 4 bytes of "WAVE", 24 of the fmt chunk and 8
  // of the data chunk's header make 36. In an RF64, all ones here mean that the real size is in
  // the ds64 chunk.
  put(rf64 ? 0xFFFFFFFFu : data + 36, 4);
  h += "WAVE";
  if (rf64) {
    h += "ds64";
    // The chunk's 28 bytes are three 64-bit values (RIFF size, data size, frame count) and an
    // empty table's 32-bit length. The chunk adds 8 + 28 = 36 bytes to the file, so the RIFF size
    // is data + 72 instead of data + 36.
    put(28, 4), put(data + 72, 8), put(data, 8), put(frames, 8), put(0, 4);
  }
  h += "fmt ";
  // Format 3 is IEEE float. Then come one channel, the rate, bytes per second, 8 bytes per frame
  // and 64 bits per sample, 16 bytes in all.
  put(16, 4), put(3, 2), put(1, 2), put(44100, 4), put(44100 * 8, 4), put(8, 2), put(64, 2);
  h += "data";
  put(rf64 ? 0xFFFFFFFFu : data, 4);
  std::ofstream(path, std::ios::binary) << h;
  // Growing the file past the header leaves a hole that reads as zeros, so the test folder's file
  // system must support sparse files of this length.
  fs::resize_file(path, h.size() + data);
}

// The limits are checked on the size of the output, not of the input. 1,200,000,000 frames take
// 9,600,000,000 bytes as 64-bit samples and 4,800,000,000 as 32-bit ones, both above 2^32 =
// 4,294,967,296. FLAC's limit is its 36-bit frame total, at most 2^36 - 1, which the huge input
// exceeds by one.
TEST_F(RendererLengthTest, OutputsTooLargeForTheirTypeAreRefusedBeforeAnythingIsWritten) {
  // 2^36 frames of 8 bytes: 512 GiB that exist only in the header and as a hole.
  WriteSparseSilence(dir / "huge.wav", uint64_t{1} << 36, true);
  WriteSparseSilence(dir / "big.wav", 1200000000, true);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"big.wav", "out.aiff"}, "an AIFF file holds less than 4 GiB and this output would take 9600000000 bytes"},
      {{"big.wav", "out.aiff", "--float-output"}, "this output would take 4800000000 bytes"},
      {{"huge.wav", "out.flac"}, "a FLAC file holds at most 68719476735 frames and this output has 68719476736"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // With the two inputs set aside the folder must be empty, which also rules out a partial or
    // temporary file left behind.
    EXPECT_EQ(OtherFiles({"big.wav", "huge.wav"}), std::vector<std::string>{}) << "something was written";
  }
}

TEST_F(RendererLengthTest, AWavBeyondFourGibibytesIsWrittenAsRf64WithEveryFrame) {
  // Just past what 32-bit sizes hold; the input is a hole, the output is not.
  const uint64_t frames = (uint64_t{1} << 29) + (1 << 20);
  struct statvfs disk {};
  ASSERT_EQ(statvfs(dir.c_str(), &disk), 0);
  // f_bavail is what an unprivileged user may still take, counted in units of f_frsize.
  const double free_bytes = static_cast<double>(disk.f_bavail) * disk.f_frsize;
  // Twice the output's size is asked for, about 8.6 GB, so that the render does not fill the disk
  // under whatever else is running.
  if (free_bytes < 2.0 * frames * 8)
    GTEST_SKIP() << "needs 9 GB free beside the test folder for a 4.3 GB output; " << free_bytes / 1e9 << " GB free";
  if (SanitizedBuild())
    GTEST_SKIP() << "rendering 4.3 GB takes about 20 s in a release build and several minutes under a sanitizer; "
                    "the release suite runs it";
  WriteSparseSilence(dir / "in.wav", frames, true);
  const Result r = Run({"in.wav", "out.wav"});
  fs::remove(dir / "in.wav");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("(RF64, 64-bit float, 44100 Hz, 1 channel, " + std::to_string(frames) + " frames)"),
            std::string::npos)
      << r.out;
  SF_INFO info{};
  SNDFILE* f = sf_open((dir / "out.wav").c_str(), SFM_READ, &info);
  // No handle exists after a failed open, so the reason is asked for with a null one.
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_DOUBLE);
  EXPECT_EQ(static_cast<uint64_t>(info.frames), frames);
  // The buffer starts at 1 so that frames that were not read cannot pass for the silence expected
  // at the end.
  double last[4] = {1, 1, 1, 1};
  EXPECT_EQ(sf_seek(f, info.frames - 4, SEEK_SET), info.frames - 4);
  EXPECT_EQ(sf_readf_double(f, last, 4), 4);
  EXPECT_EQ(std::vector<double>(last, last + 4), std::vector<double>(4, 0.0)) << "the end of the audio is missing";
  sf_close(f);
  // The samples alone take frames * 8 bytes; the header must come on top of them.
  EXPECT_GT(fs::file_size(dir / "out.wav"), frames * 8);
}

}  // namespace
