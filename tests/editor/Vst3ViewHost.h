#pragma once
// The host side of a VST3 editor on Linux: a frame with the host's run loop
// behind it, which the test pumps as a host's loop would, and the effect
// with its view on that frame.

#include <string>
#include <vector>

#include "platform/vst3/View.h"
#include "tests/vst3/TestHost.h"

namespace editortest {

using namespace vst3;

// A host object with two interfaces, on the test's stack: its count is only
// recorded.
template <class A, class B>
class TwoInterfaces : public A, public B {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (UidEquals(iid, A::iid) || UidEquals(iid, FUnknown::iid)) {
      *obj = static_cast<A*>(this);
    } else if (UidEquals(iid, B::iid)) {
      *obj = static_cast<B*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    ++refs;
    return kResultOk;
  }
  uint32 addRef() override { return ++refs; }
  uint32 release() override { return --refs; }
  uint32 refs = 1;
};

// The host's frame with the Linux run loop behind it. Handlers are held
// counted while registered, as a host holds them.
class RunLoopFrame : public TwoInterfaces<IPlugFrame, linux_ui::IRunLoop> {
 public:
  // Recorded, and answered as a host does: with onSize at the new size.
  tresult resizeView(IPlugView* view, ViewRect* size) override {
    if (!view || !size) return kInvalidArgument;
    resizes.push_back(*size);
    view->onSize(size);
    return kResultOk;
  }

  tresult registerEventHandler(linux_ui::IEventHandler* h, linux_ui::FileDescriptor f) override {
    fd = f;
    return Hold(h, &handler);
  }
  tresult unregisterEventHandler(linux_ui::IEventHandler* h) override { return Drop(h, &handler); }
  tresult registerTimer(linux_ui::ITimerHandler* t, linux_ui::TimerInterval ms) override {
    interval = ms;
    return Hold(t, &timer);
  }
  tresult unregisterTimer(linux_ui::ITimerHandler* t) override { return Drop(t, &timer); }

  // What the host's loop does when the connection has input and the timer
  // is due.
  void Pump() {
    if (handler) handler->onFDIsSet(fd);
    if (timer) timer->onTimer();
  }

  template <class H>
  tresult Hold(H* h, H** slot) {
    if (!h || *slot) return kInvalidArgument;
    h->addRef();
    *slot = h;
    return kResultOk;
  }
  template <class H>
  tresult Drop(H* h, H** slot) {
    if (!h || h != *slot) return kInvalidArgument;
    *slot = nullptr;
    ++unregistered;
    h->release();
    return kResultOk;
  }

  std::vector<ViewRect> resizes;
  linux_ui::IEventHandler* handler = nullptr;
  linux_ui::ITimerHandler* timer = nullptr;
  int fd = -1;
  uint64 interval = 0;
  int unregistered = 0;
};

// One effect of the built module with its editor view on a run-loop frame,
// for a fixture to mix in.
class Vst3ViewHost {
 protected:
  // Creates the effect (with handler, when given) and its view on the frame;
  // answers what failed, "" when nothing did.
  std::string OpenView(IComponentHandler* handler) {
    if (!module.error().empty()) return module.error();
    effect = testhost::CreateEffect(module, &host);
    if (!effect.controller) return "no controller";
    if (handler && effect.controller->setComponentHandler(handler) != kResultTrue) return "handler refused";
    view = effect.controller->createView("editor");
    if (!view) return "no view";
    return view->setFrame(&frame) == kResultTrue ? "" : "frame refused";
  }
  void CloseView() {
    if (view) {
      view->setFrame(nullptr);
      view->release();
      view = nullptr;
    }
    if (effect.controller) effect.controller->setComponentHandler(nullptr);
    if (effect.component) {
      effect.component->setActive(0);
      effect.component->terminate();
    }
    effect = testhost::Effect();
  }

  testhost::Module module;
  testhost::HostApplication host;
  testhost::Effect effect;
  RunLoopFrame frame;
  IPlugView* view = nullptr;
};

}  // namespace editortest
