// Conversions, clamping and texts of IPlugParameter.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "kit/IPlugParameter.h"

namespace {

// Runs tables of inputs through freshly built parameters and compares values and texts with
// worked-out results. The cases follow a value's way: the definition fixes range, step and shape,
// a setter takes a plain or a normalized value and clamps it or drops NaN, and the text functions
// turn the result into what a host shows. DOUBLE_PARAM calls SetShape after InitDouble because
// InitDouble puts the shape back to 1.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// IPlugParameter is not copyable; build in place.
#define DOUBLE_PARAM(var, def, min, max, step, shape) \
  IPlugParameter var;                                 \
  var.InitDouble("P", def, min, max, step, "u");      \
  var.SetShape(shape)

// The mapping is plain = min + (max - min) * normalized^shape, and back is the shape-th root. For
// 1 to 100 with shape 2, 0.5 gives 1 + 99 * 0.25 = 25.75.
struct ConversionCase {
  double min, max, shape;
  double normalized;  // input of FromNormalized
  double plain;       // expected FromNormalized, and input of ToNormalized
  double back;        // expected ToNormalized(plain)
};

TEST(ParameterConversion, FollowsPowerMappingBothWays) {
  const ConversionCase cases[] = {
      {1, 100, 2, 0.5, 25.75, 0.5},    // Attack
      {0.1, 100, 1, 0.5, 50.05, 0.5},  // Attack Ratio
      {0, 100, 2, 0.0, 0.0, 0.0},       {0, 100, 2, 1.0, 100.0, 1.0},
      {-60, -20, 1, 0.25, -50.0, 0.25}, {-4, 0, 2, 0.5, -3.0, 0.5},
  };
  for (const ConversionCase& c : cases) {
    DOUBLE_PARAM(p, c.min, c.min, c.max, 0.1, c.shape);
    EXPECT_NEAR(p.FromNormalized(c.normalized), c.plain, 1e-12) << c.min << " " << c.shape;
    EXPECT_NEAR(p.ToNormalized(c.plain), c.back, 1e-12) << c.min << " " << c.shape;
  }
}

// The clamp has to come before the root: -3 lies below the minimum of 1, and the square root of -4
// / 99 would be NaN. The results are compared exactly because both ends are exact.
TEST(ParameterConversion, ToNormalizedClampsIntoRange) {
  DOUBLE_PARAM(p, 10, 1, 100, 0.1, 2);
  EXPECT_EQ(p.ToNormalized(500), 1.0);
  EXPECT_EQ(p.ToNormalized(-3), 0.0);
  EXPECT_EQ(p.ToNormalized(kInf), 1.0);
  EXPECT_EQ(p.ToNormalized(-kInf), 0.0);
}

// (10 - 0) / 100 is 0.1, and shape 2 takes its square root. NormalizedValue reads the live value,
// which InitDouble has set to the default.
TEST(ParameterConversion, PowerDefaultNormalisesToSquareRootOfTenth) {
  DOUBLE_PARAM(p, 10, 0, 100, 0.1, 2);
  EXPECT_NEAR(p.DefaultNormalized(), std::sqrt(0.1), 1e-15);
  EXPECT_NEAR(p.NormalizedValue(), 0.316227766, 1e-9);
}

// The precision is the number of decimals needed to write the step, so 0.25 needs two and 0.3 one.
// It stops at six, which is what 1e-9 gets.
TEST(ParameterDefinition, DerivesDisplayPrecisionFromStep) {
  const struct {
    double step;
    int precision;
  } cases[] = {{1, 0}, {0.1, 1}, {0.01, 2}, {0.5, 1}, {0.25, 2}, {0.001, 3}, {1e-9, 6}, {2, 0}, {0.3, 1}};
  for (const auto& c : cases) {
    DOUBLE_PARAM(p, 0, 0, 1, c.step, 1);
    EXPECT_EQ(p.DisplayPrecision(), c.precision) << c.step;
  }
}

TEST(ParameterDefinition, SetsValueDefaultRangeAndResetsShape) {
  IPlugParameter p;
  EXPECT_EQ(p.Type(), kTypeNone);
  EXPECT_EQ(p.Min(), 0.0);
  EXPECT_EQ(p.Max(), 1.0);
  EXPECT_TRUE(p.Automatable());
  // Set before InitDouble to show that a definition does not inherit an earlier shape.
  p.SetShape(3);
  p.InitDouble("Threshold", -30, -60, -20, 0.1, "dB", "grp");
  EXPECT_EQ(p.Type(), kTypeDouble);
  EXPECT_EQ(p.Value(), -30);
  EXPECT_EQ(p.Default(), -30);
  EXPECT_EQ(p.Shape(), 1.0);
  EXPECT_STREQ(p.Name(), "Threshold");
  EXPECT_STREQ(p.Label(), "dB");
  EXPECT_STREQ(p.Group(), "grp");
  p.SetShape(0);  // would divide by zero in ToNormalized
  // A refused shape leaves the one in force, here the 1 from InitDouble.
  p.SetShape(-1);
  EXPECT_EQ(p.Shape(), 1.0);
}

TEST(ParameterDefinition, CutsTextsToTheirFieldWidth) {
  const std::string longer(100, 'x');
  IPlugParameter p;
  p.InitDouble(longer.c_str(), 0, 0, 1, 0.1, longer.c_str(), longer.c_str());
  p.SetDisplayText(0, longer.c_str());
  // 31 characters and the terminating zero make 32 bytes.
  EXPECT_EQ(std::strlen(p.Name()), 31u);
  EXPECT_EQ(std::strlen(p.Label()), 31u);
  EXPECT_EQ(std::strlen(p.Group()), 31u);
  EXPECT_EQ(std::strlen(p.DisplayTextFor(0)), 31u);
}

// 0.26 of the range 0 to 10 is 2.6. The double keeps it in spite of its step of 1; the integer
// goes to the nearest step, so 2.6 becomes 3 and 2.4 becomes 2.
TEST(ParameterSetNormalized, DoubleKeepsUnroundedValueAndIntRoundsToStep) {
  DOUBLE_PARAM(d, 0, 0, 10, 1, 1);
  d.SetNormalizedValue(0.26);
  EXPECT_DOUBLE_EQ(d.Value(), 2.6);

  IPlugParameter i;
  i.InitInt("I", 0, 0, 10);
  i.SetNormalizedValue(0.26);
  EXPECT_EQ(i.Value(), 3.0);
  i.SetNormalizedValue(0.24);
  EXPECT_EQ(i.Value(), 2.0);
}

// The start of 50 lies away from both ends, so a kept value can be told from a clamped one.
struct SetCase {
  const char* what;
  double shape;
  double input;
  double expected;  // value after setting from a start of 50
};

// The clamp acts on the converted value, not on the input. Linear -0.5 gives 1 - 49.5 = -48.5 and
// ends at 1, while with shape 0.5 the root of a negative number is NaN, which is dropped, so 50
// stays.
TEST(ParameterSetNormalized, NeverLeavesRangeAndIgnoresNaN) {
  const SetCase cases[] = {
      {"above one ends at maximum", 1, 1.5, 100},
      {"plus infinity ends at maximum", 1, kInf, 100},
      {"minus infinity, linear, ends at minimum", 1, -kInf, 1},
      {"negative, linear, ends at minimum", 1, -0.5, 1},
      {"negative, square root shape, is no number: kept", 0.5, -0.5, 50},
      {"NaN is kept", 2, kNaN, 50},
      {"NaN is kept, linear", 1, kNaN, 50},
  };
  for (const SetCase& c : cases) {
    DOUBLE_PARAM(p, 50, 1, 100, 0.1, c.shape);
    p.SetNormalizedValue(c.input);
    EXPECT_EQ(p.Value(), c.expected) << c.what;
  }
}

// NaN leaves the default of -30 in place; the infinities behave like any other value out of range.
TEST(ParameterSetPlain, ClampsInfinitiesAndIgnoresNaN) {
  const struct {
    double input, expected;
  } cases[] = {{5, -20}, {-30.5, -30.5}, {-1e300, -60}, {kInf, -20}, {-kInf, -60}, {kNaN, -30}};
  for (const auto& c : cases) {
    DOUBLE_PARAM(p, -30, -60, -20, 0.1, 1);
    p.SetPlainValue(c.input);
    EXPECT_EQ(p.Value(), c.expected) << c.input;
  }
}

struct TextCase {
  double value;
  int precision_step_exp;  // step = 10^-exp: precision exp
  bool negate;
  const char* expected;
};

// With precision 0 the value is cut towards zero and held to the range of a 32-bit integer, so
// -30.9 prints as -30 and 1e12 as 2147483647. With decimals it is rounded: 0.25 lies exactly
// between 0.2 and 0.3 and goes to the even digit. Negation comes before the cut, so -2.5 becomes
// 2.5 and then 2.
TEST(ParameterDisplayText, FormatsWithPrecisionOrTruncatesToInteger) {
  const TextCase cases[] = {
      {-30.04, 1, false, "-30.0"},      {-30.04, 0, false, "-30"},
      {-30.9, 0, false, "-30"},         {30.9, 0, false, "30"},
      {-0.5, 2, false, "-0.50"},        {100, 1, false, "100.0"},
      {0.1, 2, false, "0.10"},          {0.25, 1, false, "0.2"},
      {2.5, 1, true, "-2.5"},           {-2.5, 0, true, "2"},
      {1e9, 0, false, "1000000000"},    {1e12, 0, false, "2147483647"},
      {-1e12, 0, false, "-2147483648"},
  };
  for (const TextCase& c : cases) {
    IPlugParameter p;
    p.InitDouble("P", 0, -1e13, 1e13, std::pow(10.0, -c.precision_step_exp));
    p.SetNegateDisplay(c.negate);
    EXPECT_EQ(p.DisplayText(c.value, false), c.expected) << c.value;
  }
}

// Precision 0 is left out because it truncates, where printf's %.0f would round -30.9 to -31.
TEST(ParameterDisplayText, MatchesCFormattingForEveryPrecision) {
  const double values[] = {-60, -30.04, -0.005, 0, 0.015, 0.125, 1.0 / 3, 25.75, 99.95, 12345.678};
  for (int precision = 1; precision <= 6; ++precision) {
    IPlugParameter p;
    p.InitDouble("P", 0, -1e6, 1e6, std::pow(10.0, -precision));
    // The step comes from pow and may be slightly off a power of ten; the derived precision must
    // not change for that.
    ASSERT_EQ(p.DisplayPrecision(), precision);
    for (double v : values) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%.*f", precision, v);
      EXPECT_EQ(p.DisplayText(v, false), expected) << v << " " << precision;
    }
  }
}

