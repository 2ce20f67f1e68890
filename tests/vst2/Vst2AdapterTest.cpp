// The adapter linked into the test: what reaches the host when the editor
// moves a knob, how the host is identified and how its transport is read.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RuvoPlugAdapter.h"
#include "tests/vst2/VstTestHost.h"

using namespace vst2;
using namespace vst2test;

namespace {

// Has the signature of a module's entry point, so the test host can drive the linked adapter like
// a loaded one. Creation is finished before the record is handed out. The plug pointer is dropped
// here, and the tests get it back with FromEffect.
AEffect* LinkedEntry(audioMasterCallback callback) {
  PlugInstanceInfo info;
  info.host_callback = callback;
  IPlugVST* plug = MakePlug(info);
  plug->FinishCreation();
  return plug->GetEffect();
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Records what the plug-in shows and answers the window calls.
class RecordingEditor : public IGraphics {
 public:
  struct Shown {
    int index;
    double value;
    bool normalized;
  };
  // Both pointers lead to variables of the test and are not owned, so they must stay valid for as
  // long as the editor receives calls.
  explicit RecordingEditor(std::vector<Shown>* shown, void** parent) : shown_(shown), parent_(parent) {}
  int Width() const override { return 1261; }
  int Height() const override { return 155; }
  void ShowParameterValue(int index, double value, bool normalized) override {
    shown_->push_back({index, value, normalized});
  }
  // Notes the parent even when opening fails. A null parent is the way a test makes the window
  // fail to open.
  bool OpenWindow(void* parent) override {
    *parent_ = parent;
    open_ = parent != nullptr;
    return open_;
  }
  void CloseWindow() override { open_ = false; }
  bool WindowIsOpen() const override { return open_; }

 private:
  std::vector<Shown>* shown_;
  void** parent_;
  bool open_ = false;
};

class Vst2Adapter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The effect calls back into host, which is declared before it and therefore destroyed after
    // it.
    fx = std::make_unique<Effect>(host, &LinkedEntry);
    ASSERT_TRUE(*fx);
    plug = IPlugVST::FromEffect(fx->record());
    ASSERT_NE(plug, nullptr);
  }

  TestHost host;
  std::unique_ptr<Effect> fx;
  // Borrowed from the record in fx, so it must not be deleted here or used once fx is gone.
  IPlugVST* plug = nullptr;
};

}  // namespace

// The opcode in each row both selects the gesture and names the callback expected from it. Exactly
// one such call may arrive, so a doubled notification fails as well as a missing one.
TEST_F(Vst2Adapter, EditorGesturesReachTheHostCallback) {
  struct Row {
    const char* what;
    int32_t opcode;
    int index;
    float opt;
  };
  const Row table[] = {
      {"edit", audioMasterAutomate, 3, 0.25f},
      {"begin", audioMasterBeginEdit, 7, 0.0f},
      {"end", audioMasterEndEdit, 7, 0.0f},
      {"program", audioMasterUpdateDisplay, 0, 0.0f},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.what);
    host.ClearCalls();
    switch (r.opcode) {
      case audioMasterAutomate:
        plug->SetParameterFromEditor(r.index, r.opt);
        break;
      case audioMasterBeginEdit:
        plug->BeginHostEdit(r.index);
        break;
      case audioMasterEndEdit:
        plug->EndHostEdit(r.index);
        break;
      default:
        plug->InformHostOfProgramChange();
        break;
    }
    const std::vector<HostCall> calls = host.CallsWith(r.opcode);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].index, r.index);
    EXPECT_EQ(calls[0].opt, r.opt);
  }
  // The edit itself took effect.
  EXPECT_FLOAT_EQ(fx->Get(3), 0.25f);
}

