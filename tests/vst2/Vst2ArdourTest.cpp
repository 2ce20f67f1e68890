// Ardour 7 as a real host: its scanner finds the module, and a headless
// session renders a file through it that matches our own processing.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "tests/vst2/VstTestHost.h"

namespace fs = std::filesystem;
using namespace vst2;
using namespace vst2test;

namespace {

// Runs the built plug-in inside an installed Ardour 7 and checks that the host hears what our own
// code computes. One test scans the module and reads the cache file the scanner leaves. The other
// builds a session, writes a WAV into it, edits the session XML so the track plays that WAV,
// renders it, and compares the samples with our test host, with the command-line renderer where it
// is built, and with a second render of the reopened session. The steps depend on files left by
// earlier ones, so their order matters. The fixture supplies the work folder and the environment
// that they share.
constexpr int kRate = 48000;
constexpr int kFrames = 2 * kRate;
constexpr int kParam = 5;             // Threshold
constexpr float kNormalized = 0.25f;  // -60 + 0.25 * 40 = -50 dB exactly
const char* kScanner = "/usr/lib/ardour7/ardour-vst-scanner";

// Wraps a word in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command; answers its exit status and what it printed.
int RunCommand(const std::string& command, std::string* output) {
  std::string text;
  // The redirection is appended to the end of the text, so the command should be a single one: in
  // a pipeline only the last part would have its errors captured.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  // The pipe is read to its end before pclose, otherwise a command with much output would block on
  // a full pipe while we wait for it.
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
  const int status = pclose(pipe);
  if (output) *output = text;
  // A shell ended by a signal gives -1, the same as a failed popen, so callers that expect 0 treat
  // both as failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A missing file reads as an empty string, which callers see as a failed match or an invalid WAV.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Shows what the runner noted about Ardour's own crashes in a passing run.
void ReportHostCrashes(const std::string& log) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("HOST CRASH", 0) == 0) std::cout << line << "\n";
}

// The temporary stream is closed at the end of the statement, so the next command started finds
// the whole text on disk.
void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Appends the raw bytes of v in the machine's byte order. Callers name the type explicitly because
// it sets the width of the header field.
template <typename T>
void Put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof(v));
}

void WriteFloatWav(const fs::path& path, const std::vector<float>& samples) {
  std::string out = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data header make 36. The 96000 samples here give 36 + 384000 = 384036.
  Put<uint32_t>(out, static_cast<uint32_t>(36 + samples.size() * 4));
  out += "WAVEfmt ";
  Put<uint32_t>(out, 16);
  Put<uint16_t>(out, 3);  // IEEE float
  Put<uint16_t>(out, 1);
  Put<uint32_t>(out, kRate);
  // Bytes per second: 48000 frames of one 4-byte sample, 192000.
  Put<uint32_t>(out, kRate * 4);
  Put<uint16_t>(out, 4);
  Put<uint16_t>(out, 32);
  out += "data";
  Put<uint32_t>(out, static_cast<uint32_t>(samples.size() * 4));
  out.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 4);
  WriteFile(path, out);
}

// Samples of a mono 32-bit float WAV; empty when the file is not one.
std::vector<float> ReadFloatWav(const fs::path& path) {
  const std::string d = ReadFile(path);
  if (d.size() < 12 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 4, "WAVE") != 0) return {};
  size_t pos = 12;
  bool float_mono = false;
  // Walks the chunks by their sizes, since a writer may put others before the samples. A data
  // chunk that comes before a matching fmt chunk is passed over.
  while (pos + 8 <= d.size()) {
    uint32_t size;
    std::memcpy(&size, d.data() + pos + 4, 4);
    const std::string id = d.substr(pos, 4);
    const size_t body = pos + 8;
    if (id == "fmt " && size >= 16) {
      uint16_t tag, channels, bits;
      std::memcpy(&tag, d.data() + body, 2);
      std::memcpy(&channels, d.data() + body + 2, 2);
      std::memcpy(&bits, d.data() + body + 14, 2);
      // Tag 0xFFFE marks the extensible format, where the real format tag is in the first two
      // bytes of the subformat field, 24 bytes into the chunk.
      if (tag == 0xFFFE && size >= 26) std::memcpy(&tag, d.data() + body + 24, 2);
      float_mono = tag == 3 && channels == 1 && bits == 32;
    } else if (id == "data" && float_mono) {
      // The stated size is cut to the bytes the file really has, and a trailing partial sample is
      // dropped.
      std::vector<float> out(std::min<size_t>(size, d.size() - body) / 4);
      std::memcpy(out.data(), d.data() + body, out.size() * 4);
      return out;
    }
    // Chunks are padded to an even length that the size does not count: a 5-byte body moves pos on
    // by 8 + 5 + 1 = 14.
    pos = body + size + (size & 1);
  }
  return {};
}

