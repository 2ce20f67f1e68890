#pragma once
// Controls of the editor kit: the base control, knobs and pictures. Every
// control works on its parameter's normalised value in [0, 1].

#include "gui/IBitmap.h"
#include "gui/IGraphicsStructs.h"

class IEditorDelegate;
class IGraphicsKit;

class IControl {
 public:
  // A control with param_idx < 0 belongs to no parameter.
  IControl(IEditorDelegate* plug, const IRECT& rect, int param_idx = -1, IChannelBlend blend = {});
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  virtual ~IControl() = default;
  // The right button asks for the value-entry box.
  virtual void OnMouseDown(int x, int y, const IMouseMod& mod);
  virtual void OnMouseUp(int, int, const IMouseMod&) {}
  // (x, y) in editor pixels; the movement (dX, dY) in device pixels.
  virtual void OnMouseDrag(int, int, int, int, const IMouseMod&) {}
  // Restores the default value once one is known.
  virtual void OnMouseDblClick(int x, int y, const IMouseMod& mod);
  virtual void OnMouseWheel(int, int, const IMouseMod&, int) {}
  virtual bool OnKeyDown(int, int, int) { return false; }
  virtual void OnMouseOver(int, int, const IMouseMod&) {}
  virtual void OnMouseOut() {}
  virtual bool Draw(IGraphicsKit* graphics) = 0;
  // Every redraw tick, before the dirty controls are collected: a control
  // fed from elsewhere than its parameter takes in what arrived.
  virtual void OnRedrawTick() {}
  // From the plug-in: the first value also becomes the default; later ones
  // redraw without being sent back.
  virtual void SetValueFromPlug(double value);
  // From the value-entry box: a different value is taken and sent.
  virtual void SetValueFromUserInput(double value);
  virtual void Hide(bool hide);
  virtual void GrayOut(bool gray);
  virtual bool IsHit(int x, int y) const { return target_rect_.Contains(x, y); }
  // Clamps the value, marks the control for redraw and, with push_to_plug,
  // hands the value to the plug-in.
  virtual void SetDirty(bool push_to_plug = true);
  virtual void SetClean() { dirty_ = false; }
  virtual bool IsDirty() const { return dirty_; }

  int ParamIdx() const { return param_idx_; }
  const IRECT& GetRECT() const { return rect_; }
  const IRECT& GetTargetRECT() const { return target_rect_; }
  double GetValue() const { return value_; }
  double GetDefaultValue() const { return default_value_; }
  const IText& GetText() const { return text_; }
  const IChannelBlend& GetBlend() const { return blend_; }
  bool IsHidden() const { return hidden_; }
  bool IsGrayed() const { return grayed_; }
  bool PromptDisabled() const { return prompt_disabled_; }
  int TextEntryLength() const { return text_entry_length_; }

  // Set by the editor the control is attached to.
  void SetGraphics(IGraphicsKit* graphics) { graphics_ = graphics; }

 protected:
  // Opens the value-entry box over rect when this control may.
  void PromptUserInput(const IRECT& rect);

  IEditorDelegate* plug_;
  IGraphicsKit* graphics_ = nullptr;
  IRECT rect_;
  IRECT target_rect_;
  int param_idx_;
  IText text_;
  IChannelBlend blend_;
  double value_ = 0.0;
  double default_value_ = -1.0;  // until the first value arrives
  bool prompt_disabled_ = true;
  int text_entry_length_ = 7;
  bool hidden_ = false;
  bool grayed_ = false;
  bool dirty_ = true;
};

class IKnobControl : public IControl {
 public:
  enum EDirection { kVertical, kHorizontal };

  IKnobControl(IEditorDelegate* plug, const IRECT& rect, int param_idx, EDirection direction = kVertical,
               double gearing = 4.0);

  // Moving up (or right) raises the value; Shift or Control gear down
  // tenfold. A full sweep is gearing times the knob's size on the screen.
  void OnMouseDrag(int x, int y, int dX, int dY, const IMouseMod& mod) override;
  void OnMouseWheel(int x, int y, const IMouseMod& mod, int d) override;

 protected:
  EDirection direction_;
  double gearing_;
};

// A knob drawn as one frame of a strip.
class IKnobMultiControl : public IKnobControl {
 public:
  // The rectangle is (x, y) plus one frame of the strip.
  IKnobMultiControl(IEditorDelegate* plug, int x, int y, int param_idx, const IBitmap& bitmap,
                    EDirection direction = kVertical, double gearing = 4.0);
  ~IKnobMultiControl() override = default;
  bool Draw(IGraphicsKit* graphics) override;

 protected:
  IBitmap bitmap_;
};

// A picture, one frame chosen by the value (a single frame for most).
class IBitmapControl : public IControl {
 public:
  IBitmapControl(IEditorDelegate* plug, int x, int y, int param_idx, const IBitmap& bitmap, IChannelBlend blend = {});
  bool Draw(IGraphicsKit* graphics) override;

 protected:
  IBitmap bitmap_;
};
