// The adapter's answers that need a plug-in with an editor, groups, list
// parameters or failing parts: a small plug-in of the test's own, linked
// with the adapter, still driven through the interfaces a host uses.

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "formats/vst3/IPlugVST3.h"
#include "tests/vst3/TestHost.h"

using namespace testhost;

namespace {

// Kept by the test and not by the editor, so the counts can be read without reaching into the
// plug-in.
struct EditorLog {
  void* parent = nullptr;
  int opened = 0, closed = 0;
  std::vector<std::pair<int, double>> shown;
};

// Opens no real window: it stores the parent pointer without using it, which lets the tests pass
// made-up window handles.
class FakeEditor : public IGraphics {
 public:
  explicit FakeEditor(EditorLog* log) : log_(log) {}
  int Width() const override { return 1261; }
  int Height() const override { return 155; }
  void ShowParameterValue(int index, double value, bool normalized) override {
    // Values sent in plain units are left out, so the log holds normalised ones only.
    if (normalized) log_->shown.emplace_back(index, value);
  }
  bool OpenWindow(void* parent) override {
    log_->parent = parent;
    ++log_->opened;
    open_ = true;
    return true;
  }
  void CloseWindow() override {
    ++log_->closed;
    open_ = false;
  }
  bool WindowIsOpen() const override { return open_; }

 private:
  EditorLog* log_;
  bool open_ = false;
};

// The base identity for all plug-ins here; the variants below copy it and change single fields.
// The count of 4 matches the parameters TestPlug sets up.
PlugIdentity TestIdentity() {
  PlugIdentity id;
  id.effect_name = "Adapter Test";
  id.manufacturer_name = "Test";
  id.version = 0x00010000;
  id.unique_code = FourCC("Tst1");
  id.manufacturer_code = FourCC("Test");
  id.parameter_count = 4;
  id.channel_config = "1-1";
  id.preset_count = 1;
  return id;
}

// What the plug-in should do wrong, to see the adapter contain it.
struct Faults {
  // TestPlug holds a pointer to this struct and reads it on each call, so a test can switch a
  // fault on and off while the plug-in lives.
  bool throw_in_parameter_changed = false;
  bool throw_in_process = false;
  bool throw_in_reset = false;
  // -1 matches no real block size, so by default none is refused.
  int refuse_block_size = -1;
};

// One parameter of each kind, two named groups and one parameter without a group, so the listing
// test meets each case. The log and the faults belong to the test and must outlive the plug-in.
class TestPlug : public IPlugVST3 {
 public:
  TestPlug(EditorLog* log, Faults* faults, bool with_editor)
      : IPlugVST3(PlugInstanceInfo{}, TestIdentity()), faults_(faults) {
    GetParam(0)->InitDouble("Gain", 0.0, -12.0, 12.0, 0.1, "dB", "Level");
    GetParam(1)->InitBool("Invert", false, "", "Level");
    GetParam(1)->SetDisplayText(0, "normal");
    GetParam(1)->SetDisplayText(1, "inverted");
    GetParam(2)->InitEnum("Mode", 1, 3, "", "Shape");
    GetParam(2)->SetDisplayText(0, "soft");
    GetParam(2)->SetDisplayText(1, "medium");
    GetParam(2)->SetDisplayText(2, "hard");
    GetParam(3)->InitInt("Steps", 3, 0, 10);
    GetParam(3)->SetAutomatable(false);
    if (with_editor) AttachEditor(new FakeEditor(log));
    // Plain values in parameter order, equal to the defaults above: 0 dB, not inverted, "medium"
    // and 3 steps.
    AddPreset("Only", {0.0, 0.0, 1.0, 3.0});
  }
  void Reset() override {
    // Thrown before the base class runs, so its Reset has done nothing when the adapter catches
    // the exception.
    if (faults_->throw_in_reset) throw std::runtime_error("Output sampling rate is 0");
    IPlugVST3::Reset();
  }
  void ParameterChanged(int index) override {
    // A call that throws is not counted, so changed holds completed notifications only.
    if (faults_->throw_in_parameter_changed) throw std::out_of_range("value out of range");
    ++changed[index];
  }
  void ProcessBlock(double** in, double** out, int frames) override {
    if (faults_->throw_in_process) throw std::runtime_error("Input port 0 is not connected");
    IPlugVST3::ProcessBlock(in, out, frames);
  }
  void SetMaxBlockSize(int n) override {
    // Fails like an allocation that is too large, but for one size only, so a return to the
    // earlier size still works.
    if (n == faults_->refuse_block_size) throw std::bad_alloc();
    IPlugVST3::SetMaxBlockSize(n);
  }
  void OnGUIOpen() override { ++gui_opened; }
  void OnGUIClose() override { ++gui_closed; }
  void OnWindowResize() override { ++resized; }

