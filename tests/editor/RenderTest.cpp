// The editor drawn offscreen: layout, knob frames, value texts and which
// part of the picture a change redraws.

#include <cmath>
#include <cstring>

#include "EditorFixture.h"
#include "resources/Resources.h"

namespace {

// Premultiplied "over", per channel, as an independent reference.
uint32_t Over(uint32_t src, uint32_t dst) {
  // Premultiplied means s already contains its alpha, so only d is weighted, by 255 - a. Adding
  // 127 rounds to nearest: with a = 128 and d = 200, (200 * 127 + 127) / 255 gives 100, where the
  // exact share is 99.6.
  const uint32_t a = src >> 24;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t s = (src >> shift) & 0xFF;
    const uint32_t d = (dst >> shift) & 0xFF;
    // The cap keeps a sum above 255 from spilling into the next channel's bits.
    const uint32_t c = std::min<uint32_t>(255, s + (d * (255 - a) + 127) / 255);
    out |= c << shift;
  }
  return out;
}

// Takes the worst of the four channels, alpha included, so an error in one channel cannot be
// averaged away by the others.
int ChannelDistance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8)
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return worst;
}

// Largest channel difference between the editor's pixels at the 78 x 78
// square (x, 40) and frame `frame` of the strip laid over the background.
int FrameDistance(const IGraphicsCairo& gui, int x, int strip_id, int frames, int frame) {
  const DecodedImage* strip = CachedImage(FindEmbeddedBytes, strip_id);
  const DecodedImage* background = CachedImage(FindEmbeddedBytes, kBackgroundResourceId);
  // Frames count from 1 and lie one below the other, 78 rows each: frame 11 starts at row 780. The
  // caller must keep frame within 1 to frames, or the read leaves the strip.
  const int first_row = 78 * (frame - 1);
  EXPECT_EQ(strip->height, 78 * frames);
  int worst = 0;
  for (int row = 0; row < 78; ++row)
    for (int col = 0; col < 78; ++col) {
      const int ex = x + col, ey = 40 + row;
      const uint32_t expected =
          Over(strip->pixels[(first_row + row) * strip->width + col], background->pixels[ey * background->width + ex]);
      // Stride is in bytes and the pixels are 32-bit, hence the division by 4. The decoded images
      // are indexed by width instead, without padding.
      worst = std::max(worst, ChannelDistance(expected, gui.Pixels()[ey * gui.Stride() / 4 + ex]));
    }
  return worst;
}

// Strip and frame count must be chosen together: FrameDistance checks that the strip is 78 *
// frames high.
int StripFor(int param) { return IsBipolar(param) ? kBipolarStripResourceId : kUnipolarStripResourceId; }
// Nineteen frames have an exact middle one, frame 10, for a bipolar knob at its centre; twenty
// have none.
int FramesFor(int param) { return IsBipolar(param) ? 19 : 20; }

}  // namespace

// The expected frame is 1 plus the value times (frames - 1), rounded. Of 20 frames, 0.026 gives
// 0.494 and stays on frame 1, while 0.027 gives 0.513 and moves to frame 2. The half at 0.5 (9.5)
// rounds up to frame 11. NaN falls back to the first frame.
TEST(FrameSelection, RoundsTheValueToTheNearestFrameAndClamps) {
  struct Case {
    double value;
    int frames, frame;
  } cases[] = {{0.5, 20, 11},  {0.0, 19, 1},   {0.5, 19, 10}, {1.0, 19, 19}, {0.0, 20, 1}, {1.0, 20, 20},
               {0.026, 20, 1}, {0.027, 20, 2}, {-0.5, 20, 1}, {1.7, 20, 20}, {0.5, 1, 1},  {NAN, 20, 1}};
  for (const Case& c : cases) EXPECT_EQ(FrameForValue(c.value, c.frames), c.frame) << c.value << " of " << c.frames;
}

// The arguments are strip height, frame and frame count. Frame 11 of 20 in 1560 rows starts at
// 1560 * 10 / 20 = 780.
TEST(FrameSelection, FramesStartOnWholeRowsOfTheStrip) {
  EXPECT_EQ(FrameOffset(1560, 1, 20), 0);
  EXPECT_EQ(FrameOffset(1560, 11, 20), 780);
  EXPECT_EQ(FrameOffset(1482, 19, 19), 1404);
  // Rounded to the nearest row when the height is no multiple of the count.
  EXPECT_EQ(FrameOffset(100, 2, 3), 33);
  // 101 * 2 / 3 is 67.33, so the last frame starts at row 67.
  EXPECT_EQ(FrameOffset(101, 3, 3), 67);
}

