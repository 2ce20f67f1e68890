// Byte identity: renders of the renderer and of both modules, VST3 states
// and VST2 chunks, compared by SHA-256 with the fingerprints of the code as
// it was released. Every input is generated here. RUVO_GOLDEN_PRINT=1
// prints the table instead of the verdicts (only for a deliberate change of
// the output).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/Sha256.h"
#include "tests/vst2/VstTestHost.h"
#include "tests/vst3/HostParameters.h"
#include "tests/vst3/TestHost.h"

namespace fs = std::filesystem;
using testsupport::Sha256Hex;

namespace {

// Each test collects hashes of states, chunks, sample vectors or whole output files under names in
// a map, and ends with Check, which looks the names up in the kGolden table. The renderer runs as
// a separate process on files in a temporary folder; the two plug-in modules are loaded and driven
// in this one. Later hashes depend on what was done to the same effect before, so the order of
// calls within a test is part of the expected result.
struct Golden {
  const char* name;
  const char* sha256;
};

// clang-format off
const Golden kGolden[] = {
#include "tests/golden/Fingerprints.inc"
};
// clang-format on

std::vector<uint8_t> ReadFile(const fs::path& path) {
  // A file that cannot be opened gives an empty vector and no error, so callers must check for
  // that or for the exit code.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

template <class T>
std::string Hash(const std::vector<T>& v) {
  return Sha256Hex(std::span<const T>(v));
}

// Writes the low byte first, as WAV needs: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A mono WAV of 64-bit floats, so the renderer's output keeps every bit.
void WriteDoubleWav(const fs::path& path, const std::vector<double>& samples, int rate) {
  std::vector<uint8_t> b;
  const uint32_t data = uint32_t(samples.size() * 8);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte header: 36 is WAVE (4), the fmt chunk (8 + 16) and the
  // data header (8). 72000 samples make 576000 bytes of data and a size of 576036.
  Put(b, 36 + data, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put(b, 16, 4);
  Put(b, 3, 2);  // IEEE float
  Put(b, 1, 2);
  Put(b, uint32_t(rate), 4);
  Put(b, uint32_t(rate) * 8, 4);
  Put(b, 8, 2);
  Put(b, 64, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put(b, data, 4);
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
  b.insert(b.end(), bytes, bytes + data);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // renderer opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

class GoldenBytes : public ::testing::Test {
 protected:
  // The process number keeps test runs at the same time out of each other's files. The folder
  // itself is not made here.
  static void SetUpTestSuite() { dir_ = fs::temp_directory_path() / ("ruvo-golden-" + std::to_string(getpid())); }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Compares (or prints) every fingerprint whose name starts with prefix.
  void Check(const std::map<std::string, std::string>& got) {
    if (std::getenv("RUVO_GOLDEN_PRINT") != nullptr) {
      for (const auto& [name, hash] : got) std::printf("    {\"%s\", \"%s\"},\n", name.c_str(), hash.c_str());
      return;
    }
    for (const auto& [name, hash] : got) {
      const Golden* g = nullptr;
      for (const Golden& e : kGolden)
        if (name == e.name) g = &e;
      // An unknown name ends Check at once; a wrong hash only records a failure, so one run can
      // show several changed results.
      ASSERT_NE(g, nullptr) << "no fingerprint for " << name;
      EXPECT_EQ(hash, g->sha256) << name;
    }
  }

  static int Run(const std::string& args) {
    // The shell splits args, so callers quote values with spaces. The renderer's own messages are
    // discarded; only the status tells of a failure.
    const std::string command = std::string("'") + RUVO_RENDER_PATH + "' --quiet " + args + " >/dev/null 2>&1";
    return std::system(command.c_str());
  }

  static fs::path dir_;
};

fs::path GoldenBytes::dir_;

TEST_F(GoldenBytes, RendererDemoIsUnchangedInBothSamplePaths) {
  std::map<std::string, std::string> got;
  for (const char* path : {"64", "32"}) {
    const fs::path out = dir_ / ("demo" + std::string(path));
    ASSERT_EQ(Run(std::string(path[0] == '3' ? "--float " : "") + "--demo '" + out.string() + "'"), 0);
    for (const char* file :
         {"demo-input.wav", "demo-serial-shaper.wav", "demo-parallel-shaper.wav", "demo-attack-boost.wav"}) {
      const std::vector<uint8_t> bytes = ReadFile(out / file);
      // Without this a missing file would be hashed as empty data, and printed as a fingerprint in
      // print mode.
      ASSERT_FALSE(bytes.empty()) << file;
      got[std::string("render.demo.") + path + "." + file] = Hash(bytes);
    }
  }
  Check(got);
}

TEST_F(GoldenBytes, RendererSettingsAreUnchangedAtBothRatesAndInBothSamplePaths) {
  const char* settings[][2] = {
      {"parallel", "--preset 'Parallel Shaper'"},
      {"attack", "--set 'Attack Ratio=50' --set Threshold=-40 --set 'Makeup Gain=3' --set Color=0.3"},
      {"soft",
       "--preset 'Serial Shaper' --set Slope=0.7 --set Softness=-0.5 --set Quality=0.02 "
       "--set Dry/Wet=0.6 --block 100"},
  };
  std::map<std::string, std::string> got;
  for (int rate : {44100, 48000}) {
    const fs::path in = dir_ / ("in" + std::to_string(rate) + ".wav");
    fs::create_directories(dir_);
    WriteDoubleWav(in, testhost::Drums(rate * 3 / 2, rate), rate);
    for (const auto& s : settings)
      for (const char* path : {"64", "32"}) {
        const std::string name = std::string(s[0]) + "." + std::to_string(rate) + "." + path;
        const fs::path out = dir_ / (name + ".wav");
        ASSERT_EQ(Run(std::string(s[1]) + (path[0] == '3' ? " --float" : "") + " '" + in.string() + "' '" +
                      out.string() + "'"),
                  0)
            << name;
        got["render." + name] = Hash(ReadFile(out));
      }
  }
  Check(got);
}

TEST_F(GoldenBytes, Vst3StatesAndRendersAreUnchanged) {
  using namespace testhost;
  Module module;
  ASSERT_EQ(module.error(), "");
  HostApplication host;
  std::map<std::string, std::string> got;
  Effect effect = CreateEffect(module, &host);
  got["vst3.state.default"] = Hash(SaveState(effect));

  const std::vector<double> in = Drums(48000 * 3 / 4, 48000);
  ASSERT_EQ(Prepare(effect, 48000.0, 512), kResultOk);
  ParameterChanges changes;
  changes.Add(5, 0, 0.3);  // threshold
  changes.Add(0, 0, 0.7);
  changes.Add(8, 0, 0.8);  // colour
  std::vector<double> first, out64;
  // The changes travel with a first block of 512, the size given to Prepare; the state is saved
  // after it, so the hash covers changes that came in through processing.
  ASSERT_EQ(Process64(effect, std::vector<double>(in.begin(), in.begin() + 512), first, &changes), kResultOk);
  got["vst3.state.changed"] = Hash(SaveState(effect));
  out64 = Render64(effect, std::vector<double>(in.begin() + 512, in.end()), 300);
  got["vst3.render.64"] = Hash(out64);

  // VST3 allows a new set-up only while the component is inactive, so processing and activation
  // end first. The effect is kept, not created anew, for the 32-bit render.
  effect.processor->setProcessing(false);
  effect.component->setActive(false);
  ASSERT_EQ(Prepare(effect, 44100.0, 256, kSample32), kResultOk);
  std::vector<float> out32, piece;
  for (size_t at = 0; at < in.size(); at += 200) {
    std::vector<float> block(in.begin() + long(at), in.begin() + long(std::min(in.size(), at + 200)));
    ASSERT_EQ(Process32(effect, block, piece), kResultOk);
    out32.insert(out32.end(), piece.begin(), piece.end());
  }
  got["vst3.render.32"] = Hash(out32);
  ParameterChanges bypass;
  bypass.Add(kBypass, 0, 1.0);
  ASSERT_EQ(Process32(effect, std::vector<float>(64, 0.25f), piece, &bypass), kResultOk);
  got["vst3.state.bypassed"] = Hash(SaveState(effect));
  effect.processor->setProcessing(false);
  effect.component->setActive(false);
  effect.component->terminate();
  Check(got);
}

TEST_F(GoldenBytes, Vst2ChunksAndRendersAreUnchanged) {
  using namespace vst2test;
  LoadedModule module(ModulePath());
  ASSERT_TRUE(module.Loaded()) << module.Error();
  TestHost host;
  Effect fx(host, module.EntryPoint());
  ASSERT_TRUE(fx);
  fx.Start(44100.0f, 512);
  std::map<std::string, std::string> got;
  got["vst2.program.default"] = Hash(fx.GetChunk(false));
  got["vst2.bank.default"] = Hash(fx.GetChunk(true));

  const std::vector<float> clicks = ClickSignal(512, 7);
  fx.Set(5, 0.3f);
  fx.Set(1, 0.62f);
  // The three renders share one effect, so each starts from what the one before left; in another
  // order their hashes could differ.
  got["vst2.replacing"] = Hash(fx.ProcessReplacing(clicks));
  got["vst2.accumulating"] = Hash(fx.ProcessAccumulating(clicks, 0.125f));
  got["vst2.double"] = Hash(fx.ProcessDouble(std::vector<double>(clicks.begin(), clicks.end())));
  got["vst2.program.changed"] = Hash(fx.GetChunk(false));
  // Parameter 9 is set after the switch to program 1, so the bank hash covers edits made before
  // and after a program change.
  fx.Dispatch(vst2::effSetProgram, 0, 1);
  fx.Set(9, 0.9f);
  got["vst2.bank.changed"] = Hash(fx.GetChunk(true));
  Check(got);
}

}  // namespace
