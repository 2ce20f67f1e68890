#pragma once
// An editor view's shared part: reference count, the host's frame, the
// parent window and the size rectangle. Derived views answer the platform
// types they support and open their windows.

#include "platform/vst3/RefCount.h"
#include "platform/vst3/View.h"

namespace vst3 {

class PlugViewBase : public IPlugView {
 public:
  PlugViewBase(const PlugViewBase&) = delete;
  PlugViewBase& operator=(const PlugViewBase&) = delete;

  tresult queryInterface(const TUID iid, void** obj) override;
  uint32 addRef() override;
  uint32 release() override;

  tresult isPlatformTypeSupported(FIDString type) override;
  tresult attached(void* parent, FIDString type) override;
  tresult removed() override;
  tresult onWheel(float distance) override;
  tresult onKeyDown(char16 key, int16 key_code, int16 modifiers) override;
  tresult onKeyUp(char16 key, int16 key_code, int16 modifiers) override;
  tresult getSize(ViewRect* size) override;
  tresult onSize(ViewRect* new_size) override;
  tresult onFocus(TBool state) override;
  tresult setFrame(IPlugFrame* frame) override;
  tresult canResize() override;
  tresult checkSizeConstraint(ViewRect* rect) override;

 protected:
  PlugViewBase() = default;
  virtual ~PlugViewBase() = default;

  // The frame is not counted: the host keeps it alive until it clears it.
  IPlugFrame* frame() const { return frame_; }
  void* parent() const { return parent_; }
  const ViewRect& rect() const { return rect_; }

 private:
  RefCount refs_;
  IPlugFrame* frame_ = nullptr;
  void* parent_ = nullptr;
  ViewRect rect_{0, 0, 0, 0};
};

}  // namespace vst3