// Control 0 is the background, the knobs follow at parameter index plus 1, and the trace closes
// the list at 13. Other tests reach knobs by index, so inserting a control before them would break
// this order.
TEST_F(EditorTest, ControlsFollowTheLayoutInParameterOrder) {
  ASSERT_EQ(gui->Width(), 1261);
  ASSERT_EQ(gui->Height(), 155);
  EXPECT_EQ(gui->FPS(), 25);
  // 25 frames a second make a timer period of 1000 / 25 = 40 ms.
  EXPECT_EQ(gui->TimerPeriodMs(), 40);
  ASSERT_EQ(gui->NControls(), 14);

  const IControl* background = gui->GetControl(0);
  EXPECT_EQ(background->ParamIdx(), -1);
  EXPECT_EQ(background->GetRECT(), IRECT(0, 0, 1261, 155));
  EXPECT_EQ(background->GetBlend().method, IChannelBlend::kBlendClobber);

  // The gain trace comes last, in the title strip, above every knob.
  const IControl* trace = gui->GetControl(13);
  EXPECT_EQ(trace->ParamIdx(), -1);
  EXPECT_EQ(trace->GetRECT(), IRECT(264, 6, 1224, 27));

  // An empty string is a text knob without a unit (Slope), while nullptr marks the knobs that show
  // no text and whose unit is never compared.
  const char* units[kNumParams] = {"ms", "ms", "%", "ms", "%", "dB", "", nullptr, nullptr, nullptr, "dB", nullptr};
  for (int p = 0; p < kNumParams; ++p) {
    SCOPED_TRACE(p);
    const IControl* knob = Knob(p);
    const int x = ColumnLeft(p);
    EXPECT_EQ(knob->ParamIdx(), p);
    EXPECT_EQ(knob->GetBlend().method, IChannelBlend::kBlendNone);
    EXPECT_EQ(knob->GetBlend().weight, 1.0f);
    EXPECT_EQ(knob->TextEntryLength(), 7);
    EXPECT_EQ(knob->GetDefaultValue(), plug->GetParam(p)->DefaultNormalized());
    EXPECT_EQ(knob->GetValue(), knob->GetDefaultValue());
    const auto* text_knob = dynamic_cast<const IKnobMultiControlText*>(knob);
    // The assertion is fatal because the branch below picks its checks by this pointer.
    ASSERT_EQ(text_knob != nullptr, IsTextKnob(p));
    if (text_knob) {
      // The height of 99 is the 78-row picture, one empty row and the 20-row text strip. Plain
      // knobs end with the picture at 118.
      EXPECT_EQ(knob->GetRECT(), IRECT(x, 40, x + 78, 139));
      EXPECT_EQ(text_knob->ImageRect(), IRECT(x, 40, x + 78, 118));
      EXPECT_EQ(text_knob->TextRect(), IRECT(x, 119, x + 78, 139));
      EXPECT_EQ(text_knob->Unit(), units[p]);
      EXPECT_FALSE(knob->PromptDisabled());
      const IText& style = knob->GetText();
      EXPECT_STREQ(style.font, "Verdana");
      EXPECT_EQ(style.size, 10);
      EXPECT_EQ(style.color, (IColor{255, 255, 255, 255}));
      EXPECT_EQ(style.style, IText::kStyleBold);
      EXPECT_EQ(style.align, IText::kAlignCenter);
      EXPECT_EQ(style.entry_background, (IColor{255, 255, 255, 255}));
      EXPECT_EQ(style.entry_foreground, (IColor{255, 0, 0, 0}));
    } else {
      EXPECT_NE(dynamic_cast<const IKnobMultiControl*>(knob), nullptr);
      EXPECT_EQ(knob->GetRECT(), IRECT(x, 40, x + 78, 118));
      EXPECT_TRUE(knob->PromptDisabled());
    }
  }
}