// The position goes through the shape first: -60 + 40 * 0.5 is -40. Dry/Wet sets no shape and
// stays linear.
TEST(ParameterDisplayText, ConvertsNormalisedPositionsWithoutStepRounding) {
  DOUBLE_PARAM(threshold, -30, -60, -20, 0.1, 1);
  EXPECT_EQ(threshold.DisplayText(0.5, true), "-40.0");
  DOUBLE_PARAM(attack, 10, 1, 100, 0.1, 2);
  EXPECT_EQ(attack.DisplayText(0.5, true), "25.8");  // 25.75 printed, not stepped
  IPlugParameter drywet;
  drywet.InitDouble("Dry/Wet", 1, 0, 1, 0.01);
  EXPECT_EQ(drywet.DisplayText(0.5, true), "0.50");
}

// The entry is looked up by the value cut towards zero, not by the printed number. 1.99 looks for
// 1, finds nothing and prints as 2.0, while -0.999 and NaN both become 0 and find "zero". An entry
// with an empty text counts as no entry.
TEST(ParameterDisplayText, UsesEntryTextForTruncatedValue) {
  IPlugParameter p;
  p.InitDouble("Mode", 0, -5, 5, 0.1);
  p.SetDisplayText(2, "two");
  p.SetDisplayText(0, "zero");
  p.SetDisplayText(3, "");
  p.SetDisplayText(2, "second two");  // the first entry for a value wins
  const struct {
    double value;
    const char* expected;
  } cases[] = {{2.0, "two"},     {2.99, "two"},  {1.99, "2.0"}, {0.999, "zero"},
               {-0.999, "zero"}, {-1.0, "-1.0"}, {3.0, "3.0"},  {kNaN, "zero"}};
  for (const auto& c : cases) EXPECT_EQ(p.DisplayText(c.value, false), c.expected) << c.value;
}

