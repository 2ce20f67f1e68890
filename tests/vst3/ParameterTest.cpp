// The parameters, units and program list as a host reads them, and the
// conversions between values and texts.

#include <cmath>

#include "tests/vst3/Fixture.h"

using namespace testhost;

namespace {

using ParameterTest = EffectTest;

TEST_F(ParameterTest, PresetAndBypassComeFirstThenTheTwelveEffectParameters) {
  ASSERT_EQ(effect.controller->getParameterCount(), 14);
  // Rows are checked in table order, so inserting or reordering a parameter in the module fails at
  // the first shifted index.
  for (const HostParameter& c : kHostParameters) {
    ParameterInfo info{};
    ASSERT_EQ(effect.controller->getParameterInfo(c.index, info), kResultOk) << c.index;
    EXPECT_EQ(info.id, c.id) << c.index;
    EXPECT_EQ(Text(info.title), c.title) << c.index;
    EXPECT_EQ(Text(info.units), c.units) << c.index;
    EXPECT_EQ(Text(info.short_title), "") << c.index;
    EXPECT_EQ(info.step_count, c.steps) << c.index;
    // Compared with a tolerance because the table computes its defaults from roots and quotients,
    // which may differ from the module's value in the last bits.
    EXPECT_NEAR(info.default_normalized_value, c.default_normalized, 1e-12) << c.index;
    EXPECT_EQ(info.flags, c.flags) << c.index;
    EXPECT_EQ(info.unit_id, 0) << c.index;
  }
  ParameterInfo info{};
  // The last valid index is 13. Out of range answers kResultFalse here, not the kInvalidArgument
  // that buses and classes use.
  for (int32 index : {-1, 14, 1 << 30}) EXPECT_EQ(effect.controller->getParameterInfo(index, info), kResultFalse);
}

TEST_F(ParameterTest, PowerDefaultIsTheNormalisedTenMilliseconds) {
  ParameterInfo info{};
  // Power is index 2 in the parameter list but has id 0, so this line and the getParamNormalized
  // call below name the same parameter in two ways.
  ASSERT_EQ(effect.controller->getParameterInfo(2, info), kResultOk);
  // Power squares its position on a scale of 0 to 100 ms, so 10 ms sits at the root of 0.1, about
  // 0.316.
  EXPECT_DOUBLE_EQ(info.default_normalized_value, 0.31622776601683794);
  EXPECT_DOUBLE_EQ(effect.controller->getParamNormalized(0), 0.31622776601683794);
}

TEST_F(ParameterTest, ValueTexts) {
  // Threshold runs linearly from -60 to -20, so 0.5 gives -60 + 0.5 * 40 = -40. Power is squared,
  // so 0.5 gives 0.25 * 100 = 25. NAN still succeeds but yields an empty text, while bypass,
  // preset and unknown ids have no text at all.
  struct Case {
    ParamID id;
    double normalized;
    tresult expected;
    const char* text;
  } cases[] = {
      {kThreshold, 0.5, kResultOk, "-40.0"},
      {kThreshold, 0.0, kResultOk, "-60.0"},
      {kThreshold, 1.0, kResultOk, "-20.0"},
      {0, 0.5, kResultOk, "25.0"},   // Power, shape 2
      {8, 0.0, kResultOk, "-0.50"},  // Color, two decimals
      {kDryWet, 0.25, kResultOk, "0.25"},
      // Positions beyond [0, 1] are clamped, as in the VST2 module.
      {kThreshold, 1e300, kResultOk, "-20.0"},
      {kThreshold, -1e300, kResultOk, "-60.0"},
      {0, 1e300, kResultOk, "100.0"},
      {0, -1e300, kResultOk, "0.0"},
      {kThreshold, NAN, kResultOk, ""},
      {kBypass, 1.0, kResultFalse, nullptr},
      {kPreset, 0.5, kResultFalse, nullptr},
      {12, 0.5, kResultFalse, nullptr},
      {0xFFFFFFFF, 0.5, kResultFalse, nullptr},
  };
  for (const Case& c : cases) {
    String128 text{};
    EXPECT_EQ(effect.controller->getParamStringByValue(c.id, c.normalized, text), c.expected) << c.id;
    // A null expected text marks a refused call, after which only the result code is checked.
    if (c.text != nullptr) {
      EXPECT_EQ(Text(text), c.text) << c.id;
    }
  }
}

TEST_F(ParameterTest, TextsReadBackAsNormalisedValues) {
  // Leading blanks and a trailing unit are tolerated, and finite numbers are clamped: 1e1 is 10,
  // above the top of -20, and gives 1.0. Non-finite input is refused, not clamped. Bypass takes
  // the words on and off but not digits, and preset reads its number directly, so 7 is clamped to
  // 1.0.
  struct Case {
    ParamID id;
    const char* text;
    tresult expected;
    double normalized;
  } cases[] = {
      {kThreshold, "-40.0", kResultOk, 0.5},
      {kThreshold, "-40", kResultOk, 0.5},
      {kThreshold, " -40 dB", kResultOk, 0.5},
      {kThreshold, "-100", kResultOk, 0.0},  // clamped into the range
      {kThreshold, "5", kResultOk, 1.0},
      {kThreshold, "1e1", kResultOk, 1.0},
      {0, "25", kResultOk, 0.5},
      {kThreshold, "abc", kResultFalse, 0},
      {kThreshold, "", kResultFalse, 0},
      {kThreshold, "nan", kResultFalse, 0},
      {kThreshold, "inf", kResultFalse, 0},
      {kThreshold, "-", kResultFalse, 0},
      {kBypass, "on", kResultOk, 1.0},
      {kBypass, "off", kResultOk, 0.0},
      {kBypass, "1", kResultFalse, 0},
      {kPreset, "0.5", kResultOk, 0.5},
      {kPreset, "7", kResultOk, 1.0},
      {kPreset, "x", kResultFalse, 0},
      {99, "1", kResultFalse, 0},
  };
  for (const Case& c : cases) {
    std::u16string text = Wide(c.text);
    // Lies outside the normalised range, so a call that reports success without writing a value
    // cannot match an expected result.
    double n = -1.0;
    EXPECT_EQ(effect.controller->getParamValueByString(c.id, text.data(), n), c.expected) << c.text;
    if (c.expected == kResultOk) {
      EXPECT_NEAR(n, c.normalized, 1e-12) << c.text;
    }
  }
  double n = 0.0;
  // A null text is refused like an unreadable one.
  EXPECT_EQ(effect.controller->getParamValueByString(kThreshold, nullptr, n), kResultFalse);
}

TEST_F(ParameterTest, PlainAndNormalisedConversions) {
  // Both tables share this layout, but the roles swap: for to_plain the normalised value goes in
  // and plain is expected, for to_normalized it is the other way round.
  struct Case {
    ParamID id;
    double normalized;
    double plain;
  } to_plain[] = {
      {kThreshold, 0.5, -40.0}, {0, 0.5, 25.0},      {kBypass, 0.5, 0.0},
      {kBypass, 0.51, 1.0},     {kPreset, 0.3, 0.3}, {77, 0.7, 0.7},
  };
  // Bypass switches on only above one half, so 0.5 stays 0 and 0.51 becomes 1. The preset and the
  // unknown id 77 come back unchanged.
  for (const Case& c : to_plain)
    EXPECT_DOUBLE_EQ(effect.controller->normalizedParamToPlain(c.id, c.normalized), c.plain) << c.id;
  // The way back inverts the curves: (-40 + 60) / 40 = 0.5 and sqrt(25 / 100) = 0.5. A plain
  // Threshold of 100 is clamped to 1.0, but the preset and unknown ids pass through even above 1.
  Case to_normalized[] = {
      {kThreshold, 0.5, -40.0}, {0, 0.5, 25.0}, {kThreshold, 1.0, 100.0}, {kPreset, 3.0, 3.0}, {77, 42.0, 42.0},
  };
  for (const Case& c : to_normalized)
    EXPECT_DOUBLE_EQ(effect.controller->plainParamToNormalized(c.id, c.plain), c.normalized) << c.id;
}

TEST_F(ParameterTest, ControllerSetterTakesEffectParametersAndBypass) {
  EXPECT_EQ(effect.controller->setParamNormalized(kThreshold, 0.25), kResultOk);
  EXPECT_DOUBLE_EQ(effect.controller->getParamNormalized(kThreshold), 0.25);
  // The preset is listed as a parameter but cannot be set this way, so it is refused together with
  // ids that do not exist.
  for (ParamID id : {kPreset, ParamID{12}, ParamID{0xFFFFFFFF}})
    EXPECT_EQ(effect.controller->setParamNormalized(id, 1.0), kResultFalse) << id;
  // Reading has no result code, so a refused or unknown id simply reads as 0.
  EXPECT_EQ(effect.controller->getParamNormalized(kPreset), 0.0);
  EXPECT_EQ(effect.controller->getParamNormalized(12), 0.0);
}

TEST_F(ParameterTest, ControllerBypassReadsBackWhatWasSet) {
  // Bypass is stored as a switch, not as the number that was set: 0.51 reads back as 1 and 0.5 as
  // 0. NAN is accepted without an error and reads back as off.
  struct Case {
    double value;
    double read_back;
  } cases[] = {{1.0, 1.0}, {0.0, 0.0}, {0.51, 1.0}, {0.5, 0.0}, {NAN, 0.0}};
  for (const Case& c : cases) {
    EXPECT_EQ(effect.controller->setParamNormalized(kBypass, c.value), kResultOk) << c.value;
    EXPECT_EQ(effect.controller->getParamNormalized(kBypass), c.read_back) << c.value;
  }
}

TEST_F(ParameterTest, OneRootUnitAndAnUnannouncedFactoryProgramList) {
  EXPECT_EQ(effect.units->getUnitCount(), 1);
  UnitInfo unit{};
  ASSERT_EQ(effect.units->getUnitInfo(0, unit), kResultOk);
  EXPECT_EQ(unit.id, 0);
  EXPECT_EQ(unit.parent_unit_id, -1);
  // The root unit refers to no program list, in line with the list count of 0 below.
  EXPECT_EQ(unit.program_list_id, -1);
  EXPECT_EQ(Text(unit.name), "Root Unit");
  for (int32 index : {-1, 1, 5}) EXPECT_EQ(effect.units->getUnitInfo(index, unit), kResultFalse) << index;

  EXPECT_EQ(effect.units->getProgramListCount(), 0);
  ProgramListInfo list{};
  // The list can still be read at index 0 although the count announces none, and it carries the
  // preset parameter's id.
  ASSERT_EQ(effect.units->getProgramListInfo(0, list), kResultOk);
  // The cast is needed because parameter ids are unsigned and list ids signed; this value fits
  // both.
  EXPECT_EQ(list.id, static_cast<int32>(kPreset));
  EXPECT_EQ(list.program_count, 2);
  EXPECT_EQ(Text(list.name), "Factory Presets");
  EXPECT_EQ(effect.units->getProgramListInfo(1, list), kResultFalse);

  // Within the known list an index outside 0 and 1 succeeds with an empty name; only an unknown
  // list id is refused.
  struct NameCase {
    ProgramListID list;
    int32 index;
    tresult expected;
    const char* name;
  } names[] = {
      {static_cast<ProgramListID>(kPreset), 0, kResultOk, "Serial Shaper"},
      {static_cast<ProgramListID>(kPreset), 1, kResultOk, "Parallel Shaper"},
      {static_cast<ProgramListID>(kPreset), 2, kResultOk, ""},
      {static_cast<ProgramListID>(kPreset), -1, kResultOk, ""},
      {0, 0, kResultFalse, nullptr},
  };
  for (const NameCase& c : names) {
    String128 name{};
    EXPECT_EQ(effect.units->getProgramName(c.list, c.index, name), c.expected) << c.index;
    if (c.name != nullptr) {
      EXPECT_EQ(Text(name), c.name) << c.index;
    }
  }
  EXPECT_EQ(effect.units->getSelectedUnit(), 0);
  String128 text{};
  UnitID unit_id = 0;
  // The remaining calls of the interface answer kNotImplemented even for arguments that would name
  // the existing root unit or input bus.
  EXPECT_EQ(effect.units->getProgramInfo(0, 0, "x", text), kNotImplemented);
  EXPECT_EQ(effect.units->hasProgramPitchNames(0, 0), kNotImplemented);
  EXPECT_EQ(effect.units->getProgramPitchName(0, 0, 60, text), kNotImplemented);
  EXPECT_EQ(effect.units->selectUnit(0), kNotImplemented);
  EXPECT_EQ(effect.units->getUnitByBus(kAudio, kInput, 0, 0, unit_id), kNotImplemented);
  EXPECT_EQ(effect.units->setUnitProgramData(0, 0, nullptr), kNotImplemented);
}

}  // namespace
