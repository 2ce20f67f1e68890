#pragma once
// The editor view a VST3 host embeds. It holds a counted reference to its
// plug-in and sits in the plug-in's view list while it lives.

#include "platform/vst3/PlugViewBase.h"

class IPlugVST3;

class IPlugVST3View : public vst3::PlugViewBase {
 public:
  explicit IPlugVST3View(IPlugVST3* plug);

  // Only the Linux embedding type, and only when the plug-in has an editor.
  vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
  vst3::tresult attached(void* parent, vst3::FIDString type) override;
  vst3::tresult removed() override;
  vst3::tresult getSize(vst3::ViewRect* size) override;
  vst3::tresult onSize(vst3::ViewRect* new_size) override;

  // Asks the host's frame for a new size; the answer arrives in onSize.
  void RequestResize(int width, int height);

 private:
  ~IPlugVST3View() override;

  IPlugVST3* plug_;
  bool waiting_for_size_ = false;
  bool window_open_ = false;
};
