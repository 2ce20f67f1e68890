/*
 * Draws one filmstrip frame with the parameter's text beneath it, and sends a press to the
 * value-entry box or to the drag handling, depending on which part it hits.
 */
#include "effect/IKnobMultiControlText.h"

#include "gui/IEditorDelegate.h"
#include "gui/IGraphicsKit.h"

// The picture is one frame high, bitmap.H / bitmap.N, while the text strip is measured up from the
// bottom of rect: a rect from 40 to 139 puts the text at 119 to 139.
IKnobMultiControlText::IKnobMultiControlText(IEditorDelegate* plug, const IRECT& rect, int param_idx,
                                             const IBitmap& bitmap, const IText& text, const char* unit)
    : IKnobControl(plug, rect, param_idx, kVertical, 4.0),
      text_rect(rect.L, rect.B - kTextHeight, rect.R, rect.B),
      image_rect(rect.L, rect.T, rect.L + bitmap.W, rect.T + bitmap.H / bitmap.N),
      bitmap(bitmap),
      unit(unit ? unit : "") {
  text_ = text;
  prompt_disabled_ = false;
}

void IKnobMultiControlText::OnMouseDown(int x, int y, const IMouseMod& mod) {
  if (text_rect.Contains(x, y)) {
    PromptUserInput(text_rect);
    return;
  }
  // Passes the unchanged value on, as a drag that has not moved yet.
  OnMouseDrag(x, y, 0, 0, mod);
}

bool IKnobMultiControlText::Draw(IGraphicsKit* graphics) {
  const bool drawn = graphics->DrawBitmap(bitmap, image_rect, FrameForValue(value_, bitmap.N), blend_);
  std::string shown;
  if (!plug_ || !plug_->EditorDisplayText(param_idx_, &shown)) return drawn;
  // An empty text counts as drawn, whatever the bitmap call returned.
  if (shown.empty()) return true;
  if (!unit.empty()) shown += " " + unit;
  return graphics->DrawIText(text_, shown.c_str(), text_rect);
}
