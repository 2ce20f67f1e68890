// The module sounds exactly like our own renderer with the same settings,
// from the very first block: offline blocks and activation wait for the gain
// table instead of using the curve evaluated while it is rebuilt.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/vst3/Fixture.h"

using namespace testhost;

namespace {

// Writes a mono 32-bit float WAV with a 44-byte header. Numbers go out in host byte order, which
// is what WAV expects on a little-endian machine.
void WriteFloatWav(const std::string& path, const std::vector<float>& samples, int rate) {
  const uint32_t data_size = static_cast<uint32_t>(samples.size() * 4);
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36. With 4096 samples that is 36 + 16384 = 16420.
  u32(36 + data_size);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(3);  // IEEE float
  u16(1);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 4);
  u16(4);
  u16(32);
  out.write("data", 4);
  u32(data_size);
  out.write(reinterpret_cast<const char*>(samples.data()), data_size);
}

// Walks the chunks after the 12-byte RIFF header and returns the first complete data chunk, so
// extra chunks before it do no harm. The format chunk is not checked. A file that is missing or
// cut short gives an empty vector.
std::vector<float> ReadFloatWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t pos = 12; pos + 8 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + pos + 4, 4);
    if (bytes.compare(pos, 4, "data") == 0 && pos + 8 + size <= bytes.size()) {
      std::vector<float> samples(size / 4);
      std::memcpy(samples.data(), bytes.data() + pos + 8, samples.size() * 4);
      return samples;
    }
    // RIFF chunks are padded to even length: a chunk of 5 bytes takes 8 + 5 + 1 = 14.
    pos += 8 + size + (size & 1);
  }
  return {};
}

using RendererTest = EffectTest;

// Runs ruvo-render on signal with the settings; answers its output.
std::vector<float> Rendered(const std::vector<double>& signal, int rate, const std::string& settings) {
  // Other builds may run this test at the same time: the files are per process.
  const std::string base = ::testing::TempDir() + "/vst3_renderer_" + std::to_string(getpid());
  const std::string in_path = base + "_in.wav";
  const std::string out_path = base + "_out.wav";
  // Removes a leftover output first, so that a renderer which fails cannot have an older file read
  // as its result.
  std::remove(out_path.c_str());
  WriteFloatWav(in_path, std::vector<float>(signal.begin(), signal.end()), rate);
  const std::string command = std::string("'") + RUVO_RENDER_PATH + "' --quiet --block 512" + settings + " '" +
                              in_path + "' '" + out_path + "'";
  // ASSERT cannot be used in a function that returns a value. After a failure the missing file
  // yields an empty vector, and the caller's size check ends the test.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<float> out = ReadFloatWav(out_path);
  std::remove(in_path.c_str());
  std::remove(out_path.c_str());
  return out;
}

TEST_F(RendererTest, ProcessingEqualsTheRendererFromTheFirstBlock) {
  constexpr int kRate = 44100;
  constexpr int kBlock = 512;
  const std::vector<double> signal = Drums(8 * kBlock, kRate);
  // Slope and Color both rebuild the gain table.
  struct Setting {
    // The plug-in addresses a setting by id and normalised value, the renderer by name and plain
    // value.
    ParamID id;
    const char* name;
    double normalized;
  } settings[] = {{6, "Slope", 0.8}, {8, "Color", 0.9}};
  struct Case {
    const char* what;
    int32 setup_mode;
    int32 block_mode;
    bool changes_in_first_block;  // else loaded as state before activation
  } cases[] = {
      {"offline setup", kOffline, kOffline, true},
      {"offline blocks of a real-time setup", kRealtime, kOffline, true},
      {"real time after activation", kRealtime, kRealtime, false},
  };

  std::string args;
  for (const Setting& s : settings) {
    char arg[96];
    // 17 significant digits carry a double through text unchanged, so both sides work from the
    // same number. The leading space separates the argument from what comes before it.
    std::snprintf(arg, sizeof arg, " --set '%s=%.17g'", s.name,
                  effect.controller->normalizedParamToPlain(s.id, s.normalized));
    args += arg;
  }
  const std::vector<float> theirs = Rendered(signal, kRate, args);
  // Also guards the comparison below, which indexes both signals with the same frame number.
  ASSERT_EQ(theirs.size(), signal.size());

  for (const Case& c : cases) {
    Effect fresh = Another();
    ParameterChanges changes;
    for (const Setting& s : settings) {
      if (c.changes_in_first_block) {
        changes.Add(s.id, 0, s.normalized);
      } else {
        fresh.controller->setParamNormalized(s.id, s.normalized);
      }
    }
    if (!c.changes_in_first_block) {
      // The settings go through a save and a load on the same instance. This has to happen before
      // Prepare, because the case checks that activation waits for the rebuild.
      MemoryStream state(SaveState(fresh));
      ASSERT_EQ(fresh.controller->setState(&state), kResultOk) << c.what;  // starts the rebuild
    }
    ASSERT_EQ(Prepare(fresh, kRate, kBlock, kSample64, c.setup_mode), kResultOk) << c.what;
    std::vector<double> ours;
    for (int b = 0; b < 8; ++b) {
      std::vector<double> in(signal.begin() + b * kBlock, signal.begin() + (b + 1) * kBlock), out;
      // Changes go with the first block only. In the state case the list is empty and the settings
      // are already loaded.
      ASSERT_EQ(Process64(fresh, in, out, b == 0 ? &changes : nullptr, c.block_mode), kResultOk) << c.what;
      ours.insert(ours.end(), out.begin(), out.end());
    }
    // The renderer's file holds 32-bit floats, so our doubles are rounded the same way and must
    // then match exactly.
    for (size_t i = 0; i < ours.size(); ++i)
      ASSERT_EQ(theirs[i], static_cast<float>(ours[i])) << c.what << ", frame " << i;
    fresh.component->terminate();
  }
}

}  // namespace
