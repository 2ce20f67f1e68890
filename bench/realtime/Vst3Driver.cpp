// The VST3 module through its binary interface, with the editor tests'
// host frame and Linux run loop for the editor.

#include <stdexcept>
#include <vector>

#include "bench/realtime/Driver.h"
#include "tests/editor/Vst3ViewHost.h"
#include "tests/vst3/TestHost.h"

namespace realtime {
namespace {

using namespace vst3;

// Parameter ids of the host's list; the preset parameter is 'prst'.
constexpr ParamID kPresetId = 0x70727374;
constexpr ParamID kThresholdId = 5;

// Accepts each edit and restart request without acting on it, so edits reported by the controller
// are not passed on to the processor from here.
class Handler : public testhost::HostObject<IComponentHandler> {
 public:
  tresult beginEdit(ParamID) override { return kResultOk; }
  tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
  tresult endEdit(ParamID) override { return kResultOk; }
  tresult restartComponent(int32) override { return kResultOk; }
};

class Vst3Driver : public Driver {
 public:
  // Throws if the module fails to load or yields no processor. The handler is in place before
  // processing is prepared, and the setup asks for 32-bit realtime processing to match the
  // Process32 calls.
  explicit Vst3Driver(const std::string& path) : module_(path) {
    if (!module_.error().empty()) throw std::runtime_error(path + ": " + module_.error());
    effect_ = testhost::CreateEffect(module_, &host_);
    if (!effect_.processor) throw std::runtime_error(path + ": no instance");
    effect_.controller->setComponentHandler(&handler_);
    testhost::Prepare(effect_, kRate, kFrames, kSample32, kRealtime);
    const std::vector<double> drums = testhost::Drums(kFrames * 750, kRate);
    input_.assign(drums.begin(), drums.end());
    block_.resize(kFrames);
    output_.resize(kFrames);
  }
  // The handler is withdrawn because handler_ is declared after effect_ and so is destroyed first;
  // the controller would otherwise be left with a dangling pointer.
  ~Vst3Driver() override {
    effect_.component->setActive(0);
    effect_.controller->setComponentHandler(nullptr);
    effect_.component->terminate();
  }

  void Process(int block, int change) override {
    const size_t start = static_cast<size_t>(block % 750) * kFrames;
    // Process32 takes whole vectors, so the current 64 frames are copied out of the one-second
    // loop. Block 751 reads from frame 64 again.
    std::copy(input_.begin() + static_cast<long>(start), input_.begin() + static_cast<long>(start + kFrames),
              block_.begin());
    // change_ is handed over with every block, so it is emptied first; otherwise a block with
    // change -1 would carry the previous change again.
    change_.Clear();
    if (change >= 0) change_.Set(static_cast<ParamID>(kCurveParameters[change % 4]), Position(change));
    testhost::Process32(effect_, block_, output_, &change_, kRealtime);
  }

  void OpenEditor(unsigned long parent) override {
    // The caller owns the returned view until CloseEditor releases it. The frame is set before
    // attaching because on Linux the view gets the host's run loop through it.
    view_ = effect_.controller->createView("editor");
    if (!view_) throw std::runtime_error("VST3: no editor");
    view_->setFrame(&frame_);
    view_->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID);
  }
  void Tick() override { frame_.Pump(); }
  // Needs a view from a successful OpenEditor. The view is detached from its window before it
  // loses its frame, and the last step gives up the reference taken at creation.
  void CloseEditor() override {
    view_->removed();
    view_->setFrame(nullptr);
    view_->release();
    view_ = nullptr;
  }

  // Parameter calls here go to the controller and leave change_ alone, since the audio thread
  // fills and reads that in Process.
  void Busy(int step) override {
    IEditController& controller = *effect_.controller.get();
    switch (step % 8) {
      case 0:
        controller.setParamNormalized(kCurveParameters[(step / 8) % 4], Position(step));
        break;
      case 1:
        controller.setParamNormalized(kThresholdId, Position(step));
        break;
      case 2:
        for (ParamID id = 0; id < kParameterCount; ++id) {
          String128 text{};
          controller.getParamStringByValue(id, Position(step + static_cast<int>(id)), text);
        }
        break;
      // Rewind puts the stream back at its start, because writing the state leaves the position at
      // the end.
      case 3: {
        testhost::MemoryStream state;
        effect_.component->getState(&state);
        state.Rewind();
        effect_.component->setState(&state);
        break;
      }
      // Here the component's state goes to the controller, as a host does after loading a project,
      // so that both halves show the same values.
      case 4: {
        testhost::MemoryStream state;
        effect_.component->getState(&state);
        state.Rewind();
        controller.setState(&state);
        break;
      }
      case 5:
        controller.setParamNormalized(kPresetId, (step / 8) % 2);
        break;
      case 6:
        for (ParamID id = 0; id < kParameterCount; ++id) controller.getParamNormalized(id);
        break;
      case 7:
        Tick();
        break;
    }
  }

 private:
  // Members are destroyed in reverse order, so the effect is released before the host object it
  // was created with and before the module holding its code.
  testhost::Module module_;
  testhost::HostApplication host_;
  testhost::Effect effect_;
  Handler handler_;
  editortest::RunLoopFrame frame_;
  IPlugView* view_ = nullptr;
  testhost::OneChange change_;
  std::vector<float> input_, block_, output_;
};

}  // namespace

std::unique_ptr<Driver> MakeVst3Driver(const std::string& module_path) {
  return std::make_unique<Vst3Driver>(module_path);
}

}  // namespace realtime