TEST_F(EditorTest, EachKnobShowsTheFrameOfItsDefault) {
  for (int p = 0; p < kNumParams; ++p) {
    SCOPED_TRACE(p);
    const int frame = FrameForValue(plug->GetParam(p)->DefaultNormalized(), FramesFor(p));
    // One step per channel is allowed because Over and the drawing library may round differently.
    EXPECT_LE(FrameDistance(*gui, ColumnLeft(p), StripFor(p), FramesFor(p), frame), 1);
    // A neighbouring frame would look different.
    const int other = frame == 1 ? 2 : frame - 1;
    EXPECT_GT(FrameDistance(*gui, ColumnLeft(p), StripFor(p), FramesFor(p), other), 1);
  }
  // Color at its centre and Dry/Wet at full.
  EXPECT_LE(FrameDistance(*gui, ColumnLeft(kColor), kBipolarStripResourceId, 19, 10), 1);
  EXPECT_LE(FrameDistance(*gui, ColumnLeft(kDryWet), kBipolarStripResourceId, 19, 19), 1);
}

// Covers both ends and the middle of the bipolar strip. The same 0.5 is frame 10 of 19 on Dry/Wet
// but frame 11 of 20 on Softness.
TEST_F(EditorTest, KnobsShowTheFrameOfAValueFromTheHost) {
  struct Case {
    int param;
    double value;
    int frame;
  } cases[] = {{kDryWet, 0.0, 1},    {kDryWet, 0.5, 10}, {kDryWet, 1.0, 19},  {kColor, 0.0, 1},
               {kSoftness, 0.5, 11}, {kAttack, 0.5, 11}, {kQuality, 1.0, 20}, {kPower, 0.0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.param << " at " << c.value);
    // The last argument says the value is normalized. The call only marks the knob, and DrawDirty
    // puts the new frame into the pixels.
    gui->ShowParameterValue(c.param, c.value, true);
    gui->DrawDirty();
    EXPECT_LE(FrameDistance(*gui, ColumnLeft(c.param), StripFor(c.param), FramesFor(c.param), c.frame), 1);
  }
}

// Compares lettering by drawing the expected text again, so no stored pictures are needed and the
// result does not depend on which font the machine picks.
class ValueTextTest : public EditorTest {
 protected:
  // The background with `text` drawn into the strip of `param`, through the
  // same text routine, compared over the knob's column below the picture.
  bool StripShows(int param, const char* text) {
    // The reference has no plug and no knobs, only the background at the editor's size, so the
    // text is the one thing added to it.
    IGraphicsCairo reference(nullptr, FindEmbeddedBytes, 1261, 155, 25);
    reference.AttachBackground(kBackgroundResourceId, "resources/img/metal.png");
    reference.DrawDirty();
    const int x = ColumnLeft(param);
    // The style comes from the knob itself and the rectangle matches its text strip, so a
    // difference in the pixels means a different text or position.
    reference.DrawIText(Knob(param)->GetText(), text, IRECT(x, 119, x + 78, 139));
    // The area reaches 12 columns past the knob on both sides and down to the window's edge, so
    // text that spills out of its strip is caught as well.
    for (int y = 118; y < 155; ++y)
      for (int col = x - 12; col < x + 90; ++col)
        if (reference.Pixels()[y * reference.Stride() / 4 + col] != Pixel(col, y)) return false;
    return true;
  }
  // Pixels of the strip that are nearly white: the lettering.
  int LitPixels(int param) {
    int lit = 0;
    for (int y = 119; y < 139; ++y)
      for (int col = ColumnLeft(param); col < ColumnLeft(param) + 78; ++col)
        lit += (Pixel(col, y) & 0xFFFFFF) >= 0xE0E0E0 && ((Pixel(col, y) >> 8) & 0xFF) >= 0xE0;
    return lit;
  }
};