  int changed[4] = {};
  int gui_opened = 0, gui_closed = 0, resized = 0;

 private:
  Faults* faults_;
};

// Stands for the host's window. It copies the rectangle, since the pointer need not stay valid
// after the call.
class Frame : public HostObject<IPlugFrame> {
 public:
  tresult resizeView(IPlugView* view, ViewRect* rect) override {
    last_view = view;
    last_rect = *rect;
    return kResultOk;
  }
  IPlugView* last_view = nullptr;
  ViewRect last_rect{};
};

// Only popup matters here; the start value (-1, -1) shows that no menu was opened.
class Menu : public HostObject<IContextMenu> {
 public:
  int32 getItemCount() override { return 0; }
  tresult getItem(int32, Item&, IContextMenuTarget**) override { return kResultFalse; }
  tresult addItem(const Item&, IContextMenuTarget*) override { return kResultOk; }
  tresult removeItem(const Item&, IContextMenuTarget*) override { return kResultOk; }
  tresult popup(UCoord x, UCoord y) override {
    popped_at = {x, y};
    return kResultOk;
  }
  std::pair<int, int> popped_at{-1, -1};
};

// A handler that also offers context menus.
class MenuHandler : public RecordingHandler, public IComponentHandler3 {
 public:
  // The second interface is answered here and counted on the shared refs; other requests go to the
  // recording handler.
  tresult queryInterface(const TUID iid, void** obj) override {
    if (UidEquals(iid, IComponentHandler3::iid)) {
      ++refs;
      *obj = static_cast<IComponentHandler3*>(this);
      return kResultOk;
    }
    return RecordingHandler::queryInterface(iid, obj);
  }
  // Both base classes declare addRef and release. Sending them to one counter means a reference
  // taken through one interface can be given back through the other.
  uint32 addRef() override { return RecordingHandler::addRef(); }
  uint32 release() override { return RecordingHandler::release(); }
  IContextMenu* createContextMenu(IPlugView* view, const ParamID* id) override {
    menu_view = view;
    // A null id means the menu is for no parameter; it is stored as 0xFFFFFFFF to stay apart from
    // parameter 0.
    menu_param = id ? *id : 0xFFFFFFFF;
    // The caller receives a reference of its own on top of the one the member starts with, and has
    // to release it.
    ++menu.refs;
    return &menu;
  }
  Menu menu;
  IPlugView* menu_view = nullptr;
  ParamID menu_param = 0;
};

class AdapterTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(true); }
  void TearDown() override {
    // Terminate comes before the last release. The expected 0 also catches a view or a test that
    // kept a reference to the plug-in.
    plug->terminate();
    EXPECT_EQ(static_cast<IComponent*>(plug)->release(), 0u);
  }
  // Brings the plug-in to the point where Block can run: initialised, set up for 64-bit samples in
  // blocks of 64 at 48 kHz, and mono in and out.
  void Make(bool with_editor) {
    plug = new TestPlug(&log, &faults, with_editor);
    ASSERT_EQ(plug->initialize(&host), kResultOk);
    SpeakerArrangement mono = speaker::kMono;
    ProcessSetup setup{kOffline, kSample64, 64, 48000.0};
    ASSERT_EQ(plug->setupProcessing(setup), kResultOk);
    plug->setBusArrangements(&mono, 1, &mono, 1);
  }
  // Runs one block of 64 doubles, the format and size agreed in Make, so out must have room for
  // 64. Leaving out changes or context passes null, as for a block without automation or transport
  // data.
  tresult Block(double* out, IParameterChanges* changes = nullptr, ProcessContext* context = nullptr) {
    in_ptr = in;
    out_ptr = out;
    in_bus.num_channels = out_bus.num_channels = 1;
    in_bus.channel_buffers64 = &in_ptr;
    out_bus.channel_buffers64 = &out_ptr;
    ProcessData data{};
    data.symbolic_sample_size = kSample64;
    data.num_samples = 64;
    data.num_inputs = data.num_outputs = 1;
    data.inputs = &in_bus;
    data.outputs = &out_bus;
    data.input_parameter_changes = changes;
    data.process_context = context;
    return plug->process(data);
  }

  EditorLog log;
  Faults faults;
  HostApplication host{"Ardour"};
  TestPlug* plug = nullptr;
  // The remaining 61 samples are zero. The first two are compared later to see that the input came
  // through.
  double in[64] = {0.5, -0.25, 1.0};
  double* in_ptr = nullptr;
  double* out_ptr = nullptr;
  AudioBusBuffers in_bus{}, out_bus{};
};

