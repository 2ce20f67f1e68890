// The knobs driven through the control layer as the window would drive them,
// checked by what reaches the effect and the host.

#include <cmath>
#include <cstdlib>
#include <string>

#include "EditorFixture.h"

namespace {

IMouseMod Shift() {
  IMouseMod m;
  m.S = true;
  return m;
}
IMouseMod Control() {
  IMouseMod m;
  m.C = true;
  return m;
}
IMouseMod Right() {
  IMouseMod m;
  m.R = true;
  return m;
}

// The centre of a knob's picture.
int PictureX(int param) { return ColumnLeft(param) + 39; }
// The value strips begin at y = 119, so 79 lands on the picture of a text knob and of a plain knob
// alike.
constexpr int kPictureY = 79;
// Inside a text knob's value strip.
constexpr int kStripY = 129;

}  // namespace

// The expected delta is the vertical distance divided by four times the control's height. A text
// knob is 99 pixels high with its strip, so 99 pixels up give 99 / 396 = 0.25. A plain knob is 78
// high, so 39 pixels down give -39 / 312 = -0.125. Shift and Control each make the movement ten
// times finer.
TEST_F(EditorTest, DraggingMovesTheValueByTheGearedDistance) {
  struct Case {
    const char* what;
    int param;
    int dy;
    IMouseMod mod;
    double delta;
  } cases[] = {
      {"99 px up on a text knob", kAttack, -99, {}, 0.25},
      {"99 px up with Shift", kAttack, -99, Shift(), 0.025},
      {"99 px up with Control", kAttack, -99, Control(), 0.025},
      {"99 px down", kAttack, 99, {}, -0.25},
      {"78 px up on a plain knob", kSoftness, -78, {}, 0.25},
      {"39 px down on a bipolar knob", kColor, 39, {}, -0.125},
  };
  // The fixture's SetUp runs again for each case, on top of the run before the test body, so that
  // a case starts from the fixture's state and not from where the previous drag ended. The
  // starting value has to be read after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const double before = Normalized(c.param);
    Drag(PictureX(c.param), kPictureY, 0, c.dy, c.mod);
    // The parameter and the knob are checked separately, because a drag has to move both by the
    // same amount.
    EXPECT_NEAR(Normalized(c.param) - before, c.delta, 1e-12);
    EXPECT_NEAR(Knob(c.param)->GetValue() - before, c.delta, 1e-12);
    // One gesture around the edits, and the last edit carries the new value.
    ASSERT_GE(plug->calls.size(), 3u);
    EXPECT_EQ(plug->calls.front().kind, HostCall::kBegin);
    EXPECT_EQ(plug->calls.back().kind, HostCall::kEnd);
    EXPECT_EQ(plug->calls.back().index, c.param);
    // The last edit sits just before the closing call, at size() - 2. The size assertion above
    // keeps that index from wrapping round on an empty list.
    EXPECT_EQ(plug->calls[plug->calls.size() - 2].kind, HostCall::kEdit);
    EXPECT_NEAR(plug->calls[plug->calls.size() - 2].value, before + c.delta, 1e-12);
  }
}

// Each of the four moves covers 99 pixels, a quarter of the range, so the value arrives at 1 after
// 396 pixels.
TEST_F(EditorTest, AFullSweepTakesFourTimesTheKnobHeight) {
  // From the bottom to the top in several moves, past the end: clamped at 1.
  IMouseMod left;
  left.L = true;
  plug->SetParameterNormalized(kAttack, 0.0);
  // Writing the parameter alone leaves the knob where it was. The refresh carries the value over,
  // so that the drag starts from 0.
  plug->RefreshEditor();
  gui->OnMouseDown(PictureX(kAttack), kPictureY, left);
  for (int step = 1; step <= 4; ++step) gui->OnMouseDrag(PictureX(kAttack), kPictureY - 99 * step, left);
  EXPECT_NEAR(Normalized(kAttack), 1.0, 1e-12);
  // This is 600 pixels above the press and well past the 396 needed, with a negative y. The
  // comparison is exact because a clamped value is 1 itself and not a rounded sum.
  gui->OnMouseDrag(PictureX(kAttack), kPictureY - 600, left);
  EXPECT_EQ(Normalized(kAttack), 1.0);
  gui->OnMouseUp(PictureX(kAttack), kPictureY - 600, left);
}

