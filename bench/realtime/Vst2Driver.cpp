// The VST2 module through its effect record, with a host callback that
// answers as a realtime host.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "bench/realtime/Driver.h"
#include "tests/vst2/VstTestHost.h"
#include "tests/vst3/TestHost.h"

namespace realtime {
namespace {

using namespace vst2;

// The process level is the same fixed answer whichever thread asks, so the module also sees a
// realtime context during GUI calls. Every opcode not listed gets 0.
intptr_t RealtimeHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterGetCurrentProcessLevel:
      return kVstProcessLevelRealtime;
    default:
      return 0;
  }
}

class Vst2Driver : public Driver {
 public:
  // Throws when the module or its instance can't be had, in which case the destructor below never
  // runs. Rate and block size are sent before effMainsChanged switches processing on, the order
  // VST2 expects.
  explicit Vst2Driver(const std::string& path) : module_(path) {
    if (!module_.Loaded() || !module_.EntryPoint()) throw std::runtime_error(path + ": " + module_.Error());
    effect_ = module_.EntryPoint()(&RealtimeHost);
    if (!effect_) throw std::runtime_error(path + ": no instance");
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    Dispatch(effSetBlockSize, 0, kFrames);
    Dispatch(effMainsChanged, 0, 1);
    // 750 blocks of 64 frames are 48000 frames, one second at kRate. Process relies on the same
    // 750 to stay inside input_.
    const std::vector<double> drums = testhost::Drums(kFrames * 750, kRate);
    input_.assign(drums.begin(), drums.end());
    output_.resize(kFrames);
  }
  // Processing is switched off before effClose, which ends the instance. module_ is still loaded
  // here because members are destroyed after this body.
  ~Vst2Driver() override {
    Dispatch(effMainsChanged, 0, 0);
    Dispatch(effClose);
  }

  void Process(int block, int change) override {
    // VST2 has no event queue for parameters, so the change is a plain call just ahead of the
    // block. Change 5 sets parameter 7 (5 % 4 = 1) to 5/28, about 0.18.
    if (change >= 0) effect_->setParameter(effect_, kCurveParameters[change % 4], static_cast<float>(Position(change)));
    float* ins[] = {input_.data() + static_cast<size_t>(block % 750) * kFrames};
    float* outs[] = {output_.data()};
    effect_->processReplacing(effect_, ins, outs, kFrames);
  }

  void OpenEditor(unsigned long parent) override {
    Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent)));
  }
  void Tick() override { Dispatch(effEditIdle); }
  void CloseEditor() override { Dispatch(effEditClose); }

  // Eight kinds of call take turns, and step / 8 counts the rounds. Step 8 therefore moves on to
  // parameter 7, where step 0 set parameter 6.
  void Busy(int step) override {
    char text[256];
    switch (step % 8) {
      case 0:
        effect_->setParameter(effect_, kCurveParameters[(step / 8) % 4], static_cast<float>(Position(step)));
        break;
      case 1:
        effect_->setParameter(effect_, 5, static_cast<float>(Position(step)));
        break;
      case 2:
        for (int i = 0; i < kParameterCount; ++i) Dispatch(effGetParamDisplay, i, 0, text);
        Dispatch(effGetProgramName, 0, 0, text);
        break;
      case 3:
        ChunkRoundTrip(1);
        break;
      case 4:
        Dispatch(effSetProgram, 0, (step / 8) % 2);
        // Alternates between programs 0 and 1: step 4 selects 0, step 12 selects 1.
        break;
      case 5:
        ChunkRoundTrip(0);
        break;
      case 6:
        for (int i = 0; i < kParameterCount; ++i) effect_->getParameter(effect_, i);
        break;
      case 7:
        Tick();
        break;
    }
  }

 private:
  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  }
  // Saves the program (1) or the bank (0) and loads it back.
  void ChunkRoundTrip(int32_t program) {
    void* data = nullptr;
    const intptr_t size = Dispatch(effGetChunk, program, 0, &data);
    if (size <= 0 || !data) return;
    // The chunk memory belongs to the effect, so it is copied and effSetChunk reads from a buffer
    // of the driver's own.
    chunk_.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    Dispatch(effSetChunk, program, size, chunk_.data());
  }

  vst2test::LoadedModule module_;
  AEffect* effect_ = nullptr;
  std::vector<float> input_, output_;
  std::vector<uint8_t> chunk_;
};

}  // namespace

std::unique_ptr<Driver> MakeVst2Driver(const std::string& module_path) {
  return std::make_unique<Vst2Driver>(module_path);
}

}  // namespace realtime
