/*
 * Holds the text of the value-entry box between Open and Close and turns it back into a number.
 * Open fills it from the parameter's value, Key or SetText edits it, and ParsedValue must be
 * called before Close, which clears it. A non-null control_ is what marks the box as open.
 */
#include "gui/IValueEntry.h"

#include <charconv>

#include "gui/IControl.h"
#include "gui/IEditorDelegate.h"

void IValueEntry::Open(IControl* control, int param_idx, const ParamEntryFormat& format, const IRECT& rect) {
  control_ = control;
  param_idx_ = param_idx;
  rect_ = rect;
  style_ = control->GetText();
  max_length_ = control->TextEntryLength();
  numeric_only_ = format.numeric_only;
  negate_ = format.negate;
  double shown = format.value;
  if (negate_) shown = -shown;
  // The display precision, without unit or display texts; locale-free.
  char buffer[64];
  const int precision = format.precision;
  // A value of 0.5 with precision 2 becomes "0.50". A number too long for the buffer leaves the
  // text empty.
  std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, shown, std::chars_format::fixed, precision);
  text_ = r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string();
  if (max_length_ >= 0 && static_cast<int>(text_.size()) > max_length_) text_.resize(max_length_);
  all_selected_ = true;
}

void IValueEntry::Close() {
  control_ = nullptr;
  param_idx_ = -1;
  text_.clear();
  all_selected_ = false;
}

void IValueEntry::SetText(const std::string& text) {
  if (!IsOpen()) return;
  text_.clear();
  for (char c : text) {
    if (max_length_ >= 0 && static_cast<int>(text_.size()) >= max_length_) break;
    if (Accepts(c)) text_.push_back(c);
  }
  all_selected_ = false;
}

bool IValueEntry::Accepts(char c) const {
  if (!numeric_only_) return c >= 0x20 && c < 0x7F;
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

IValueEntry::Outcome IValueEntry::Key(int key) {
  if (!IsOpen()) return kKeep;
  if (key == kKeyReturn) return kApply;
  if (key == kKeyEscape) return kCancel;
  if (key == kKeyBackspace) {
    if (all_selected_)
      text_.clear();
    else if (!text_.empty())
      text_.pop_back();
    // Any edit ends the selection, so the next Backspace removes a single character.
    all_selected_ = false;
    return kKeep;
  }
  if (key <= 0 || key > 0x7F || !Accepts(static_cast<char>(key))) return kKeep;
  // The first accepted character replaces the whole pre-filled text; a refused one has already
  // returned and leaves it selected.
  if (all_selected_) {
    text_.clear();
    all_selected_ = false;
  }
  if (static_cast<int>(text_.size()) >= max_length_) return kKeep;
  text_.push_back(static_cast<char>(key));
  return kKeep;
}

bool IValueEntry::ParsedValue(double* value) const {
  // Leading number of the text, as a C conversion would read it; a plus sign
  // is allowed in front.
  const char* first = text_.data();
  const char* last = first + text_.size();
  bool minus = false;
  if (first != last && (*first == '+' || *first == '-')) {
    minus = *first == '-';
    ++first;
  }
  // from_chars reads a minus sign itself, so without this check "+-5" would pass as -5.
  if (first != last && (*first == '+' || *first == '-')) return false;
  double v = 0.0;
  // Reading stops at the first character that does not fit, so "12.5 dB" gives 12.5.
  const std::from_chars_result r = std::from_chars(first, last, v, std::chars_format::fixed);
  if (r.ec != std::errc() || r.ptr == first) return false;
  if (minus) v = -v;
  // Undoes the sign change made in Open: with negate_ set, a typed "-6" becomes -6 and then 6.
  if (negate_) v = -v;
  *value = v;
  return true;
}