TEST_F(AdapterTest, HostIsIdentifiedByName) { EXPECT_EQ(plug->GetHost(), 28); }

TEST_F(AdapterTest, ListParametersGroupsAndFlags) {
  // TestPlug's four parameters come after two the adapter adds, so its parameter 0 has index 2 but
  // still id 0.
  ASSERT_EQ(plug->getParameterCount(), 6);
  // In the flags 1 means automatable and 8 means list, so the switch and the enum have 9, and
  // "Steps", made non-automatable, has 0. Step counts are one less than the number of values: 1
  // for the switch, 2 for the three modes. "Steps" reports 0 despite its integer range.
  struct Case {
    int index;
    ParamID id;
    int32 steps;
    int32 flags;
    UnitID unit;
    const char* units;
  } cases[] = {
      {2, 0, 0, 1, 1, "dB"},
      {3, 1, 1, 9, 1, ""},
      {4, 2, 2, 9, 2, ""},
      {5, 3, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    ParameterInfo info{};
    ASSERT_EQ(plug->getParameterInfo(c.index, info), kResultOk);
    EXPECT_EQ(info.id, c.id) << c.index;
    EXPECT_EQ(info.step_count, c.steps) << c.index;
    EXPECT_EQ(info.flags, c.flags) << c.index;
    EXPECT_EQ(info.unit_id, c.unit) << c.index;
    EXPECT_EQ(Text(info.units), c.units) << c.index;
  }
  // The root plus one unit per distinct group: "Level" is named by two parameters but appears
  // once. A parent of -1 means none, and parameters without a group belong to unit 0.
  ASSERT_EQ(plug->getUnitCount(), 3);
  struct UnitCase {
    int32 index;
    const char* name;
    UnitID parent;
  } units[] = {{0, "Root Unit", -1}, {1, "Level", 0}, {2, "Shape", 0}};
  for (const UnitCase& u : units) {
    UnitInfo info{};
    ASSERT_EQ(plug->getUnitInfo(u.index, info), kResultOk);
    EXPECT_EQ(info.id, u.index);
    EXPECT_EQ(Text(info.name), u.name);
    EXPECT_EQ(info.parent_unit_id, u.parent);
  }
  UnitInfo info{};
  // Valid indices are 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(plug->getUnitInfo(3, info), kResultFalse);
  String128 text{};
  // The value is normalised: 1.0 times 2 steps is entry 2, the last text.
  ASSERT_EQ(plug->getParamStringByValue(2, 1.0, text), kResultOk);
  EXPECT_EQ(Text(text), "hard");
}

TEST_F(AdapterTest, QueuedChangesReachTheEditorAndTheEffectOncePerPoint) {
  ParameterChanges changes;
  changes.Add(0, 0, 0.1);
  changes.Add(0, 10, 0.75);
  double out[64];
  // Drops whatever was shown during initialisation, so the two entries checked below can come only
  // from the queued points.
  log.shown.clear();
  ASSERT_EQ(Block(out, &changes), kResultOk);
  EXPECT_EQ(plug->changed[0], 2);    // once from the preset at initialise, once at the start
  ASSERT_EQ(Block(out), kResultOk);  // the second point is due at sample 64, this block's first
  EXPECT_EQ(plug->changed[0], 3);
  ASSERT_EQ(log.shown.size(), 2u);
  EXPECT_EQ(log.shown[0], std::make_pair(0, 0.1));
  EXPECT_EQ(log.shown[1], std::make_pair(0, 0.75));
}

TEST_F(AdapterTest, EditorViewOpensOnlyInAnX11Window) {
  IPlugView* view = plug->createView("editor");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultFalse);
  // The refusal has to come before any side effect, so the plug-in's open hook must not have run.
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x1234), "HWND"), kResultFalse);
  EXPECT_EQ(plug->gui_opened, 0);
  ViewRect size{};
  ASSERT_EQ(view->getSize(&size), kResultTrue);
  // Taken from the editor's width and height; with a rectangle starting at 0, right and bottom
  // equal them.
  EXPECT_EQ(size.right, 1261);
  EXPECT_EQ(size.bottom, 155);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(0x1234), "X11EmbedWindowID"), kResultTrue);
  EXPECT_EQ(log.parent, reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(plug->gui_opened, 1);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(log.closed, 1);
  EXPECT_EQ(plug->gui_closed, 1);
  EXPECT_EQ(view->release(), 0u);
  EXPECT_EQ(log.closed, 1);  // a removed view does not close twice
}