TEST(ParameterDisplayText, NeverWritesPastTheCallersBuffer) {
  IPlugParameter p;
  p.InitDouble("P", 0, -1e300, 1e300, 1e-6);
  const struct {
    double value;
    size_t size;
    const char* expected;
  } cases[] = {{-30.5, 4, "-30"}, {-30.5, 1, ""}, {123.25, 8, "123.250"}, {1.5, 64, "1.500000"}};
  for (const auto& c : cases) {
    char buffer[80];
    // The fill makes a write behind the given size visible at buffer[c.size].
    std::memset(buffer, '#', sizeof buffer);
    // The size includes the terminating zero, so 4 leaves room for "-30". The return value is the
    // length written, not the length the full text would need.
    const size_t n = p.DisplayText(c.value, false, buffer, c.size);
    EXPECT_STREQ(buffer, c.expected) << c.size;
    EXPECT_EQ(n, std::strlen(c.expected));
    EXPECT_EQ(buffer[c.size], '#') << "byte after the buffer was written";
  }
  // The largest value with six decimals still fits the string form.
  EXPECT_GT(p.DisplayText(1e300, false).size(), 300u);
  // With size 0 there is no room even for the terminating zero, so nothing may be written.
  char none = '#';
  EXPECT_EQ(p.DisplayText(1.0, false, &none, 0), 0u);
  EXPECT_EQ(none, '#');
}

