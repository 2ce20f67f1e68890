// Instances destroyed while their gain-table worker rebuilds, through both
// modules' binary interfaces: an audio thread delivers curve changes, and
// the instance goes right after it (the worker has only just started a
// 262144-entry rebuild). Run under ThreadSanitizer and AddressSanitizer,
// which report a worker that touches its destroyed instance or is never
// joined; the counted version is in AudioThreadTest.cpp.

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vst2/VstTestHost.h"
#include "tests/vst3/TestHost.h"

namespace {

constexpr int kFrames = 64;
// Slope, Softness, Color and Quality: each change rebuilds the gain table.
constexpr int kCurveParameters[] = {6, 7, 8, 9};
constexpr int kRounds = 20;

// One instance of either module, driven the same way.
class Instance {
 public:
  virtual ~Instance() = default;
  // One block carrying a change of a curve parameter, as the audio thread
  // delivers it.
  virtual void ProcessWithChange(int parameter, double normalized) = 0;
};

class Vst3Instance : public Instance {
 public:
  explicit Vst3Instance(const testhost::Module& module) : effect_(testhost::CreateEffect(module, &host_)) {
    testhost::Prepare(effect_, 48000.0, kFrames, vst3::kSample64, vst3::kRealtime);
  }
  ~Vst3Instance() override {
    effect_.component->setActive(0);
    effect_.component->terminate();
  }
  void ProcessWithChange(int parameter, double normalized) override {
    change_.Set(static_cast<vst3::ParamID>(parameter), normalized);
    testhost::Process64(effect_, input_, output_, &change_, vst3::kRealtime);
  }

 private:
  testhost::HostApplication host_;
  testhost::Effect effect_;
  testhost::OneChange change_;
  std::vector<double> input_ = testhost::Drums(kFrames);
  std::vector<double> output_;
};

class Vst2Instance : public Instance {
 public:
  Vst2Instance(vst2test::TestHost& host, const vst2test::LoadedModule& module) : effect_(host, module.EntryPoint()) {
    effect_.Start(48000.0f, kFrames);
  }
  void ProcessWithChange(int parameter, double normalized) override {
    effect_.Set(parameter, static_cast<float>(normalized));
    effect_.ProcessReplacing(input_);
  }

 private:
  vst2test::Effect effect_;
  std::vector<float> input_ = std::vector<float>(kFrames, 0.25f);
};

class GainTableWorker : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Offline blocks would wait for every rebuild.
    vst2_host.answers.process_level = vst2::kVstProcessLevelRealtime;
    ASSERT_EQ(vst3_module.error(), "");
    ASSERT_TRUE(vst2_module.Loaded()) << vst2_module.Error();
  }
  Instance* Create() {
    if (std::string(GetParam()) == "vst3") return new Vst3Instance(vst3_module);
    return new Vst2Instance(vst2_host, vst2_module);
  }

  testhost::Module vst3_module;
  vst2test::LoadedModule vst2_module{vst2test::ModulePath()};
  vst2test::TestHost vst2_host;
};

TEST_P(GainTableWorker, DestroyingAnInstanceDuringARebuildJoinsItsWorker) {
  for (int round = 0; round < kRounds; ++round) {
    Instance* instance = Create();
    std::thread audio([&] {
      for (int block = 0; block < 50; ++block)
        instance->ProcessWithChange(kCurveParameters[block % 4], ((round + block) % 7) / 6.0);
    });
    audio.join();
    delete instance;
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, GainTableWorker, testing::Values("vst3", "vst2"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