TEST_F(ValueTextTest, TextKnobsShowTheirValueAndUnitAtTheDefaults) {
  struct Case {
    int param;
    const char* text;
  } cases[] = {{kPower, "10.0 ms"},        {kAttack, "10.0 ms"},     {kAttackRatio, "10.0 %"}, {kRelease, "10.0 ms"},
               {kReleaseRatio, "100.0 %"}, {kThreshold, "-30.0 dB"}, {kSlope, "2.0"},          {kMakeupGain, "0.0 dB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(StripShows(c.param, c.text));
    // Guards against an empty match: if the text routine drew nothing, editor and reference would
    // agree on a blank strip.
    EXPECT_GT(LitPixels(c.param), 20);
  }
  // No trailing space after Slope's value, and another value would differ.
  EXPECT_FALSE(StripShows(kSlope, "2.0 "));
  EXPECT_FALSE(StripShows(kThreshold, "-30.1 dB"));
  EXPECT_FALSE(StripShows(kAttack, "10.0"));
}

TEST_F(ValueTextTest, PlainKnobsDrawNoText) {
  for (int p : {kSoftness, kColor, kQuality, kDryWet}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(LitPixels(p), 0);
  }
}

TEST_F(ValueTextTest, TheTextFollowsTheParameter) {
  // Setting the parameter does not draw by itself here: RefreshEditor brings the value to the
  // knob, then DrawDirty paints it. The value is in plain dB, not normalized.
  plug->SetParameterValue(kThreshold, -25.0);
  plug->RefreshEditor();
  gui->DrawDirty();
  EXPECT_TRUE(StripShows(kThreshold, "-25.0 dB"));
}

TEST_F(EditorTest, NothingIsRedrawnWhenNothingChanged) {
  // The fixture has already drawn the editor once, so nothing may be left dirty at the start.
  EXPECT_TRUE(gui->DirtyRect().Empty());
  EXPECT_TRUE(gui->DrawDirty().Empty());
  // The same value again is no change.
  gui->ShowParameterValue(kAttack, Normalized(kAttack), true);
  EXPECT_TRUE(gui->DrawDirty().Empty());
}

// Runs over text knobs and plain ones, with normalized and plain values, since each should mark
// just its own rectangle.
TEST_F(EditorTest, AChangedParameterRedrawsOnlyItsControl) {
  struct Case {
    int param;
    double value;
    bool normalized;
  } cases[] = {{kAttack, 0.9, true}, {kDryWet, 0.25, true}, {kThreshold, -45.0, false}, {kColor, 0.3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    // Copied anew for every case, because the changes of earlier cases stay in the picture.
    const std::vector<uint32_t> before(gui->Pixels(), gui->Pixels() + gui->Stride() / 4 * gui->Height());
    gui->ShowParameterValue(c.param, c.value, c.normalized);
    const IRECT knob = Knob(c.param)->GetRECT();
    // DrawDirty answers the rectangle it redrew. The pixel count below checks this claim against
    // what really changed.
    EXPECT_EQ(gui->DrawDirty(), knob);
    int changed_inside = 0, changed_outside = 0;
    for (int y = 0; y < gui->Height(); ++y)
      for (int x = 0; x < gui->Width(); ++x) {
        // Adding the bool counts the pixel in whichever of the two totals the conditional picks.
        const bool changed = before[y * gui->Stride() / 4 + x] != Pixel(x, y);
        (knob.Contains(x, y) ? changed_inside : changed_outside) += changed;
      }
    EXPECT_GT(changed_inside, 0);
    EXPECT_EQ(changed_outside, 0);
    EXPECT_TRUE(gui->DirtyRect().Empty());
  }
}

TEST_F(EditorTest, TwoChangesRedrawTheUnionOfTheirControls) {
  gui->ShowParameterValue(kPower, 0.7, true);
  gui->ShowParameterValue(kRelease, 0.7, true);
  // The dirty area is one rectangle, so it runs from Power's left edge to Release's right edge and
  // takes in whatever lies between.
  EXPECT_EQ(gui->DrawDirty(), IRECT(ColumnLeft(kPower), 40, ColumnLeft(kRelease) + 78, 139));
}

// The indexes are the first invalid ones at either end, -1 and kNumParams. NaN must not reach the
// knob, whose value stays at the default.
TEST_F(EditorTest, HostValuesThatAreNoNumberOrOutOfRangeIndexesAreIgnored) {
  gui->ShowParameterValue(kAttack, NAN, true);
  gui->ShowParameterValue(-1, 0.5, true);
  gui->ShowParameterValue(kNumParams, 0.5, true);
  EXPECT_TRUE(gui->DrawDirty().Empty());
  EXPECT_EQ(Knob(kAttack)->GetValue(), plug->GetParam(kAttack)->DefaultNormalized());
}

TEST_F(EditorTest, ImagesAreDecodedOncePerProcess) {
  // The fixture's editor has been drawn by now, so its images are in the cache and a second editor
  // must add no decode.
  const int decodes = CachedImageDecodeCount();
  RecordingShaper second;
  // An editor is attached only if the plug does not already have one.
  if (!second.GetGUI()) second.AttachEditor(MakeShaperEditor(&second));
  dynamic_cast<IGraphicsCairo*>(second.GetGUI())->DrawDirty();
  EXPECT_EQ(CachedImageDecodeCount(), decodes);
  // Equal pointers show that both calls answer the same cached image, not two equal copies.
  EXPECT_EQ(CachedImage(FindEmbeddedBytes, kUnipolarStripResourceId),
            CachedImage(FindEmbeddedBytes, kUnipolarStripResourceId));
  EXPECT_EQ(CachedImage(FindEmbeddedBytes, 12345), nullptr);
}

TEST(ImageDecoding, RefusesBytesThatAreNoPng) {
  DecodedImage image;
  // The first four bytes are those of a real PNG signature and the rest are not, so a check of the
  // name alone would be fooled.
  const unsigned char junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(DecodePng(junk, sizeof junk, &image));
  EXPECT_FALSE(DecodePng(nullptr, 0, &image));
  // A PNG cut short does not decode either.
  const EmbeddedResource* r = FindEmbeddedResource(kBipolarStripResourceId);
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(DecodePng(r->data, r->size / 2, &image));
  // A failed decode must not leave a half-filled image behind; its width is still the initial 0.
  EXPECT_EQ(image.width, 0);
  ASSERT_TRUE(DecodePng(r->data, r->size, &image));
  EXPECT_EQ(image.width, 78);
  // 19 frames of 78 rows make 1482.
  EXPECT_EQ(image.height, 1482);
}

TEST(LazyImages, AnEditorThatIsNeverDrawnDecodesNothing) {
  const int decodes = CachedImageDecodeCount();
  RecordingShaper plug;
  if (!plug.GetGUI()) plug.AttachEditor(MakeShaperEditor(&plug));
  auto* gui = dynamic_cast<IGraphicsCairo*>(plug.GetGUI());
  ASSERT_NE(gui, nullptr);
  // The layout still knows the strips' sizes.
  EXPECT_EQ(gui->GetControl(kDryWet + 1)->GetRECT(), IRECT(1160, 40, 1238, 118));
  // The pixel buffer exists before the first draw, and asking for it must not trigger decoding.
  EXPECT_NE(gui->Pixels(), nullptr);
  EXPECT_EQ(CachedImageDecodeCount(), decodes);
}

// The linked stereo variant says so under the product name, in the logo's
// orange; the mono editor draws nothing there but its background.
TEST(VariantLabel, OnlyTheStereoEditorShowsStereoUnderTheProductName) {
  const DecodedImage* background = CachedImage(FindEmbeddedBytes, kBackgroundResourceId);
  for (const bool stereo : {false, true}) {
    // Built directly with each identity, because the identity is what decides whether the label is
    // added.
    RuvoTransientShaper plug{PlugInstanceInfo{}, stereo ? MakeStereoPlugIdentity() : MakePlugIdentity()};
    if (!plug.GetGUI()) plug.AttachEditor(MakeShaperEditor(&plug));
    auto* gui = dynamic_cast<IGraphicsCairo*>(plug.GetGUI());
    ASSERT_NE(gui, nullptr);
    gui->DrawDirty();
    int changed = 0, orange = 0;
    for (int y = kVariantLabelRect.T; y < kVariantLabelRect.B; ++y)
      for (int x = kVariantLabelRect.L; x < kVariantLabelRect.R; ++x) {
        const uint32_t p = gui->Pixels()[y * gui->Stride() / 4 + x];
        // Alpha is masked out so that only a visible change of colour counts.
        changed += (p & 0xFFFFFF) != (background->pixels[y * background->width + x] & 0xFFFFFF);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // The window accepts strong red, medium green and little blue. White or grey lettering
        // fails it on blue.
        orange += r > 200 && g > 100 && g < 170 && b < 80;
      }
    // For mono this demands exactly zero changed pixels, not merely a few.
    EXPECT_EQ(changed > 0, stereo) << changed << " pixels changed";
    EXPECT_EQ(orange > 20, stereo) << orange << " orange pixels";
    // One control more, after the trace: the knobs keep their indexes.
    EXPECT_EQ(gui->NControls(), stereo ? 15 : 14);
  }
}