// A text replaces number and unit together. 1.7 finds the text for 1, which also shows that
// SetPlainValue did not round it to the step; the empty text for 2 leaves the label.
TEST(ParameterLabel, EmptyWhenValueShowsADisplayText) {
  IPlugParameter p;
  p.InitDouble("P", 0, 0, 4, 1, "dB");
  p.SetDisplayText(1, "one");
  p.SetDisplayText(2, "");
  const struct {
    double value;
    const char* label;
  } cases[] = {{0, "dB"}, {1, ""}, {1.7, ""}, {2, "dB"}, {3, "dB"}};
  for (const auto& c : cases) {
    p.SetPlainValue(c.value);
    EXPECT_STREQ(p.LabelForHost(), c.label) << c.value;
  }
}

// Converting a double outside the range of int is undefined in C++, so NaN and values such as 3e9
// need an answer of their own.
TEST(ParameterTrunc, SaturatesAndMapsNaNToZero) {
  EXPECT_EQ(TruncToInt(-30.9), -30);
  EXPECT_EQ(TruncToInt(2.999), 2);
  EXPECT_EQ(TruncToInt(kNaN), 0);
  EXPECT_EQ(TruncToInt(kInf), INT32_MAX);
  EXPECT_EQ(TruncToInt(-kInf), INT32_MIN);
  EXPECT_EQ(TruncToInt(3e9), INT32_MAX);
}

}  // namespace