// The press decides which knob a drag belongs to, and it keeps the drag until the button is
// released. The 78 pixels upward are a quarter of Softness's range, while the pointer ends over
// Color, which must stay exactly as it was.
TEST_F(EditorTest, DragsKeepGoingToTheCapturedKnobOutsideIt) {
  const double color_before = Normalized(kColor);
  IMouseMod left;
  left.L = true;
  gui->OnMouseDown(PictureX(kSoftness), kPictureY, left);
  // Sideways over the Color knob: only vertical movement counts, on Softness.
  gui->OnMouseDrag(PictureX(kColor), kPictureY - 78, left);
  gui->OnMouseUp(PictureX(kColor), kPictureY - 78, left);
  EXPECT_EQ(Normalized(kColor), color_before);
  // The default serves as the starting value here, which holds because nothing has moved Softness
  // before the press.
  EXPECT_NEAR(Knob(kSoftness)->GetValue() - plug->GetParam(kSoftness)->DefaultNormalized(), 0.25, 1e-12);
}

TEST_F(EditorTest, TheWheelMovesOneHundredthPerNotchAndClamps) {
  struct Case {
    const char* what;
    int param;
    double start;
    int notches;
    IMouseMod mod;
    double expected;
  } cases[] = {
      {"Dry/Wet at 1 up", kDryWet, 1.0, 1, {}, 1.0},        {"Dry/Wet at 1 down", kDryWet, 1.0, -1, {}, 0.99},
      {"three notches down", kDryWet, 0.5, -3, {}, 0.47},   {"with Shift", kDryWet, 0.5, 1, Shift(), 0.501},
      {"with Control", kAttack, 0.5, -2, Control(), 0.498}, {"at 0 down", kPower, 0.0, -1, {}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plug->SetParameterNormalized(c.param, c.start);
    plug->RefreshEditor();
    // Clearing the record after the refresh leaves only the wheel's own calls, so that front() and
    // back() are the ends of its gesture.
    plug->calls.clear();
    gui->OnMouseWheel(PictureX(c.param), kPictureY, c.mod, c.notches);
    EXPECT_NEAR(Normalized(c.param), c.expected, 1e-12);
    EXPECT_EQ(plug->Edits(), 1);
    EXPECT_EQ(plug->calls.front().kind, HostCall::kBegin);
    EXPECT_EQ(plug->calls.back().kind, HostCall::kEnd);
  }
}

// The double click must restore the stored default exactly on the knob. The parameter's real value
// is compared with a tolerance because it is converted from the normalized one.
TEST_F(EditorTest, DoubleClickReturnsEveryKnobToItsDefault) {
  for (int p = 0; p < kNumParams; ++p) {
    SCOPED_TRACE(p);
    // The knob is first dragged towards the far half of its range. A default below 0.5 goes up and
    // the others go down, so clamping cannot hold the knob at its default and make the later check
    // pass for nothing.
    Drag(PictureX(p), kPictureY, 0, plug->GetParam(p)->DefaultNormalized() < 0.5 ? -50 : 50);
    ASSERT_NE(Knob(p)->GetValue(), plug->GetParam(p)->DefaultNormalized());
    IMouseMod left;
    left.L = true;
    gui->OnMouseDblClick(PictureX(p), kPictureY, left);
    // The release ends the press that the double click began, before the loop goes on to the next
    // knob.
    gui->OnMouseUp(PictureX(p), kPictureY, left);
    EXPECT_EQ(Knob(p)->GetValue(), plug->GetParam(p)->DefaultNormalized());
    EXPECT_NEAR(plug->GetParam(p)->Value(), plug->GetParam(p)->Default(), 1e-9);
  }
}

// Threshold runs from -60 to -20, so -50 is (-50 + 60) / 40 = 0.25 on the knob. The knob's default
// has to stay the parameter's default, since a double click returns to it.
TEST_F(EditorTest, TheDefaultIsTheFirstValueAndHostValuesDoNotMoveIt) {
  plug->SetParameterValue(kThreshold, -50.0);
  plug->RefreshEditor();
  gui->DrawDirty();
  EXPECT_NEAR(Knob(kThreshold)->GetValue(), 0.25, 1e-12);
  EXPECT_EQ(Knob(kThreshold)->GetDefaultValue(), plug->GetParam(kThreshold)->DefaultNormalized());
  // A host value reaches the knob without being sent back.
  EXPECT_EQ(plug->Edits(), 0);
}

// A click without movement on a text knob's picture still makes a full gesture: begin, one edit,
// end. The edit repeats the current value, so the host sees a call but the parameter does not
// change.
TEST_F(EditorTest, ClickingATextKnobPictureSendsItsValueOnce) {
  for (int p : {kPower, kThreshold, kSlope, kMakeupGain}) {
    SCOPED_TRACE(p);
    const double before = plug->GetParam(p)->Value();
    plug->calls.clear();
    Click(PictureX(p), kPictureY);
    EXPECT_EQ(plug->Edits(), 1);
    EXPECT_NEAR(plug->GetParam(p)->Value(), before, 1e-9);
    ASSERT_EQ(plug->calls.size(), 3u);
    EXPECT_EQ(plug->calls[0].kind, HostCall::kBegin);
    EXPECT_EQ(plug->calls[1].index, p);
    // The knobs are untouched before the click, so the value sent is the default.
    EXPECT_EQ(plug->calls[1].value, plug->GetParam(p)->DefaultNormalized());
    EXPECT_EQ(plug->calls[2].kind, HostCall::kEnd);
  }
}

// Plain knobs differ from text knobs here: a click without movement makes no edit at all, with
// either button.
TEST_F(EditorTest, ClickingAPlainKnobSendsNothing) {
  for (int p : {kSoftness, kColor, kQuality, kDryWet}) {
    for (bool right : {false, true}) {
      SCOPED_TRACE(testing::Message() << p << (right ? " right" : " left"));
      plug->calls.clear();
      Click(PictureX(p), kPictureY, right ? Right() : IMouseMod{});
      EXPECT_EQ(plug->Edits(), 0);
      // A plain knob never opens the value-entry box.
      EXPECT_FALSE(gui->ValueEntry().IsOpen());
    }
  }
}

TEST_F(EditorTest, TheBackgroundTakesClicksWithoutEffect) {
  // Left of the first knob, between two knobs, under a plain knob.
  for (auto [x, y] : {std::pair{5, 5}, std::pair{115, 79}, std::pair{787, 130}}) {
    Click(x, y);
    gui->OnMouseWheel(x, y, {}, 1);
    Drag(x, y, 0, -50);
  }
  // The record is not cleared between the points, so one call from any click, wheel turn or drag
  // above would show here.
  EXPECT_TRUE(plug->calls.empty());
  EXPECT_EQ(gui->GetMouseControlIdx(5, 5), 0);
  // Control 0 is the background, and the knob for parameter p is control p + 1.
  EXPECT_EQ(gui->GetMouseControlIdx(PictureX(kAttack), kPictureY), kAttack + 1);
}

// A hidden knob drops out of the hit test, and the background behind it is found instead. For a
// greyed knob the test looks at the effect: a click on a text knob's picture would otherwise send
// an edit.
TEST_F(EditorTest, HiddenAndGreyedControlsAreSkippedByTheMouse) {
  Knob(kAttack)->Hide(true);
  EXPECT_EQ(gui->GetMouseControlIdx(PictureX(kAttack), kPictureY), 0);
  // Hiding is undone first, so that the second half tests greying alone.
  Knob(kAttack)->Hide(false);
  Knob(kAttack)->GrayOut(true);
  Click(PictureX(kAttack), kPictureY);
  EXPECT_TRUE(plug->calls.empty());
}

TEST_F(EditorTest, ARightClickOpensTheHostsMenuWhenTheHostHasOne) {
  plug->host_has_menu = true;
  Click(PictureX(kThreshold), kStripY, Right());
  ASSERT_EQ(plug->calls.size(), 1u);
  EXPECT_EQ(plug->calls[0].kind, HostCall::kMenu);
  EXPECT_EQ(plug->calls[0].index, kThreshold);
  // The recorded value packs the menu's position as x * 10000 + y. For Threshold this is 581 *
  // 10000 + 129 = 5810129.
  EXPECT_EQ(plug->calls[0].value, PictureX(kThreshold) * 10000.0 + kStripY);
  EXPECT_FALSE(gui->ValueEntry().IsOpen());
  // Without a host menu the click reaches the knob.
  plug->host_has_menu = false;
  Click(PictureX(kThreshold), kStripY, Right());
  EXPECT_TRUE(gui->ValueEntry().IsOpen());
}

// Tests of the value-entry box, opened over Threshold, whose default of -30.0 and range of -60 to
// -20 give the numbers below.
class ValueEntryTest : public EditorTest {
 protected:
  // The assertion leaves only this helper when it fails, not the test that called it.
  void OpenOverThreshold() {
    Click(PictureX(kThreshold), kStripY);
    ASSERT_TRUE(gui->ValueEntry().IsOpen());
  }
  double Threshold() const { return plug->GetParam(kThreshold)->Value(); }
};

// The box covers exactly Threshold's strip, 78 pixels wide from x = 542. With the whole text
// selected, the first typed character replaces it.
TEST_F(ValueEntryTest, OpensOverTheStripWithTheValueSelected) {
  OpenOverThreshold();
  const IValueEntry& entry = gui->ValueEntry();
  EXPECT_EQ(entry.Rect(), IRECT(542, 119, 620, 139));
  EXPECT_EQ(entry.Text(), "-30.0");
  EXPECT_TRUE(entry.AllSelected());
  EXPECT_EQ(entry.MaxLength(), 7);
  EXPECT_EQ(entry.ParamIdx(), kThreshold);
  EXPECT_EQ(entry.Style().size, 10);
  // Opening the box sends nothing.
  EXPECT_EQ(plug->Edits(), 0);
}

// Values outside the range go to the nearer end: 10 becomes -20 and -99 becomes -60. A number may
// end or start with its point, so "-33." is -33, and "-.5" is -0.5, which is then clamped to -20.
TEST_F(ValueEntryTest, ReturnAppliesTheTypedValueClampedToTheRange) {
  struct Case {
    const char* typed;
    double expected;
  } cases[] = {{"-25", -25.0}, {"10", -20.0}, {"-99", -60.0}, {"-42.5", -42.5}, {"-33.", -33.0}, {"-.5", -20.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    OpenOverThreshold();
    Type(c.typed);
    gui->OnValueEntryKey(IValueEntry::kKeyReturn);
    EXPECT_FALSE(gui->ValueEntry().IsOpen());
    EXPECT_NEAR(Threshold(), c.expected, 1e-9);
    EXPECT_NEAR(Knob(kThreshold)->GetValue(), plug->GetParam(kThreshold)->ToNormalized(c.expected), 1e-12);
  }
}

TEST_F(ValueEntryTest, TheTypedValueReachesTheHostInOneGesture) {
  OpenOverThreshold();
  plug->calls.clear();
  Type("-25");
  gui->OnValueEntryKey(IValueEntry::kKeyReturn);
  ASSERT_EQ(plug->calls.size(), 3u);
  EXPECT_EQ(plug->calls[0].kind, HostCall::kBegin);
  EXPECT_EQ(plug->calls[1].kind, HostCall::kEdit);
  // -25 lies 35 above the bottom of a range 40 wide, so the host receives 0.875.
  EXPECT_DOUBLE_EQ(plug->calls[1].value, 35.0 / 40.0);
  EXPECT_EQ(plug->calls[2].kind, HostCall::kEnd);
  // The same value again sends nothing.
  OpenOverThreshold();
  plug->calls.clear();
  Type("-25");
  gui->OnValueEntryKey(IValueEntry::kKeyReturn);
  EXPECT_EQ(plug->Edits(), 0);
}

// Characters are filtered one at a time and the rest close up. There is no exponent, so "1e5"
// becomes "15", and a comma is dropped and not read as a decimal point, so "-3,5" becomes "-35".
TEST_F(ValueEntryTest, OnlyNumberCharactersAreAcceptedUpToSeven) {
  struct Case {
    const char* typed;
    const char* shown;
  } cases[] = {{"-25", "-25"}, {"12345678", "1234567"}, {"a-2b5 ", "-25"},
               {"1e5", "15"},  {"+1.5", "+1.5"},        {"-3,5", "-35"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    OpenOverThreshold();
    Type(c.typed);
    EXPECT_EQ(gui->ValueEntry().Text(), c.shown);
    // The box has to be closed before the next round, because a click inside an open box stays in
    // it and would not prefill and select the text again.
    gui->CancelValueEntry();
  }
}

// A platform's own edit field hands over its whole text: the same rules hold.
TEST_F(ValueEntryTest, AnEditFieldsTextKeepsToTheSameCharactersAndLength) {
  struct Case {
    const char* field;
    const char* kept;
  } cases[] = {{"-25", "-25"}, {"12345678", "1234567"}, {"a-2b5 ", "-25"}, {"-3,5e1", "-351"}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    OpenOverThreshold();
    gui->SetValueEntryText(c.field);
    EXPECT_EQ(gui->ValueEntry().Text(), c.kept);
    // Text handed over by a field replaces the old text and leaves no selection.
    EXPECT_FALSE(gui->ValueEntry().AllSelected());
    gui->CancelValueEntry();
  }
  // Closed, the box takes nothing.
  gui->SetValueEntryText("-25");
  EXPECT_EQ(gui->ValueEntry().Text(), "");
}

TEST_F(ValueEntryTest, BackspaceClearsTheSelectionThenDeletesOneCharacter) {
  OpenOverThreshold();
  gui->OnValueEntryKey(IValueEntry::kKeyBackspace);
  EXPECT_EQ(gui->ValueEntry().Text(), "");
  Type("-22");
  gui->OnValueEntryKey(IValueEntry::kKeyBackspace);
  EXPECT_EQ(gui->ValueEntry().Text(), "-2");
  gui->OnValueEntryKey(IValueEntry::kKeyBackspace);
  gui->OnValueEntryKey(IValueEntry::kKeyBackspace);
  // Two characters were left for three presses, so the last one meets an empty text and changes
  // nothing.
  gui->OnValueEntryKey(IValueEntry::kKeyBackspace);
  EXPECT_EQ(gui->ValueEntry().Text(), "");
}

// While the box is open a wheel turn is used up by closing it. A notch that reached the knob would
// move Threshold by 0.01 * 40 = 0.4. The typed -25 is dropped both times.
TEST_F(ValueEntryTest, EscapeAndTheWheelCancel) {
  OpenOverThreshold();
  Type("-25");
  gui->OnValueEntryKey(IValueEntry::kKeyEscape);
  EXPECT_FALSE(gui->ValueEntry().IsOpen());
  EXPECT_EQ(Threshold(), -30.0);

  OpenOverThreshold();
  Type("-25");
  gui->OnMouseWheel(PictureX(kThreshold), kPictureY, {}, 1);
  EXPECT_FALSE(gui->ValueEntry().IsOpen());
  // The turn only closed the box.
  EXPECT_EQ(Threshold(), -30.0);
  EXPECT_EQ(plug->Edits(), 0);
}

// A click outside applies the typed value, unlike Escape or the wheel, which discard it.
TEST_F(ValueEntryTest, ClickingElsewhereTakesTheFocusAndApplies) {
  OpenOverThreshold();
  Type("-25");
  // A click inside the box stays in the box.
  Click(560, 125);
  EXPECT_TRUE(gui->ValueEntry().IsOpen());
  Click(5, 5);
  EXPECT_FALSE(gui->ValueEntry().IsOpen());
  EXPECT_NEAR(Threshold(), -25.0, 1e-9);
}

TEST_F(ValueEntryTest, FocusLossApplies) {
  OpenOverThreshold();
  Type("-40");
  gui->ApplyValueEntry();
  EXPECT_NEAR(Threshold(), -40.0, 1e-9);
}

// The refused request must not move the open box to Attack or change which parameter the typed
// value goes to.
TEST_F(ValueEntryTest, ASecondRequestWhileOpenIsIgnored) {
  OpenOverThreshold();
  EXPECT_FALSE(gui->PromptUserInput(Knob(kAttack), kAttack, IRECT(130, 119, 208, 139)));
  EXPECT_EQ(gui->ValueEntry().ParamIdx(), kThreshold);
}

// All of these consist of accepted characters, so they reach the box and fail only when they are
// read as a number. Nothing is sent, and the box does not fall back to part of the text, such as
// the 5 in "--5".
TEST_F(ValueEntryTest, ATextWithoutANumberChangesNothing) {
  for (const char* typed : {"", "-", "+", ".", "-.", "--5", "+-3"}) {
    SCOPED_TRACE(typed);
    OpenOverThreshold();
    // Typing replaces the selected text, but the empty case types nothing. Without this key Return
    // would apply the prefilled "-30.0" instead of an empty text.
    gui->OnValueEntryKey(IValueEntry::kKeyBackspace);
    Type(typed);
    gui->OnValueEntryKey(IValueEntry::kKeyReturn);
    EXPECT_EQ(Threshold(), -30.0);
  }
  EXPECT_EQ(plug->Edits(), 0);
}

TEST_F(ValueEntryTest, EveryTextKnobOpensItsOwnStripPrefilled) {
  // The table is indexed by parameter. A null entry marks a plain knob, which has no strip and is
  // skipped below.
  const char* prefilled[kNumParams] = {"10.0", "10.0",  "10.0",  "10.0",  "100.0", "-30.0",
                                       "2.0",  nullptr, nullptr, nullptr, "0.0",   nullptr};
  for (int p = 0; p < kNumParams; ++p) {
    if (!IsTextKnob(p)) continue;
    SCOPED_TRACE(p);
    Click(PictureX(p), kStripY);
    ASSERT_TRUE(gui->ValueEntry().IsOpen());
    EXPECT_EQ(gui->ValueEntry().Rect(), IRECT(ColumnLeft(p), 119, ColumnLeft(p) + 78, 139));
    EXPECT_EQ(gui->ValueEntry().Text(), prefilled[p]);
    gui->CancelValueEntry();
  }
}

TEST_F(EditorTest, WithoutAnXServerTheWindowRefusesToOpen) {
  const char* had = std::getenv("DISPLAY");
  // The value is copied because the pointer from getenv may not outlive the unsetenv. The
  // environment belongs to the whole process, so it is put back for the tests that follow.
  const std::string saved = had ? had : "";
  unsetenv("DISPLAY");
  EXPECT_FALSE(gui->OpenWindow(reinterpret_cast<void*>(uintptr_t{0x2a00001})));
  EXPECT_FALSE(gui->WindowIsOpen());
  // Closing is also called when no window was opened, and the editor must stay usable after it.
  gui->CloseWindow();
  if (had) setenv("DISPLAY", saved.c_str(), 1);
  // The editor keeps working offscreen.
  Drag(ColumnLeft(kAttack) + 39, 79, 0, -99);
  EXPECT_NEAR(Knob(kAttack)->GetValue() - plug->GetParam(kAttack)->DefaultNormalized(), 0.25, 1e-12);
}