TEST_F(AdapterTest, ResizeGoesThroughTheFirstViewsFrame) {
  IPlugView* view = plug->createView("editor");
  Frame frame;
  view->setFrame(&frame);
  // The plug-in cannot resize the host's window itself, so the request has to arrive at the frame
  // with the view it concerns.
  plug->ResizeGraphics(300, 100);
  EXPECT_EQ(frame.last_view, view);
  EXPECT_EQ(frame.last_rect.right, 300);
  EXPECT_EQ(frame.last_rect.bottom, 100);
  ViewRect rect{0, 0, 300, 100};
  // The first call confirms the requested 300 by 100 and triggers OnWindowResize. The second
  // brings the same size again and must not trigger it.
  EXPECT_EQ(view->onSize(&rect), kResultOk);
  EXPECT_EQ(view->onSize(&rect), kResultOk);
  EXPECT_EQ(plug->resized, 1);  // only the size it asked for
  view->release();
}

TEST_F(AdapterTest, EditsAndContextMenusGoToTheHandler) {
  MenuHandler handler;
  ASSERT_EQ(plug->setComponentHandler(&handler), kResultTrue);
  EXPECT_FALSE(plug->PopupHostContextMenuForParam(1, 10, 20));  // no view yet
  // The host has to see an edit as begin, perform, end, logged as 'b', 'p' and 'e', with the
  // normalised 0.25 passed on unchanged.
  plug->BeginHostEdit(0);
  plug->SetParameterFromEditor(0, 0.25);
  plug->EndHostEdit(0);
  ASSERT_EQ(handler.calls.size(), 3u);
  EXPECT_EQ(handler.calls[0].kind, 'b');
  EXPECT_EQ(handler.calls[1].kind, 'p');
  EXPECT_EQ(handler.calls[1].value, 0.25);
  EXPECT_EQ(handler.calls[2].kind, 'e');

  IPlugView* view = plug->createView("editor");
  // Read after the view exists, so the comparison below covers just the menu call, including the
  // reference taken when it asks for IComponentHandler3.
  const uint32 refs_before = handler.refs;
  EXPECT_TRUE(plug->PopupHostContextMenuForParam(1, 10, 20));
  EXPECT_EQ(handler.menu_view, view);
  EXPECT_EQ(handler.menu_param, 1u);
  EXPECT_EQ(handler.menu.popped_at, std::make_pair(10, 20));
  EXPECT_EQ(handler.menu.refs, 1u);  // released after use
  EXPECT_EQ(handler.refs, refs_before);

  // A new latency must be announced, not just stored: the host is asked to restart with 8, the
  // VST3 flag for changed latency.
  plug->SetLatency(64);
  EXPECT_EQ(handler.calls.back().kind, 'r');
  EXPECT_EQ(handler.calls.back().value, 8.0);
  EXPECT_EQ(plug->getLatencySamples(), 64u);
  view->release();
  // The handler is a local object and is gone before TearDown runs, so the plug-in has to let go
  // of it here. A count of 1 means only the starting reference is left.
  plug->setComponentHandler(nullptr);
  EXPECT_EQ(handler.refs, 1u);
}

