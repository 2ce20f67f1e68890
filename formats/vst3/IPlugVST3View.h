#pragma once
// The editor view a VST3 host embeds. It holds a counted reference to its
// plug-in and sits in the plug-in's view list while it lives.

#include "platform/vst3/PlugViewBase.h"

class IPlugVST3;

class IPlugVST3View : public vst3::PlugViewBase {
 public:
  explicit IPlugVST3View(IPlugVST3* plug);

  // Also the content-scale interface.
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;

  // Only the Linux embedding type, and only when the plug-in has an editor.
  vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
  vst3::tresult attached(void* parent, vst3::FIDString type) override;
  vst3::tresult removed() override;
  vst3::tresult getSize(vst3::ViewRect* size) override;
  vst3::tresult onSize(vst3::ViewRect* new_size) override;

  // Asks the host's frame for a new size; the answer arrives in onSize.
  void RequestResize(int width, int height);

 private:
  // The host's screen scale: the editor redraws at it and asks the frame
  // for its new size.
  class ContentScale : public vst3::IPlugViewContentScaleSupport {
   public:
    explicit ContentScale(IPlugVST3View* view) : view_(view) {}
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override { return view_->queryInterface(iid, obj); }
    vst3::uint32 addRef() override { return view_->addRef(); }
    vst3::uint32 release() override { return view_->release(); }
    vst3::tresult setContentScaleFactor(ScaleFactor factor) override;

   private:
    IPlugVST3View* view_;
  };
  // The editor's input and redraw tick in the host's run loop; their counts
  // are the view's.
  class EventHandler : public vst3::linux_ui::IEventHandler {
   public:
    explicit EventHandler(IPlugVST3View* view) : view_(view) {}
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 addRef() override { return view_->addRef(); }
    vst3::uint32 release() override { return view_->release(); }
    void onFDIsSet(vst3::linux_ui::FileDescriptor fd) override;

   private:
    IPlugVST3View* view_;
  };
  class TimerHandler : public vst3::linux_ui::ITimerHandler {
   public:
    explicit TimerHandler(IPlugVST3View* view) : view_(view) {}
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 addRef() override { return view_->addRef(); }
    vst3::uint32 release() override { return view_->release(); }
    void onTimer() override;

   private:
    IPlugVST3View* view_;
  };

  ~IPlugVST3View() override;
  // Registers the editor's connection and timer with the frame's run loop.
  void JoinRunLoop();
  void LeaveRunLoop();

  // After the editor's size may have changed: an open window that now
  // differs from what the host was told asks for a resize.
  void EditorSizeChanged();

  IPlugVST3* plug_;
  ContentScale content_scale_{this};
  EventHandler event_handler_{this};
  TimerHandler timer_handler_{this};
  vst3::linux_ui::IRunLoop* run_loop_ = nullptr;  // counted while held
  bool handler_registered_ = false;
  bool timer_registered_ = false;
  bool waiting_for_size_ = false;
  bool window_open_ = false;
  // The size getSize last answered.
  int told_width_ = 0;
  int told_height_ = 0;
};