// Puts in.wav on the track's playlist as one region covering the session range.
bool InjectRegion(const fs::path& session_file, int frames) {
  std::string x = ReadFile(session_file);
  std::smatch m;
  if (!std::regex_search(x, m, std::regex("id-counter=\"(\\d+)\""))) return false;
  // New ids are taken from the session's own counter. With a counter of 100 the source gets 101,
  // the whole-file region 102, the playlist region 103 and the range 104, and the counter moves to
  // 110 so that Ardour hands out none of them again.
  const long id = std::stol(m[1]);
  if (!std::regex_search(x, m, std::regex("superclocks-per-second=\"(\\d+)\""))) return false;
  // Positions are stored in superclocks. Multiplying before dividing keeps the integer result
  // exact: 96000 frames at 48000 is twice the per-second figure.
  const long long length = static_cast<long long>(frames) * std::stoll(m[1]) / kRate;
  if (!std::regex_search(x, m, std::regex("<Playlist id=\"(\\d+)\" name=\"in\"[^>]*/>"))) return false;
  // Copied out as a string because the match points into x, which the replacements below change.
  const std::string playlist = m[0];

  const std::string source_ref =
      "source-0=\"" + std::to_string(id + 1) + "\" master-source-0=\"" + std::to_string(id + 1) + "\"";
  auto region = [&](const std::string& name, long rid, int whole) {
    // No fades: they would change the signal.
    return "<Region name=\"" + name + "\" whole-file=\"" + std::to_string(whole) + "\" start=\"a0\" length=\"a" +
           std::to_string(length) + "@a0\" fade-in-active=\"0\" fade-out-active=\"0\" id=\"" + std::to_string(rid) +
           "\" type=\"audio\" " + source_ref + " channels=\"1\"/>";
  };
  // Swaps the first exact occurrence and answers false when there is none, so a session file laid
  // out differently stops the chain below instead of being half edited.
  auto replace = [&](const std::string& what, const std::string& with) {
    const size_t at = x.find(what);
    if (at == std::string::npos) return false;
    x.replace(at, what.size(), with);
    return true;
  };
  // Dropping the last two characters removes the "/>" of the empty element, so it can be opened,
  // filled and closed.
  const std::string filled_playlist =
      playlist.substr(0, playlist.size() - 2) + ">" + region("in.1", id + 3, 0) + "</Playlist>";
  if (!replace("<Sources/>", "<Sources><Source name=\"in.wav\" type=\"audio\" flags=\"\" id=\"" +
                                 std::to_string(id + 1) + "\" channel=\"0\"/></Sources>") ||
      !replace("<Regions/>", "<Regions>" + region("in", id + 2, 1) + "</Regions>") ||
      !replace("<Locations/>", "<Locations><Location id=\"" + std::to_string(id + 4) +
                                   "\" name=\"session\" start=\"a0\" end=\"a" + std::to_string(length) +
                                   "\" flags=\"IsSessionRange\"/></Locations>") ||
      !replace(playlist, filled_playlist) ||
      // Ardour connects new tracks to the master from another thread, so the
      // saved session may lack it: the connection is written here.
      (x.find("<Connection other=\"Master/audio_in 1\"/>") == std::string::npos &&
       !replace("<Port type=\"audio\" name=\"in/audio_out 1\"/>",
                "<Port type=\"audio\" name=\"in/audio_out 1\"><Connection other=\"Master/audio_in 1\"/></Port>")) ||
      !replace("id-counter=\"" + std::to_string(id) + "\"", "id-counter=\"" + std::to_string(id + 10) + "\"")) {
    return false;
  }
  // Reached only when every replacement succeeded; any failure leaves the session file on disk
  // untouched.
  WriteFile(session_file, x);
  return true;
}

