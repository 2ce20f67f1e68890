#pragma once
// The value-entry box's text: pre-filled, all selected, a limited length and,
// for numbers, a limited set of characters. Turning the text into a value is
// the editor's part.

#include <string>

#include "gui/IGraphicsStructs.h"

class IControl;
struct ParamEntryFormat;

class IValueEntry {
 public:
  enum Key { kKeyBackspace = 8, kKeyReturn = 13, kKeyEscape = 27 };
  enum Outcome { kKeep, kApply, kCancel };

  // Shows the parameter's current value with its display precision (negated
  // when the parameter shows it negated), all of it selected.
  void Open(IControl* control, int param_idx, const ParamEntryFormat& format, const IRECT& rect);
  void Close();

  // One key: a character, Backspace, Return or Escape. Answers what the box
  // should do next; refused characters change nothing.
  Outcome Key(int key);

  // The text of an edit field of the platform's own, kept to the accepted
  // characters and the length limit.
  void SetText(const std::string& text);
  // Whether a typed character may go into the box.
  bool Accepts(char c) const;

  // The number typed, negated when the parameter shows values negated;
  // false when the text holds no number.
  bool ParsedValue(double* value) const;

  bool IsOpen() const { return control_ != nullptr; }
  IControl* Control() const { return control_; }
  int ParamIdx() const { return param_idx_; }
  const IRECT& Rect() const { return rect_; }
  const IText& Style() const { return style_; }
  const std::string& Text() const { return text_; }
  bool AllSelected() const { return all_selected_; }
  int MaxLength() const { return max_length_; }

 private:
  IControl* control_ = nullptr;
  int param_idx_ = -1;
  IRECT rect_;
  IText style_;
  std::string text_;
  bool all_selected_ = false;
  bool numeric_only_ = false;
  bool negate_ = false;
  int max_length_ = 0;
};