TEST_F(AdapterTest, TimeQueriesAnswerFromTheLastContext) {
  ProcessContext context{};
  // Playing is set and the cycle flag is not, which is what the two transport checks below read
  // back.
  context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
  context.tempo = 132.5;
  context.time_sig_numerator = 7;
  context.time_sig_denominator = 8;
  context.project_time_samples = 96000;
  double out[64];
  ASSERT_EQ(Block(out, nullptr, &context), kResultOk);
  EXPECT_EQ(plug->GetTempo(), 132.5);
  EXPECT_EQ(plug->GetSamplePos(), 96000);
  int num = 0, den = 0;
  plug->GetTimeSig(num, den);
  EXPECT_EQ(num, 7);
  EXPECT_EQ(den, 8);
  ITimeInfo info;
  plug->GetTime(&info);
  EXPECT_TRUE(info.transport_is_running);
  EXPECT_FALSE(info.transport_cycle);
  // Offline comes from the setup in Make; the realtime setup that follows must replace it.
  EXPECT_TRUE(plug->IsRenderingOffline());
  ProcessSetup realtime{kRealtime, kSample64, 64, 48000.0};
  ASSERT_EQ(plug->setupProcessing(realtime), kResultOk);
  EXPECT_FALSE(plug->IsRenderingOffline());
}

TEST_F(AdapterTest, ExceptionsStopAtTheAdapter) {
  double out[64];
  ParameterChanges changes;
  changes.Add(0, 0, 0.9);
  faults.throw_in_parameter_changed = true;
  // The exception starts in a parameter callback inside process and must come back as a result
  // code. out was never filled, so the zeros below have to be written by the adapter.
  EXPECT_EQ(Block(out, &changes), kResultFalse);
  for (double v : out) ASSERT_EQ(v, 0.0);  // a failed block is silent, not garbage
  faults.throw_in_parameter_changed = false;

  faults.throw_in_process = true;
  // Filled with 5.0 so that old zeros from the block before cannot pass for silence.
  std::fill(std::begin(out), std::end(out), 5.0);
  EXPECT_EQ(Block(out), kResultFalse);
  for (double v : out) ASSERT_EQ(v, 0.0);
  faults.throw_in_process = false;
  // The same instance works again once the fault is off, so a failed block must not leave it
  // unusable.
  EXPECT_EQ(Block(out), kResultOk);
  EXPECT_EQ(out[0], 0.5);  // the default block copies the input

  MemoryStream stream;
  faults.throw_in_parameter_changed = true;
  IEditController* controller = plug;
  // Saving succeeds with the fault still on, while loading and initialising fail, because those
  // two notify the plug-in of parameter values.
  ASSERT_EQ(controller->getState(&stream), kResultOk);
  stream.Rewind();
  EXPECT_EQ(controller->setState(&stream), kResultFalse);
  EXPECT_EQ(plug->initialize(&host), kResultFalse);
  faults.throw_in_parameter_changed = false;
}