TEST_F(Vst2Adapter, HostIsIdentifiedOnOpen) {
  struct Row {
    const char* product;
    intptr_t vendor_version;
    int host_id;
    int host_version;
  };
  // The vendor version is read as pairs of decimal digits, each stored in a byte of its own: 70300
  // is 7, 03, 00 and becomes 0x00070300. Negative or oversized versions give 0. An unknown name
  // gives host 0, while an empty one gives -1 and its version is ignored too.
  const Row table[] = {
      {"Ardour", 70300, 28, 0x00070300},
      {"REAPER", 10203, 1, 0x00010203},
      {"Cubase LIVE", 90000, 3, 0x00090000},
      {"Some Host", 0, 0, 0},
      {"Garbled", -5, 0, 0},
      {"Garbled", intptr_t(1) << 40, 0, 0},
      {"", 10000, -1, 0},                     // no name: not identified
      {"Audition 3", 30000, 17, 0x00030000},  // a stereo-only host: mono stays mono
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.product);
    // The answers must be in place before effOpen, where the host is identified, so each row has
    // its own host and effect.
    TestHost h;
    h.answers.product = r.product;
    h.answers.vendor_version = r.vendor_version;
    Effect e(h, &LinkedEntry);
    e.Dispatch(effOpen);
    IPlugVST* p = IPlugVST::FromEffect(e.record());
    EXPECT_EQ(p->GetHost(), r.host_id);
    EXPECT_EQ(p->GetHostVersion(), r.host_version);
    EXPECT_EQ(e.record()->numInputs, 1);
    EXPECT_EQ(e.record()->numOutputs, 1);
    EXPECT_TRUE(p->IsInChannelConnected(0));
    EXPECT_TRUE(p->IsOutChannelConnected(0));
  }
}

TEST_F(Vst2Adapter, UnterminatedProductStringIsCut) {
  TestHost h;
  h.answers.nonsense = true;  // 64 bytes of 'X', no terminator
  Effect e(h, &LinkedEntry);
  e.Dispatch(effOpen);
  // A cut string of X's is still a name, only an unknown one, so the result is 0 and not the -1 of
  // an empty name.
  EXPECT_EQ(IPlugVST::FromEffect(e.record())->GetHost(), 0);
}

TEST_F(Vst2Adapter, TransportIsReadOnlyWhereTheHostMarksItValid) {
  struct Row {
    const char* what;
    double sample_pos, tempo;
    int32_t numerator, denominator, flags;
    int expect_pos;
    double expect_tempo;
    int expect_num, expect_den;
  };
  const double huge = 1e300;
  // The position needs no flag: the row without flags still expects 100, but zero tempo and
  // signature. Positions round to the nearest sample, 100.4 to 100 and 100.5 to 101, and those
  // that are negative, NaN or too large for an int give 0. One bad half of a signature clears
  // both, as -3/4 and 3/-4 show.
  const Row table[] = {
      {"valid", 100.4, 120, 3, 4, kVstTempoValid | kVstTimeSigValid, 100, 120, 3, 4},
      {"rounded up", 100.5, 120, 3, 4, kVstTempoValid | kVstTimeSigValid, 101, 120, 3, 4},
      {"no flags", 100.0, 120, 3, 4, 0, 100, 0, 0, 0},
      {"negative", -3.0, -120, -3, 4, kVstTempoValid | kVstTimeSigValid, 0, 0, 0, 0},
      {"not numbers", kNaN, kNaN, 3, -4, kVstTempoValid | kVstTimeSigValid, 0, 0, 0, 0},
      {"huge", huge, std::numeric_limits<double>::infinity(), 7, 8, kVstTempoValid | kVstTimeSigValid, 0, 0, 7, 8},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.what);
    host.answers.time = VstTimeInfo{};
    host.answers.time.samplePos = r.sample_pos;
    host.answers.time.tempo = r.tempo;
    host.answers.time.timeSigNumerator = r.numerator;
    host.answers.time.timeSigDenominator = r.denominator;
    host.answers.time.flags = r.flags;
    host.ClearCalls();
    EXPECT_EQ(plug->GetSamplePos(), r.expect_pos);
    EXPECT_EQ(plug->GetTempo(), r.expect_tempo);
    // Starting at -1 shows that the zeros expected in some rows are really written.
    int num = -1, den = -1;
    plug->GetTimeSig(num, den);
    EXPECT_EQ(num, r.expect_num);
    EXPECT_EQ(den, r.expect_den);
    // The request filters: position, tempo, time signature.
    const std::vector<HostCall> calls = host.CallsWith(audioMasterGetTime);
    // Each getter asks the host once and for its own fields only, so the three calls arrive in the
    // order of the getters above.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].value, 0);
    EXPECT_EQ(calls[1].value, 0x400);
    EXPECT_EQ(calls[2].value, 0x2000);
  }
}