class Vst2Ardour : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves work empty, which is how TearDown knows there is no folder to remove.
    if (access(kScanner, X_OK) != 0 || RunCommand("command -v ardour7-lua", nullptr) != 0)
      GTEST_SKIP() << "Ardour 7 is not installed";
    char tmpl[] = "/tmp/ruvo-vst2-ardour-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    work = tmpl;
    fs::create_directories(work / "lxvst");
    fs::create_directories(work / "cache");
    fs::create_directories(work / "config");
    module = work / "lxvst" / "RuvoTransientShaper2.so";
    fs::copy_file(ModulePath(), module);
    // Ardour only trusts a cache file strictly newer than the module.
    fs::last_write_time(module, fs::file_time_type::clock::now() - std::chrono::seconds(10));
    // Ardour's cache and configuration stay inside the work folder.
    env = "env XDG_CACHE_HOME=" + Quote((work / "cache").string()) +
          " XDG_CONFIG_HOME=" + Quote((work / "config").string()) + " LXVST_PATH=" + Quote((work / "lxvst").string()) +
          " ARDOUR_EXPORT_FORMATS_PATH=" + Quote(RUVO_VST2_ARDOUR_DIR) + " ";
  }

  // After a failure the folder stays, so the session, cache and rendered files can be examined.
  void TearDown() override {
    if (!work.empty() && !HasFailure()) fs::remove_all(work);
  }

  // Callers ignore the exit status and judge the scan by what it leaves behind; the log serves
  // their failure messages.
  int Scan(std::string* log) {
    return RunCommand(
        env + "LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 " + kScanner + " -f -v " + Quote(module.string()), log);
  }

  fs::path work, module;
  // Prefix for the Ardour commands. It starts with the env program and ends in a space, so further
  // assignments or the command itself can follow directly.
  std::string env;
};

}  // namespace

TEST_F(Vst2Ardour, ScannerFindsTheMonoEffect) {
  std::string log;
  Scan(&log);
  std::string cache;
  for (const auto& entry : fs::recursive_directory_iterator(work / "cache"))
    if (entry.path().extension() == ".v2i") cache = ReadFile(entry.path());
  ASSERT_FALSE(cache.empty()) << log;
  EXPECT_NE(cache.find("name=\"RuvoTransientShaper\""), std::string::npos) << cache;
  EXPECT_NE(cache.find("creator=\"Harlwick\""), std::string::npos) << cache;
  // The number is the four characters read as one big-endian integer, 0x52767473.
  EXPECT_NE(cache.find("id=\"1383494771\""), std::string::npos) << cache;  // 'Rvts'
  EXPECT_NE(cache.find("n_inputs=\"1\" n_outputs=\"1\""), std::string::npos) << cache;
  EXPECT_NE(cache.find("is_instrument=\"0\""), std::string::npos) << cache;
}

