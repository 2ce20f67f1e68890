/*
 * Gives an editor view default answers to the host: it counts references, remembers the parent,
 * frame and rectangle it is handed, and declines input, resizing and every platform type. The
 * setters only store, so a derived view that overrides attached, removed or onSize should call the
 * base version too, or parent() and rect() go stale.
 */
#include "platform/vst3/PlugViewBase.h"

namespace vst3 {

tresult PlugViewBase::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (AnswerInterface<IPlugView>(this, iid, obj)) return kResultOk;
  // The base interface gets its own branch, and the count is raised before the pointer is handed
  // out.
  if (UidEquals(iid, FUnknown::iid)) {
    addRef();
    *obj = static_cast<FUnknown*>(this);
    return kResultOk;
  }
  return RefuseInterface(obj);
}

uint32 PlugViewBase::addRef() { return refs_.Add(); }

uint32 PlugViewBase::release() {
  const uint32 left = refs_.Drop();
  // The virtual destructor lets this delete destroy the derived view. The count is returned from a
  // local because members are gone by then.
  if (left == 0) delete this;
  return left;
}

tresult PlugViewBase::isPlatformTypeSupported(FIDString) { return kResultFalse; }

tresult PlugViewBase::attached(void* parent, FIDString) {
  parent_ = parent;
  return kResultOk;
}

tresult PlugViewBase::removed() {
  parent_ = nullptr;
  return kResultOk;
}

tresult PlugViewBase::onWheel(float) { return kResultFalse; }
tresult PlugViewBase::onKeyDown(char16, int16, int16) { return kResultFalse; }
tresult PlugViewBase::onKeyUp(char16, int16, int16) { return kResultFalse; }

tresult PlugViewBase::getSize(ViewRect* size) {
  if (size == nullptr) return kInvalidArgument;
  *size = rect_;
  return kResultTrue;
}

tresult PlugViewBase::onSize(ViewRect* new_size) {
  if (new_size == nullptr) return kInvalidArgument;
  // Accepts the rectangle as given, without checking it or moving a window; getSize then reports
  // it.
  rect_ = *new_size;
  return kResultTrue;
}

tresult PlugViewBase::onFocus(TBool) { return kResultFalse; }

tresult PlugViewBase::setFrame(IPlugFrame* frame) {
  frame_ = frame;
  return kResultTrue;
}

tresult PlugViewBase::canResize() { return kResultFalse; }
tresult PlugViewBase::checkSizeConstraint(ViewRect*) { return kResultFalse; }

}  // namespace vst3