TEST_F(Vst2Adapter, FullTransportTakesOnlyValidFields) {
  VstTimeInfo& t = host.answers.time;
  t = VstTimeInfo{};
  t.samplePos = 4410;
  t.tempo = 90;
  t.ppqPos = 2.5;
  t.barStartPos = 2.0;
  t.cycleStartPos = 1;
  t.cycleEndPos = 9;
  t.timeSigNumerator = 6;
  t.timeSigDenominator = 8;
  // The host fills in the bar, cycle and signature fields above but does not mark them valid, so a
  // reader that ignores the flags would pick up 2.0, 1 and 6/8.
  t.flags = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;  // bars, cycle, signature not valid
  host.ClearCalls();
  ITimeInfo info;
  // The -1 marks tell a field left alone from one overwritten with zero.
  info.last_bar = -1;
  info.numerator = -1;
  plug->GetTime(&info);
  EXPECT_EQ(info.sample_pos, 4410);
  EXPECT_EQ(info.tempo, 90);
  EXPECT_EQ(info.ppq_pos, 2.5);
  EXPECT_EQ(info.last_bar, -1);  // untouched
  EXPECT_EQ(info.cycle_start, 0);
  EXPECT_EQ(info.numerator, -1);
  EXPECT_TRUE(info.transport_is_running);
  EXPECT_FALSE(info.transport_cycle);
  ASSERT_EQ(host.CallsWith(audioMasterGetTime).size(), 1u);
  // One request covers all the fields; its mask includes the tempo and signature bits, 0x400 and
  // 0x2000, that the single getters ask for separately.
  EXPECT_EQ(host.CallsWith(audioMasterGetTime)[0].value, 0x3E00);
}

// Without time information, the signature getter writes zeros over the caller's values instead of
// leaving them as they were.
TEST_F(Vst2Adapter, NoTransportFromTheHostGivesZeros) {
  host.answers.give_time = false;
  EXPECT_EQ(plug->GetSamplePos(), 0);
  EXPECT_EQ(plug->GetTempo(), 0.0);
  int num = -1, den = -1;
  plug->GetTimeSig(num, den);
  EXPECT_EQ(num, 0);
  EXPECT_EQ(den, 0);
}

TEST_F(Vst2Adapter, OfflineWhenTheHostSaysSo) {
  struct Row {
    intptr_t level;
    bool offline;
  };
  for (const Row& r :
       {Row{kVstProcessLevelOffline, true}, Row{kVstProcessLevelRealtime, false}, Row{0, false}, Row{-4, false}}) {
    // The level changes between checks on the same instance, so the answer has to follow the host
    // and not a value remembered from earlier. Zero and negative levels count as not offline.
    host.answers.process_level = r.level;
    EXPECT_EQ(plug->IsRenderingOffline(), r.offline) << r.level;
  }
}

TEST_F(Vst2Adapter, AttachedEditorSetsTheFlagRectangleAndWindowCalls) {
  std::vector<RecordingEditor::Shown> shown;
  void* parent = nullptr;
  // The test never deletes the editor. shown and parent are locals that end before the fixture's
  // effect does, so the editor's destructor must not touch them.
  plug->AttachEditor(new RecordingEditor(&shown, &parent));
  // Compares the whole flags word, so a change to any other capability flag fails here too.
  EXPECT_EQ(fx->record()->flags, 0x1019);
  ERect* rect = nullptr;
  EXPECT_EQ(fx->Dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->left, 0);
  // With top and left at zero, bottom and right are simply the editor's height and width.
  EXPECT_EQ(rect->bottom, 155);
  EXPECT_EQ(rect->right, 1261);
  EXPECT_EQ(fx->Dispatch(effEditGetRect, 0, 0, nullptr), 0);

  // Only an arbitrary non-null value: the recording editor stores it and compares it with null but
  // never dereferences it.
  void* window = reinterpret_cast<void*>(intptr_t(0x2a00001));
  EXPECT_EQ(fx->Dispatch(effEditOpen, 0, 0, window), 1);
  EXPECT_EQ(parent, window);
  EXPECT_TRUE(plug->GetGUI()->WindowIsOpen());
  EXPECT_EQ(fx->Dispatch(effEditClose), 1);
  EXPECT_FALSE(plug->GetGUI()->WindowIsOpen());
  EXPECT_EQ(fx->Dispatch(effEditOpen, 0, 0, nullptr), 0);  // the window could not open

  // Host changes are shown on the editor: normalised from setParameter,
  // plain from a text.
  shown.clear();
  // The window is closed by now, yet changes still have to reach the attached editor. The earlier
  // records are cleared so that the indices below count from this call.
  fx->Set(2, 0.5f);
  fx->StringToParam(5, "-25");
  // At least two, because further notifications are allowed; only the first two are checked, and
  // the ASSERT keeps the indexing in range.
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0].index, 2);
  EXPECT_EQ(shown[0].value, 0.5);
  EXPECT_TRUE(shown[0].normalized);
  EXPECT_EQ(shown[1].index, 5);
  EXPECT_EQ(shown[1].value, -25.0);
  EXPECT_FALSE(shown[1].normalized);
}