TEST_F(Vst2Ardour, SessionRenderEqualsOurOwnProcessing) {
  std::string log;
  // Uses the same cache folder as the later commands, so the module has been scanned before the
  // session asks for it.
  Scan(&log);

  const std::vector<float> input = ClickSignal(kFrames, 7);
  // The interchange folder is named after the session folder.
  const fs::path session = work / "s";
  const std::string lua = env + "timeout 300 ardour7-lua ";
  ASSERT_EQ(RunCommand(env + "ardour7-new_session -m 1 -s 48000 " + Quote(session.string()) + " s", &log), 0) << log;
  ASSERT_EQ(RunCommand(lua + Quote(std::string(RUVO_VST2_ARDOUR_DIR) + "/new_session.lua") + " " +
                           Quote(session.string()) + " s",
                       &log),
            0)
      << log;
  const fs::path audio = session / "interchange" / "s" / "audiofiles";
  ASSERT_TRUE(fs::is_directory(audio));
  WriteFloatWav(audio / "in.wav", input);
  // Must come after the script has saved the session and before the render opens it. The source
  // name written there has to match in.wav.
  ASSERT_TRUE(InjectRegion(session / "s.ardour", kFrames));

  // Ardour's export can crash in Ardour's own code; the runner tells that
  // from a crash of ours (see ardour_lua.sh).
  const std::string render = env + "bash " + Quote(RUVO_ARDOUR_LUA) + " " + Quote(session.string()) + " " +
                             Quote(std::string(RUVO_VST2_ARDOUR_DIR) + "/render.lua") + " " + Quote(session.string()) +
                             " s " + std::to_string(kFrames) + " " + Quote((work / "out").string());
  fs::create_directories(work / "out");
  ASSERT_EQ(
      RunCommand(render + " render RuvoTransientShaper " + std::to_string(kParam) + " " + std::to_string(kNormalized),
                 &log),
      0)
      << log;
  // The exit status alone is not taken as proof of an export; the script's own marker must be in
  // the log too.
  ASSERT_NE(log.find("EXPORTED"), std::string::npos) << log;
  ReportHostCrashes(log);
  // Ardour lists the twelve parameters in order.
  const char* names[] = {"Power", "Attack",   "Attack Ratio", "Release", "Release Ratio", "Threshold",
                         "Slope", "Softness", "Color",        "Quality", "Makeup Gain",   "Dry/Wet"};
  int params = 0;
  const std::regex param_line("PARAM (\\d+) ([^\\n]*)");
  for (std::sregex_iterator it(log.begin(), log.end(), param_line), end; it != end; ++it, ++params) {
    // Stops before names[params] would read past the twelve entries.
    ASSERT_LT(params, 12) << log;
    EXPECT_EQ((*it)[1].str(), std::to_string(params));
    EXPECT_EQ((*it)[2].str(), names[params]);
  }
  EXPECT_EQ(params, 12) << log;

  const std::vector<float> rendered = ReadFloatWav(work / "out" / "render.wav");
  // A file that ReadFloatWav rejects comes back empty and fails here, before the loops below index
  // it.
  ASSERT_EQ(rendered.size(), input.size()) << log;

  // The same settings through our own host, in 32-bit samples as Ardour uses.
  TestHost host;
  // Host and module are declared before the effect, so the effect is destroyed first, while the
  // module's code is still loaded.
  LoadedModule loaded(ModulePath());
  Effect fx(host, loaded.EntryPoint());
  fx.Start(static_cast<float>(kRate), 1024);
  fx.Set(kParam, kNormalized);
  ASSERT_EQ(fx.ParamDisplay(kParam), "-50.0");
  std::vector<float> expected;
  // 96000 frames make 93 blocks of 1024 and a last one of 768.
  for (int at = 0; at < kFrames; at += 1024) {
    const std::vector<float> block(input.begin() + at, input.begin() + std::min(at + 1024, kFrames));
    const std::vector<float> out = fx.ProcessReplacing(block);
    expected.insert(expected.end(), out.begin(), out.end());
  }

  double largest = 0.0, peak = 0.0, change = 0.0;
  // The input size serves as "no difference found", since no sample has that index.
  size_t first_difference = input.size(), silent = 0;
  for (size_t i = 0; i < input.size(); ++i) {
    if (rendered[i] != expected[i] && first_difference == input.size()) first_difference = i;
    if (rendered[i] == 0.0f) ++silent;
    largest = std::max(largest, std::fabs(double(rendered[i]) - double(expected[i])));
    peak = std::max(peak, std::fabs(double(expected[i])));
    change = std::max(change, std::fabs(double(expected[i]) - double(input[i])));
  }
  EXPECT_EQ(largest, 0.0) << "largest difference " << largest << ", first at " << first_difference << ", " << silent
                          << " silent samples\n"
                          << log;
  std::cout << "Ardour render vs. our host: largest difference " << largest << "\n";
  // Two silent renders would also be equal, so the expected signal must be audible.
  EXPECT_GT(peak, 0.1);
  EXPECT_GT(change, 0.01);  // the shaper did something

#ifdef RUVO_RENDER_PATH
  // And our command-line renderer agrees with the settings in plain units.
  const fs::path in_wav = work / "in.wav";
  WriteFloatWav(in_wav, input);
  // -50 is the plain value of the normalized 0.25 that the other two paths received.
  ASSERT_EQ(RunCommand(std::string(RUVO_RENDER_PATH) + " --quiet --float --set Threshold=-50 " +
                           Quote(in_wav.string()) + " " + Quote((work / "ref.wav").string()),
                       &log),
            0)
      << log;
  const std::vector<float> reference = ReadFloatWav(work / "ref.wav");
  ASSERT_EQ(reference.size(), input.size());
  double against_renderer = 0.0;
  for (size_t i = 0; i < input.size(); ++i)
    against_renderer = std::max(against_renderer, std::fabs(double(rendered[i]) - double(reference[i])));
  EXPECT_EQ(against_renderer, 0.0) << "largest difference to ruvo-render " << against_renderer;
  std::cout << "Ardour render vs. ruvo-render: largest difference " << against_renderer << "\n";
#endif

  // The saved session reopens with the plug-in as it was: the same bytes.
  std::string reload_log;
  // The parameter index and value are left out this time, so the setting can only come from the
  // saved session.
  ASSERT_EQ(RunCommand(render + " reload RuvoTransientShaper", &reload_log), 0) << reload_log;
  ASSERT_NE(reload_log.find("RESTORED"), std::string::npos) << reload_log;
  ASSERT_NE(reload_log.find("EXPORTED"), std::string::npos) << reload_log;
  ReportHostCrashes(reload_log);
  const std::vector<float> reloaded = ReadFloatWav(work / "out" / "reload.wav");
  ASSERT_EQ(reloaded.size(), rendered.size()) << reload_log;
  size_t moved = 0;
  double largest_move = 0.0;
  for (size_t i = 0; i < rendered.size(); ++i) {
    // Compares bits, so 0.0 and -0.0 count as different although largest_move stays 0 for them.
    if (std::memcmp(&reloaded[i], &rendered[i], sizeof(float)) != 0) ++moved;
    largest_move = std::max(largest_move, std::fabs(double(reloaded[i]) - double(rendered[i])));
  }
  EXPECT_EQ(moved, 0u) << "the reopened session renders " << moved << " samples differently, by up to " << largest_move
                       << "\n"
                       << reload_log;
}
