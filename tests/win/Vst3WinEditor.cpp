// The VST3 module's editor under the Windows host: in a window of the
// host's own, driven by synthetic input, after the demo's drums and at the
// host's content scale.

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "tests/win/Vst3WinModule.h"
#include "tests/win/WinEditor.h"
#include "tools/ruvo-render/DemoSignal.h"

namespace vst3win {

// The view in a window of our own, driven by synthetic input; the host
// sees the parameters through the controller.
int Editor(const std::string& path, const std::string& out_dir) {
  Fixture f(path);
  if (!CHECK(Complete(f.effect))) return wineditor::Verdict();
  RecordingHandler handler;
  CHECK_EQ(f.effect.controller->setComponentHandler(&handler), kResultTrue);
  CHECK(f.effect.controller->createView("other") == nullptr);
  IPlugView* view = f.effect.controller->createView("editor");
  if (!CHECK(view != nullptr)) return wineditor::Verdict();
  CHECK_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
  CHECK_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultFalse);
  ViewRect size{-1, -1, -1, -1};
  CHECK_EQ(view->getSize(&size), kResultTrue);
  CHECK(size.left == 0 && size.top == 0 && size.right == wineditor::kWidth && size.bottom == wineditor::kHeight);
  view->release();

  // A host makes a view each time it shows the editor.
  struct Session {
    IEditController* controller;
    IPlugView* view;
  } session{f.effect.controller.get(), nullptr};
  const wineditor::EditorHost host{
      [](void* c, HWND parent) {
        auto* s = static_cast<Session*>(c);
        s->view = s->controller->createView("editor");
        if (s->view != nullptr && s->view->attached(parent, kPlatformTypeHWND) == kResultTrue) return true;
        if (s->view != nullptr) s->view->release();
        s->view = nullptr;
        return false;
      },
      [](void* c) {
        auto* s = static_cast<Session*>(c);
        if (s->view == nullptr) return;
        CHECK_EQ(s->view->removed(), kResultOk);
        s->view->release();
        s->view = nullptr;
      },
      [](void* c, int param) {
        return static_cast<Session*>(c)->controller->getParamNormalized(static_cast<ParamID>(param));
      },
      &session};
  wineditor::RunEditorSession(host, out_dir);
  // Every press on a knob was one gesture: begun, edited, ended.
  int begun = 0, ended = 0;
  for (const HandlerCall& call : handler.calls) {
    begun += call.kind == 'b';
    ended += call.kind == 'e';
    if (call.kind == 'p') CHECK(call.value >= 0.0 && call.value <= 1.0);
  }
  CHECK(begun > 0);
  CHECK_EQ(begun, ended);
  if (CHECK(!handler.calls.empty())) {
    CHECK_EQ(handler.calls.front().kind, 'b');
    CHECK_EQ(handler.calls.front().id, static_cast<ParamID>(wineditor::kAttack));
  }
  f.effect.controller->setComponentHandler(nullptr);
  return wineditor::Verdict();
}

