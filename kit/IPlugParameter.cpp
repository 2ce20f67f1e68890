/*
 * Converts a parameter between its plain value, a position from 0 to 1 and display text, and
 * guards the stored value. An Init call sets the range, step and precision the conversions use; it
 * also resets the shape, so SetShape has to follow it. The value setters drop NaN and clamp into
 * the range. State loads store only the plain value, while host and editor changes also leave a
 * copy and a count, from which KeepHostChangesSince can put the latest one back after a restore.
 * The values are atomic, but the definition fields are not synchronised.
 */
#include "kit/IPlugParameter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

int32_t TruncToInt(double x) {
  // NaN fails both comparisons below and would otherwise reach the cast.
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

void IPlugParameter::InitCommon(ParamType type, const char* name, double default_value, double minimum, double maximum,
                                double step, const char* label, const char* group) {
  // The first type given stays; a later Init call replaces the range and texts but not the type.
  if (type_ == kTypeNone) type_ = type;
  name_.Set(name);
  label_.Set(label);
  group_.Set(group);
  plain_value_.store(default_value, std::memory_order_relaxed);
  default_plain_ = default_value;
  minimum_ = minimum;
  maximum_ = maximum;
  step_ = step;
  display_precision_ = 0;
  // Counts the multiplications by ten until the step is whole: 0.25 becomes 2.5, then 25, so two
  // decimals. The limit of 6 ends the loop for steps such as 1/3.
  for (double s = step; s != std::floor(s) && display_precision_ < 6; s *= 10.0) ++display_precision_;
  shape_ = 1.0;
}

void IPlugParameter::InitDouble(const char* name, double default_value, double minimum, double maximum, double step,
                                const char* label, const char* group) {
  InitCommon(kTypeDouble, name, default_value, minimum, maximum, step, label, group);
}

void IPlugParameter::InitInt(const char* name, int default_value, int minimum, int maximum, const char* label,
                             const char* group) {
  InitCommon(kTypeInt, name, default_value, minimum, maximum, 1.0, label, group);
}

void IPlugParameter::InitBool(const char* name, bool default_value, const char* label, const char* group) {
  InitCommon(kTypeBool, name, default_value ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, group);
}

void IPlugParameter::InitEnum(const char* name, int default_value, int count, const char* label, const char* group) {
  // Three values give the range 0 to 2. A count of 0 or 1 still gets 0 to 1, because ToNormalized
  // answers 0 throughout an empty range.
  InitCommon(kTypeEnum, name, default_value, 0.0, std::max(count - 1, 1), 1.0, label, group);
}

void IPlugParameter::SetShape(double shape) {
  // ToNormalized divides by the shape; the comparison also refuses NaN.
  if (shape > 0.0) shape_ = shape;
}

void IPlugParameter::SetDisplayText(int value, const char* text) {
  DisplayEntry entry{value, FixedText<kParamTextCapacity>(text)};
  display_texts_.push_back(entry);
}

// With range 0 to 100 and shape 2, position 0.5 gives 25, and ToNormalized(25) gives 0.5 back. The
// position is not clamped here.
double IPlugParameter::FromNormalized(double n) const { return minimum_ + std::pow(n, shape_) * (maximum_ - minimum_); }

double IPlugParameter::ToNormalized(double value) const {
  const double range = maximum_ - minimum_;
  // Negated so that a NaN range is caught as well; it also keeps std::clamp from getting bounds in
  // the wrong order.
  if (!(range > 0.0)) return 0.0;
  const double v = std::clamp(value, minimum_, maximum_);
  return std::pow((v - minimum_) / range, 1.0 / shape_);
}

double IPlugParameter::PlainAt(double n) const {
  double v = FromNormalized(n);
  // Rounds to multiples of the step counted from 0, not from the minimum: with step 1, 1.6 becomes
  // 2.
  if (type_ != kTypeDouble && step_ > 0.0) v = std::floor(v / step_ + 0.5) * step_;
  // The argument order matters: with the two swapped, std::min would turn a NaN into the maximum
  // and the callers' NaN checks would miss it.
  return std::min(v, maximum_);  // NaN stays NaN
}

void IPlugParameter::SetNormalizedValue(double n) {
  const double v = PlainAt(n);
  // A NaN would pass every later range check and silence the effect; a value
  // below the range (n < 0) is as unusable as one above it.
  if (std::isnan(v)) return;
  // PlainAt has already applied the maximum, so only the lower bound is left.
  plain_value_.store(std::max(v, minimum_), std::memory_order_relaxed);
}

void IPlugParameter::SetPlainValue(double value) {
  if (std::isnan(value)) return;
  plain_value_.store(std::clamp(value, minimum_, maximum_), std::memory_order_relaxed);
}

void IPlugParameter::SetNormalizedByHost(double n) { SetPlainByHost(PlainAt(n)); }

void IPlugParameter::SetPlainByHost(double value) {
  if (std::isnan(value)) return;
  const double v = std::clamp(value, minimum_, maximum_);
  // This order lets KeepHostChangesSince see every change whose value a
  // restore may have overwritten.
  host_value_.store(v);
  // Counted before the plain store: a change that a restore overwrites is already in the count,
  // and one stored after the restore needs no repair.
  host_changes_.fetch_add(1);
  plain_value_.store(v);
}

bool IPlugParameter::KeepHostChangesSince(uint32_t seen) {
  uint32_t count = host_changes_.load();
  if (count == seen) return false;
  for (;;) {
    plain_value_.store(host_value_.load());
    // A host change arriving during the copy may be overwritten by the older value, but it also
    // raises the count. If count was 5 and now is 6, the copy runs again, until the count holds
    // still.
    const uint32_t now = host_changes_.load();
    if (now == count) return true;
    count = now;
  }
}

const char* IPlugParameter::DisplayTextFor(int value) const {
  for (const DisplayEntry& e : display_texts_) {
    // The first entry for a value decides, and an empty text counts as none, so the number is
    // shown instead.
    if (e.value == value) return e.text.Empty() ? nullptr : e.text.Get();
  }
  return nullptr;
}

// A value shown as a text gets no unit behind it.
const char* IPlugParameter::LabelForHost() const { return DisplayTextFor(TruncToInt(Value())) ? "" : label_.Get(); }

size_t IPlugParameter::DisplayText(double x, bool normalized, char* out, size_t out_size) const {
  if (!out || out_size == 0) return 0;
  if (normalized) {
    if (std::isnan(x)) {
      out[0] = '\0';
      return 0;
    }
    x = FromNormalized(std::clamp(x, 0.0, 1.0));
  }
  // Texts are looked up by the truncated value before negation, so 2.7 finds the text of 2.
  if (const char* text = DisplayTextFor(TruncToInt(x))) return CopyText(out, out_size, text);
  if (negate_display_) x = -x;
  // Formatted without the C locale so a host's locale cannot change the
  // decimal separator; the digits equal those of "%.*f" and "%d".
  char buffer[400];
  // One byte is held back because to_chars writes no terminator. Without decimals the value is
  // truncated, not rounded: 2.7 gives "2".
  std::to_chars_result r;
  if (display_precision_ > 0)
    r = std::to_chars(buffer, buffer + sizeof buffer - 1, x, std::chars_format::fixed, display_precision_);
  else
    r = std::to_chars(buffer, buffer + sizeof buffer - 1, TruncToInt(x));
  if (r.ec != std::errc()) {
    out[0] = '\0';
    return 0;
  }
  *r.ptr = '\0';
  return CopyText(out, out_size, buffer);
}

std::string IPlugParameter::DisplayText(double x, bool normalized) const {
  // Six decimals of the largest double are a little over 300 characters.
  char buffer[400];
  const size_t n = DisplayText(x, normalized, buffer, sizeof buffer);
  return std::string(buffer, n);
}

const char* IPlugParameter::DisplayTextAt(int k, int* value) const {
  if (k < 0 || k >= NDisplayTexts()) return nullptr;
  if (value) *value = display_texts_[static_cast<size_t>(k)].value;
  return display_texts_[static_cast<size_t>(k)].text.Get();
}
