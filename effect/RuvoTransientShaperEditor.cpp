#include "effect/RuvoTransientShaperEditor.h"

#include "effect/IKnobMultiControlText.h"
#include "gui/GainTraceControl.h"
#include "gui/IGraphicsKit.h"
#include "kit/IPlugBase.h"
#include "resources/Resources.h"

namespace {

// The kit finds the module's 1.5x and 2x pictures where the module put them.
static_assert(kResourceSetStep == kPictureSetIdStep && kResourceSetCount == kPictureSetCount);

constexpr int kKnobCount = 12;
constexpr int kFirstColumn = 27;
// The last column starts at 27 + 103 * 11 = 1160, inside the window's width of 1261; a thirteenth
// would start at 1263, outside it.
constexpr int kColumnStep = 103;
constexpr int kKnobTop = 40;
constexpr int kTextKnobWidth = 78;
constexpr int kTextKnobHeight = 99;

struct KnobLayout {
  bool text;     // a value text below the picture
  bool bipolar;  // centre-position strip
  // Empty means a value shown without a unit; nullptr stands on the knobs without text, where it
  // is not read.
  const char* unit;
};

// One per parameter, in parameter order.
constexpr KnobLayout kKnobs[kKnobCount] = {
    {true, false, "ms"},    {true, false, "ms"},     {true, false, "%"},  {true, false, "ms"},
    {true, false, "%"},     {true, false, "dB"},     {true, false, ""},   {false, false, nullptr},
    {false, true, nullptr}, {false, false, nullptr}, {true, false, "dB"}, {false, true, nullptr},
};

// "Stereo" under the product name of the linked stereo variant, in the
// logo's orange: which product the window belongs to, at a glance.
class IVariantLabel : public IControl {
 public:
  IVariantLabel(IEditorDelegate* plug, const char* label) : IControl(plug, kVariantLabelRect), label_(label) {
    text_.size = 11;
    text_.color = IColor{255, 255, 138, 28};
    text_.style = IText::kStyleBold;
    text_.align = IText::kAlignFar;
  }
  bool Draw(IGraphicsKit* graphics) override { return graphics->DrawIText(text_, label_, rect_); }
  // Only a sign: the mouse goes to what lies beneath.
  bool IsHit(int, int) const override { return false; }

 private:
  const char* label_;
};

}  // namespace

IGraphicsKit* MakeShaperEditor(IPlugBase* plug, std::shared_ptr<GainTraceBuffer> trace) {
  IGraphicsKit* editor = MakeGraphics(plug, FindEmbeddedBytes, kEditorWidth, kEditorHeight, kEditorFPS);
  editor->AttachBackground(kBackgroundResourceId, "resources/img/metal.png");
  const IBitmap unipolar = editor->LoadIBitmap(kUnipolarStripResourceId, "resources/img/uni-small.png", 20);
  const IBitmap bipolar = editor->LoadIBitmap(kBipolarStripResourceId, "resources/img/bi-small.png", 19);

  IText text;
  text.font = "Verdana";
  text.size = 10;
  text.color = IColor{255, 255, 255, 255};
  text.style = IText::kStyleBold;
  text.align = IText::kAlignCenter;
  text.orientation = 0;
  text.quality = IText::kQualityDefault;
  text.entry_background = IColor{255, 255, 255, 255};
  text.entry_foreground = IColor{255, 0, 0, 0};

  for (int i = 0; i < kKnobCount; ++i) {
    const KnobLayout& k = kKnobs[i];
    const int x = kFirstColumn + kColumnStep * i;
    const IBitmap& strip = k.bipolar ? bipolar : unipolar;
    if (k.text) {
      const IRECT rect(x, kKnobTop, x + kTextKnobWidth, kKnobTop + kTextKnobHeight);
      editor->AttachControl(new IKnobMultiControlText(plug, rect, i, strip, text, k.unit));
    } else {
      editor->AttachControl(new IKnobMultiControl(plug, x, kKnobTop, i, strip));
    }
  }
  // After the knobs, so their indexes stay those of the layout.
  editor->AttachControl(new IGainTraceControl(plug, kGainTraceRect, kGainTraceColumns, std::move(trace)));
  if (plug->NInChannels() > 1) editor->AttachControl(new IVariantLabel(plug, "Stereo"));
  return editor;
}

void AttachShaperEditor(IPlugBase& plug, std::shared_ptr<GainTraceBuffer> trace) {
  plug.AttachEditor(MakeShaperEditor(&plug, std::move(trace)));
}