// The editor open while the demo's drum hits are processed in real-time
// mode: the setting arrives with a block of silence marked offline, which
// waits for the gain table (a sleep would depend on the machine's load),
// then 4 s of drums run in blocks of 512; the editor's own timer draws the
// trace before it is captured.
int Trace(const std::string& path, const std::string& out, double slope, double threshold) {
  wincheck::Counts().current_case = "trace";
  Fixture f(path);
  if (!CHECK(Complete(f.effect))) return wineditor::Verdict();
  CHECK_EQ(Prepare(f.effect, 44100.0, 512, kSample64, kRealtime), kResultOk);
  wineditor::HostWindow window;
  IPlugView* view = f.effect.controller->createView("editor");
  if (!CHECK(view != nullptr)) return wineditor::Verdict();
  if (CHECK(view->attached(window.hwnd(), kPlatformTypeHWND) == kResultTrue)) {
    HWND editor = window.Editor();
    wineditor::Pump(editor, 2);
    ParameterChanges changes;
    changes.Add(6, 0, slope);      // Slope
    changes.Add(5, 0, threshold);  // Threshold
    std::vector<double> in(512, 0.0), processed(512);
    CHECK_EQ(Process64(f.effect, in, processed, &changes, kOffline), kResultOk);
    const std::vector<double> drums = synthesize_drum_demo(44100, 4.0);
    for (size_t done = 0; done < drums.size(); done += 512) {
      const size_t n = std::min<size_t>(512, drums.size() - done);
      in.assign(drums.begin() + done, drums.begin() + done + n);
      processed.resize(n);
      CHECK_EQ(Process64(f.effect, in, processed, nullptr, kRealtime), kResultOk);
    }
    wineditor::Pump(editor, 10);
    CHECK(wineditor::WritePpm(out, wineditor::Capture(editor, wineditor::kWidth, wineditor::kHeight), wineditor::kWidth,
                              wineditor::kHeight));
    CHECK_EQ(view->removed(), kResultOk);
  }
  view->release();
  return wineditor::Verdict();
}

namespace {

// A frame that records what the view asks for and answers as a host does.
class ResizingFrame : public HostObject<IPlugFrame> {
 public:
  tresult resizeView(IPlugView* view, ViewRect* size) override {
    if (view == nullptr || size == nullptr) return kInvalidArgument;
    sizes.push_back(*size);
    view->onSize(size);
    return kResultOk;
  }
  std::vector<ViewRect> sizes;
};

// The editor's client area, as the system has it.
std::pair<int, int> ClientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

// The view at the content scale the host sets: sized and drawn at 2
// (scaled-200.ppm), then at 1.5 after the host moved it (scaled-150.ppm),
// the frame asked for the new size.
int Scaled(const std::string& path, const std::string& out_dir) {
  wincheck::Counts().current_case = "scaled";
  Fixture f(path);
  if (!CHECK(Complete(f.effect))) return wineditor::Verdict();
  IPlugView* view = f.effect.controller->createView("editor");
  if (!CHECK(view != nullptr)) return wineditor::Verdict();
  ResizingFrame frame;
  CHECK_EQ(view->setFrame(&frame), kResultTrue);
  void* obj = nullptr;
  if (!CHECK(view->queryInterface(IPlugViewContentScaleSupport::iid.data, &obj) == kResultOk)) {
    view->release();
    return wineditor::Verdict();
  }
  auto* scaler = static_cast<IPlugViewContentScaleSupport*>(obj);
  CHECK_EQ(scaler->setContentScaleFactor(2.0f), kResultOk);
  ViewRect size{};
  CHECK_EQ(view->getSize(&size), kResultTrue);
  CHECK(size.right == 2522 && size.bottom == 310);
  wineditor::HostWindow window(2522, 310);
  if (CHECK(view->attached(window.hwnd(), kPlatformTypeHWND) == kResultTrue)) {
    HWND editor = window.Editor();
    wineditor::Pump(editor, 3);
    CHECK(ClientSize(editor) == std::make_pair(2522, 310));
    CHECK(frame.sizes.empty());
    CHECK(wineditor::WritePpm(out_dir + "/scaled-200.ppm", wineditor::Capture(editor, 2522, 310), 2522, 310));
    CHECK_EQ(scaler->setContentScaleFactor(1.5f), kResultOk);
    wineditor::Pump(editor, 3);
    CHECK(frame.sizes.size() == 1 && frame.sizes[0].right == 1892 && frame.sizes[0].bottom == 233);
    CHECK(ClientSize(editor) == std::make_pair(1892, 233));
    CHECK(wineditor::WritePpm(out_dir + "/scaled-150.ppm", wineditor::Capture(editor, 1892, 233), 1892, 233));
    CHECK_EQ(view->removed(), kResultOk);
  }
  scaler->release();
  view->setFrame(nullptr);
  view->release();
  return wineditor::Verdict();
}

}  // namespace vst3win
