#pragma once
// A filmstrip knob with its parameter's value as text in a strip below the
// picture; a click in the strip opens the value-entry box.

#include <string>

#include "gui/IControl.h"

class IKnobMultiControlText : public IKnobControl {
 public:
  IKnobMultiControlText(IEditorDelegate* plug, const IRECT& rect, int param_idx, const IBitmap& bitmap,
                        const IText& text, const char* unit);
  ~IKnobMultiControlText() override = default;

  void OnMouseDown(int x, int y, const IMouseMod& mod) override;
  bool Draw(IGraphicsKit* graphics) override;

  const IRECT& TextRect() const { return text_rect; }
  const IRECT& ImageRect() const { return image_rect; }
  const std::string& Unit() const { return unit; }

  static constexpr int kTextHeight = 20;

 private:
  IRECT text_rect;
  IRECT image_rect;
  IBitmap bitmap;
  std::string unit;
};
