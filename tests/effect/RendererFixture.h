#pragma once
// The ruvo-render program, run for real on files in a temporary folder:
// helpers shared by its test files.

#include <gtest/gtest.h>
#include <pty.h>
#include <sndfile.h>
#include <sys/stat.h>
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

namespace render_test {

// status is the exit code, or -1 when the program did not exit by itself, for example because a
// signal ended it.
struct Result {
  int status = -1;
  std::string out, err;
};

// Whether a sanitizer runs under the binary, which then maps memory and
// time beyond what some limits allow.
inline bool SanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#else
  return false;
#endif
}

// A file that cannot be opened reads as an empty string, so two missing files compare equal.
inline std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Sound {
  SF_INFO info{};
  std::vector<double> samples;  // interleaved
};

// Equal bytes, reported by size and first difference instead of a dump.
inline ::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  // When one string is a prefix of the other, the index stops at the shorter length: "abc" against
  // "abcd" reports byte 3.
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                       << " were expected; first difference at byte " << at;
}

inline Sound ReadSound(const fs::path& path) {
  Sound s;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &s.info);
  if (!f) return s;
  // Frames are counted per channel set, so 100 stereo frames need room for 200 doubles.
  s.samples.resize(static_cast<size_t>(s.info.frames * s.info.channels));
  sf_readf_double(f, s.samples.data(), s.info.frames);
  sf_close(f);
  return s;
}

inline std::vector<int> ReadInts(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<int> v(static_cast<size_t>(info.frames * info.channels));
  sf_readf_int(f, v.data(), info.frames);
  sf_close(f);
  return v;
}

inline void WriteSound(const fs::path& path, int format, int channels, int rate,
                       const std::vector<double>& interleaved) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // ASSERT_NE returns from this helper alone: a failed open is recorded as a failure, but the
  // calling test goes on.
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_writef_double(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
  sf_close(f);
}

// Hits of decaying noise and a tone, fixed seed; amplitude below full scale.
inline std::vector<double> Hits(size_t frames, int rate, double level = 0.5) {
  std::vector<double> x(frames);
  uint32_t seed = 99u;
  for (size_t i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The shift keeps 24 bits, 0 to 16777215, which the division and subtraction map to -1 up to
    // just under 1.
    const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    // Time restarts every quarter second, so at 44100 Hz a new hit begins every 11025 frames. The
    // rate must be at least 4, or the modulus would be zero.
    const double t = static_cast<double>(i % (rate / 4)) / rate;
    x[i] = level * std::exp(-t / 0.03) * (0.6 * noise + 0.4 * std::sin(2 * M_PI * 150 * t));
  }
  return x;
}

class RendererFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ruvo-render-test-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so the string has to be writable and
    // is copied to dir afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  Result Run(const std::vector<std::string>& args) {
    // Both captures lie in the test folder and are deleted before Run returns, so OtherFiles and
    // FolderState do not see them.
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

  // Runs the program in the folder on a pseudo-terminal; returns what the
  // terminal showed and expects a clean exit.
  std::string OnTerminal(const std::vector<std::string>& args) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      std::vector<char*> argv = {const_cast<char*>(RUVO_RENDER_PATH)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(RUVO_RENDER_PATH, argv.data());
      _exit(127);
    }
    std::string seen;
    char buffer[4096];
    // Reading must come before waitpid, or a child that fills the terminal's buffer would block
    // with nobody emptying it. The loop also ends on a read error, which is how Linux reports that
    // the child's side has closed.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(n));
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << seen;
    return seen;
  }

  // Runs a shell command line in the folder, with RENDER naming the program.
  int Shell(const std::string& command) {
    const std::string line =
        "cd '" + dir.string() + "' && export RENDER='" + std::string(RUVO_RENDER_PATH) + "' && " + command;
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Every entry of the folder with its type, mode, owner and bytes: what a
  // failed or killed run must leave exactly as it was.
  std::string FolderState() {
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(dir)) {
      struct stat st {};
      // lstat describes a symbolic link itself instead of its target.
      lstat(e.path().c_str(), &st);
      std::ostringstream line;
      line << e.path().filename().string() << " mode " << std::oct << st.st_mode << std::dec << " owner " << st.st_uid
           << ":" << st.st_gid << " inode " << st.st_ino;
      // Regular files alone are read, since opening a FIFO here could block for good.
      if (S_ISREG(st.st_mode)) line << " bytes " << std::hash<std::string>{}(Slurp(e.path()));
      entries.push_back(line.str());
    }
    // Directory order is unspecified, so two snapshots are comparable only once sorted.
    std::sort(entries.begin(), entries.end());
    std::string all;
    for (const std::string& e : entries) all += e + "\n";
    return all;
  }

  fs::path MonoInput(const std::string& name = "in.wav", int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT, int rate = 44100,
                     size_t frames = 22050) {
    const fs::path p = dir / name;
    WriteSound(p, format, 1, rate, Hits(frames, rate));
    return p;
  }

  fs::path dir;
};

}  // namespace render_test