TEST_F(AdapterTest, FailedSetupsKeepTheRateAndBlockSize) {
  faults.throw_in_reset = true;
  // Rate and block size both differ from those in Make. A failure in Reset must therefore bring
  // both back, to 48000 and 64, not just one of them.
  ProcessSetup setup{kOffline, kSample64, 128, 96000.0};
  EXPECT_EQ(plug->setupProcessing(setup), kResultFalse);
  EXPECT_EQ(plug->GetSampleRate(), 48000.0);
  EXPECT_EQ(plug->GetBlockSize(), 64);
  faults.throw_in_reset = false;

  // The second failure strikes in SetMaxBlockSize instead of Reset. The setup still asks for
  // 96000, so a rate taken over early and not restored would show.
  faults.refuse_block_size = 4096;
  setup.max_samples_per_block = 4096;
  EXPECT_EQ(plug->setupProcessing(setup), kResultFalse);
  EXPECT_EQ(plug->GetSampleRate(), 48000.0);
  EXPECT_EQ(plug->GetBlockSize(), 64);
  double out[64];
  EXPECT_EQ(Block(out), kResultOk);  // still processes at the old setup
  EXPECT_EQ(out[1], -0.25);
}

// Mono or stereo, as "1-1 2-2" allows.
class TwoWayPlug : public IPlugVST3 {
 public:
  static PlugIdentity Identity() {
    PlugIdentity id = TestIdentity();
    id.channel_config = "1-1 2-2";
    id.parameter_count = 0;
    // With no parameters and no presets, what remains in the parameter list is the adapter's own.
    id.preset_count = 0;
    return id;
  }
  TwoWayPlug() : IPlugVST3(PlugInstanceInfo{}, Identity()) {}
};

