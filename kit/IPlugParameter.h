#pragma once
// One plug-in parameter: plain value, range, shape and the texts it shows.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/IPlugStructs.h"

enum ParamType : int32_t {
  kTypeNone = 0,
  kTypeBool = 1,
  kTypeInt = 2,
  kTypeEnum = 3,
  kTypeDouble = 4,
};

// Conversion to a 32-bit integer with truncation toward zero; NaN gives 0 and
// values beyond the int32 range saturate (a plain cast would be undefined).
int32_t TruncToInt(double x);

class IPlugParameter {
 public:
  IPlugParameter() = default;
  IPlugParameter(const IPlugParameter&) = delete;
  IPlugParameter& operator=(const IPlugParameter&) = delete;

  // Definitions, used by the effect's constructor.
  void InitDouble(const char* name, double default_value, double minimum, double maximum, double step,
                  const char* label = "", const char* group = "");
  void InitInt(const char* name, int default_value, int minimum, int maximum, const char* label = "",
               const char* group = "");
  void InitBool(const char* name, bool default_value, const char* label = "", const char* group = "");
  // An enum of count values 0 … count − 1.
  void InitEnum(const char* name, int default_value, int count, const char* label = "", const char* group = "");
  void SetShape(double shape);  // ignored unless shape > 0
  void SetDisplayText(int value, const char* text);
  void SetNegateDisplay(bool negate) { negate_display_ = negate; }
  void SetAutomatable(bool automatable) { automatable_ = automatable; }

  // Conversions between plain values and normalised positions.
  double FromNormalized(double n) const;
  // Clamps into the range first; NaN stays NaN for the caller to refuse.
  double ToNormalized(double value) const;
  double NormalizedValue() const { return ToNormalized(Value()); }
  // A position that gives no number (NaN) leaves the value unchanged; the
  // result is kept within [minimum, maximum].
  void SetNormalizedValue(double n);
  // Clamped into [minimum, maximum]; NaN leaves the value unchanged.
  void SetPlainValue(double value);
  // The same for a change a host or the editor makes (not a state load):
  // counted, so that a refused load that restores the old values leaves it.
  void SetNormalizedByHost(double n);
  void SetPlainByHost(double value);
  uint32_t HostChanges() const { return host_changes_.load(); }
  // After a restore: puts back the latest host change if one was made since
  // the count `seen`, also one racing with this call. True when it did.
  bool KeepHostChangesSince(uint32_t seen);

  double Value() const { return plain_value_.load(std::memory_order_relaxed); }
  int IntValue() const { return TruncToInt(Value()); }

  // Texts.
  const char* DisplayTextFor(int value) const;  // nullptr when none
  const char* LabelForHost() const;
  // Writes the text of x (plain, or a normalised position) into out, never
  // more than out_size bytes including the terminator. Answers the length.
  // A position is clamped into [0, 1] (the power law would extrapolate to
  // texts of hundreds of digits); one that is no number gives no text.
  size_t DisplayText(double x, bool normalized, char* out, size_t out_size) const;
  std::string DisplayText(double x, bool normalized) const;
  std::string DisplayText() const { return DisplayText(Value(), false); }

  ParamType Type() const { return type_; }
  double Min() const { return minimum_; }
  double Max() const { return maximum_; }
  double Step() const { return step_; }
  double Shape() const { return shape_; }
  double Default() const { return default_plain_; }
  double DefaultNormalized() const { return ToNormalized(default_plain_); }
  int DisplayPrecision() const { return display_precision_; }
  const char* Name() const { return name_.Get(); }
  const char* Label() const { return label_.Get(); }
  const char* Group() const { return group_.Get(); }
  bool NegateDisplay() const { return negate_display_; }
  bool Automatable() const { return automatable_; }
  int NDisplayTexts() const { return static_cast<int>(display_texts_.size()); }
  // Entry k of the display texts; nullptr when k is out of range.
  const char* DisplayTextAt(int k, int* value) const;

 private:
  struct DisplayEntry {
    int32_t value;
    FixedText<kParamTextCapacity> text;
  };

  // The plain value of position n, step-rounded and at most the maximum.
  double PlainAt(double n) const;
  void InitCommon(ParamType type, const char* name, double default_value, double minimum, double maximum, double step,
                  const char* label, const char* group);

  ParamType type_ = kTypeNone;
  // Written by any thread; a load writes it under the instance lock.
  std::atomic<double> plain_value_{0.0};
  // The latest host change and how many there were (SetPlainByHost).
  std::atomic<double> host_value_{0.0};
  std::atomic<uint32_t> host_changes_{0};
  double minimum_ = 0.0;
  double maximum_ = 1.0;
  double step_ = 1.0;
  double shape_ = 1.0;
  double default_plain_ = 0.0;
  int32_t display_precision_ = 0;
  FixedText<kParamTextCapacity> name_;
  FixedText<kParamTextCapacity> label_;
  FixedText<kParamTextCapacity> group_;
  bool negate_display_ = false;
  bool automatable_ = true;
  std::vector<DisplayEntry> display_texts_;
};
