// The module in an offline host sounds exactly like our own renderer with
// the same settings, from the very first block: offline blocks wait for the
// gain table instead of using the curve evaluated while it is rebuilt.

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

void WriteFloatWav(const std::string& path, const std::vector<float>& samples, int rate) {
  const uint32_t data_size = static_cast<uint32_t>(samples.size() * 4);
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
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
    pos += 8 + size + (size & 1);
  }
  return {};
}

using RendererTest = EffectTest;

TEST_F(RendererTest, OfflineProcessingEqualsTheRendererFromTheFirstBlock) {
  constexpr int kRate = 44100;
  constexpr int kBlock = 512;
  const std::vector<double> signal = Drums(8 * kBlock, kRate);
  // Slope and Color both rebuild the gain table.
  struct Setting {
    ParamID id;
    const char* name;
    double normalized;
  } settings[] = {{6, "Slope", 0.8}, {8, "Color", 0.9}};

  ASSERT_EQ(Prepare(effect, kRate, kBlock), kResultOk);
  ParameterChanges changes;
  std::string args;
  for (const Setting& s : settings) {
    changes.Add(s.id, 0, s.normalized);
    char arg[96];
    std::snprintf(arg, sizeof arg, " --set '%s=%.17g'", s.name,
                  effect.controller->normalizedParamToPlain(s.id, s.normalized));
    args += arg;
  }
  std::vector<double> ours;
  for (int b = 0; b < 8; ++b) {
    std::vector<double> in(signal.begin() + b * kBlock, signal.begin() + (b + 1) * kBlock), out;
    ASSERT_EQ(Process64(effect, in, out, b == 0 ? &changes : nullptr), kResultOk);
    ours.insert(ours.end(), out.begin(), out.end());
  }

  // Other builds may run this test at the same time: the files are per process.
  const std::string dir = ::testing::TempDir() + "/vst3_renderer_" + std::to_string(getpid());
  const std::string in_path = dir + "_in.wav";
  const std::string out_path = dir + "_out.wav";
  std::remove(out_path.c_str());
  WriteFloatWav(in_path, std::vector<float>(signal.begin(), signal.end()), kRate);
  const std::string command = std::string("'") + RUVO_RENDER_PATH + "' --quiet --block 512" + args + " '" +
                              in_path + "' '" + out_path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<float> theirs = ReadFloatWav(out_path);
  std::remove(in_path.c_str());
  std::remove(out_path.c_str());
  ASSERT_EQ(theirs.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(theirs[i], static_cast<float>(ours[i])) << "frame " << i;
}

}  // namespace