TEST(AdapterArrangementTest, AllowedArrangementsReplaceTheMainBusesInPlace) {
  auto* plug = new TwoWayPlug;
  HostApplication host;
  ASSERT_EQ(plug->initialize(&host), kResultOk);
  EXPECT_EQ(plug->getParameterCount(), 1);  // Bypass only: no preset slots
  BusInfo info{};
  ASSERT_EQ(plug->getBusInfo(kAudio, kInput, 0, info), kResultOk);
  EXPECT_EQ(Text(info.name), "Main Input");
  // Before the host picks an arrangement the bus has the wider of the two allowed widths.
  EXPECT_EQ(info.channel_count, 2);
  SpeakerArrangement mono = speaker::kMono, stereo = speaker::kStereo, arrangement = 0;
  // The rows run in order on one plug-in, each starting from the state the last one left. Mono in
  // with stereo out matches neither "1-1" nor "2-2", so it is refused and the mono bus from the
  // first row stays. The third row then widens it to stereo.
  struct Case {
    SpeakerArrangement* in;
    SpeakerArrangement* out;
    tresult expected;
    SpeakerArrangement input_after;
    const char* input_name_after;
  } cases[] = {
      {&mono, &mono, kResultTrue, speaker::kMono, "Input"},
      {&mono, &stereo, kResultFalse, speaker::kMono, "Input"},
      {&stereo, &stereo, kResultTrue, speaker::kStereo, "Input"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plug->setBusArrangements(c.in, 1, c.out, 1), c.expected);
    ASSERT_EQ(plug->getBusArrangement(kInput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, c.input_after);
    ASSERT_EQ(plug->getBusInfo(kAudio, kInput, 0, info), kResultOk);
    EXPECT_EQ(Text(info.name), c.input_name_after);
    EXPECT_EQ(info.flags, BusInfo::kDefaultActive);
    // Still one bus per direction after each call: the old one is replaced, and nothing is
    // appended.
    EXPECT_EQ(plug->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(plug->getBusCount(kAudio, kOutput), 1);
  }
  plug->terminate();
  EXPECT_EQ(plug->getBusCount(kAudio, kInput), 0);  // terminate drops the buses
  EXPECT_EQ(static_cast<IComponent*>(plug)->release(), 0u);
}

// A host's event list. getEvent checks the index on both sides and leaves the event untouched when
// it is out of range.
class Events : public HostObject<IEventList> {
 public:
  int32 getEventCount() override { return static_cast<int32>(events.size()); }
  tresult getEvent(int32 index, Event& e) override {
    if (index < 0 || index >= getEventCount()) return kResultFalse;
    e = events[static_cast<size_t>(index)];
    return kResultOk;
  }
  tresult addEvent(Event& e) override {
    events.push_back(e);
    return kResultOk;
  }
  std::vector<Event> events;
};

// Receives MIDI and stores each message in order of arrival. It has no parameters, so a block
// needs nothing but events.
class MidiPlug : public IPlugVST3 {
 public:
  static PlugIdentity Identity() {
    PlugIdentity id = TestIdentity();
    id.parameter_count = 0;
    id.receives_midi = true;
    return id;
  }
  MidiPlug() : IPlugVST3(PlugInstanceInfo{}, Identity()) {}
  void ProcessMidiMsg(const IMidiMsg& msg) override { received.push_back(msg); }
  std::vector<IMidiMsg> received;
};

TEST(AdapterMidiTest, NotesBecomeMidiMessagesAndOtherEventsAreIgnored) {
  auto* plug = new MidiPlug;
  HostApplication host;
  ASSERT_EQ(plug->initialize(&host), kResultOk);
  ASSERT_EQ(plug->getBusCount(kEvent, kInput), 1);
  BusInfo info{};
  ASSERT_EQ(plug->getBusInfo(kEvent, kInput, 0, info), kResultOk);
  EXPECT_EQ(Text(info.name), "MIDI Input");
  Events events;
  Event on{};
  on.type = Event::kNoteOnEvent;
  on.sample_offset = 12;
  // Channel 3, pitch 60 and velocity 0.5. The status byte is 0x90 for note-on with the channel in
  // the low four bits, so 0x93.
  on.note_on = NoteOnEvent{3, 60, 0.0f, 0.5f, 0, -1};
  Event off{};
  off.type = Event::kNoteOffEvent;
  off.sample_offset = 40;
  // The release velocity is 1.0, yet the message is expected to carry 0, so it is not passed on.
  // The status is 0x80 plus channel 3, or 0x83.
  off.note_off = NoteOffEvent{3, 60, 1.0f, -1, 0.0f};
  Event other{};
  other.type = 7;
  events.addEvent(on);
  // Placed between the two notes, so an unknown type must be skipped without ending the loop over
  // the list.
  events.addEvent(other);
  events.addEvent(off);
  // The rest stays zero: no samples, no buses and null buffers. The events must still be
  // delivered.
  ProcessData data{};
  data.symbolic_sample_size = kSample32;
  data.input_events = &events;
  ASSERT_EQ(plug->process(data), kResultOk);
  ASSERT_EQ(plug->received.size(), 2u);
  EXPECT_EQ(plug->received[0].status, 0x93);
  EXPECT_EQ(plug->received[0].data1, 60);
  EXPECT_EQ(plug->received[0].data2, 63);  // trunc(0.5 * 127)
  EXPECT_EQ(plug->received[0].offset, 12);
  EXPECT_EQ(plug->received[1].status, 0x83);
  EXPECT_EQ(plug->received[1].data2, 0);
  EXPECT_EQ(plug->received[1].offset, 40);
  plug->terminate();
  EXPECT_EQ(static_cast<IComponent*>(plug)->release(), 0u);
}

TEST(AdapterWithoutEditorTest, TheViewRefusesEverything) {
  EditorLog log;
  Faults faults;
  auto* plug = new TestPlug(&log, &faults, false);
  // A view is handed out even when there is no editor, so the refusals have to come from its
  // methods.
  IPlugView* view = plug->createView("editor");
  ViewRect size{};
  EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultFalse);
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x1), "X11EmbedWindowID"), kResultFalse);
  EXPECT_EQ(view->getSize(&size), kResultFalse);
  EXPECT_EQ(view->release(), 0u);
  // This plug-in was never initialised, so it is released without terminate. The count of 0 shows
  // that the released view gave back any hold on it.
  EXPECT_EQ(static_cast<IComponent*>(plug)->release(), 0u);
}

}  // namespace
