/*
 * Keeps a control's normalised value in step with the mouse, the value-entry box and the plug-in.
 * Handlers change value_ freely, then call SetDirty, which clamps it, requests a redraw and sends
 * it on; later values from the plug-in take the same path with sending off, so they do not echo
 * back.
 */
#include "gui/IControl.h"

#include <cmath>

#include "gui/IEditorDelegate.h"
#include "gui/IGraphicsKit.h"

IControl::IControl(IEditorDelegate* plug, const IRECT& rect, int param_idx, IChannelBlend blend)
    : plug_(plug), rect_(rect), target_rect_(rect), param_idx_(param_idx), blend_(blend) {}

void IControl::OnMouseDown(int, int, const IMouseMod& mod) {
  if (mod.R) PromptUserInput(rect_);
}

void IControl::OnMouseDblClick(int, int, const IMouseMod&) {
  if (default_value_ < 0.0) return;
  value_ = default_value_;
  SetDirty();
}

void IControl::SetValueFromPlug(double value) {
  // NaN must stop here, since the clamp in SetDirty would pass it on.
  if (std::isnan(value)) return;
  if (default_value_ < 0.0) {
    value_ = default_value_ = value;
    return;
  }
  if (value != value_) {
    value_ = value;
    SetDirty(false);
  }
}

void IControl::SetValueFromUserInput(double value) {
  if (std::isnan(value) || value == value_) return;
  value_ = value;
  SetDirty();
}

void IControl::Hide(bool hide) {
  hidden_ = hide;
  dirty_ = true;
}

void IControl::GrayOut(bool gray) {
  grayed_ = gray;
  dirty_ = true;
}

void IControl::SetDirty(bool push_to_plug) {
  value_ = std::clamp(value_, 0.0, 1.0);
  // Comes after the clamp, so what is drawn and what is sent are the same value.
  dirty_ = true;
  if (push_to_plug && plug_ && param_idx_ >= 0) plug_->SetParameterFromEditor(param_idx_, value_);
}

void IControl::PromptUserInput(const IRECT& rect) {
  // prompt_disabled_ starts out true, so the box opens only for a control that has cleared it.
  if (param_idx_ < 0 || prompt_disabled_ || !graphics_) return;
  if (graphics_->PromptUserInput(this, param_idx_, rect)) dirty_ = true;
}

IKnobControl::IKnobControl(IEditorDelegate* plug, const IRECT& rect, int param_idx, EDirection direction,
                           double gearing)
    : IControl(plug, rect, param_idx), direction_(direction), gearing_(gearing) {}

// T - B is negative, as is dY when moving up, so the value rises. A 48-pixel knob with gearing 4,
// dragged up 24 at scale 1, gains 0.5 / 4 = 0.125; at scale 2 that takes 48 device pixels.
void IKnobControl::OnMouseDrag(int, int, int dX, int dY, const IMouseMod& mod) {
  double gearing = gearing_;
  if (mod.S || mod.C) gearing *= 10.0;
  const double scale = graphics_ ? graphics_->Scale() : 1.0;
  if (direction_ == kVertical)
    value_ += static_cast<double>(dY) / (static_cast<double>(rect_.T - rect_.B) * scale) / gearing;
  else
    value_ += static_cast<double>(dX) / (static_cast<double>(rect_.R - rect_.L) * scale) / gearing;
  SetDirty();
}

void IKnobControl::OnMouseWheel(int, int, const IMouseMod& mod, int d) {
  value_ += (mod.S || mod.C ? 0.001 : 0.01) * d;
  SetDirty();
}

namespace {
// Takes the bitmap as an argument because the base class needs the rectangle before bitmap_ is
// constructed.
IRECT FrameRect(int x, int y, const IBitmap& bitmap) {
  return IRECT(x, y, x + bitmap.FrameWidth(), y + bitmap.FrameHeight());
}
}  // namespace

IKnobMultiControl::IKnobMultiControl(IEditorDelegate* plug, int x, int y, int param_idx, const IBitmap& bitmap,
                                     EDirection direction, double gearing)
    : IKnobControl(plug, FrameRect(x, y, bitmap), param_idx, direction, gearing), bitmap_(bitmap) {}

// With 11 frames, a value of 0.5 picks frame 6.
bool IKnobMultiControl::Draw(IGraphicsKit* graphics) {
  return graphics->DrawBitmap(bitmap_, rect_, FrameForValue(value_, bitmap_.N), blend_);
}

IBitmapControl::IBitmapControl(IEditorDelegate* plug, int x, int y, int param_idx, const IBitmap& bitmap,
                               IChannelBlend blend)
    : IControl(plug, FrameRect(x, y, bitmap), param_idx, blend), bitmap_(bitmap) {}

bool IBitmapControl::Draw(IGraphicsKit* graphics) {
  return graphics->DrawBitmap(bitmap_, rect_, FrameForValue(value_, bitmap_.N), blend_);
}
