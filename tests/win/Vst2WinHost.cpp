// The VST2 DLL under a Windows host of our own, run by Wine:
//   vst2_win_host <module>                      the binary-interface checks
//   vst2_win_host <module> render <in> <out> <block> [index=value,...]
//   vst2_win_host <module> monitor-scale <out.ppm>
//                                               the editor on a 192 dpi desktop
//   vst2_win_host <module> editor <out-dir>     the editor in a window (WinEditor.h)
// The render reads and writes raw 64-bit samples for the comparison with the
// Linux module.

#include <cmath>
#include <thread>
#include <utility>

#include "tests/vst2/VstTestHost.h"
#include "tests/win/WinCheck.h"
#include "tests/win/WinEditor.h"

using namespace vst2;
using namespace vst2test;
using wincheck::Library;

namespace {

// Packs the first character into the top byte and the fourth into the lowest, so "VstP" becomes
// 0x56737450. The text must hold at least four characters, and plain ASCII keeps each byte from
// sign-extending into its neighbours.
int32_t FourChars(const char* c) { return (c[0] << 24) | (c[1] << 16) | (c[2] << 8) | c[3]; }

// Widens the 32-bit click signal without changing a value. The 64-bit and 32-bit paths can
// therefore be fed the same input, since narrowing it back to float later is exact.
std::vector<double> Clicks(int frames) {
  const std::vector<float> clicks = ClickSignal(frames);
  return std::vector<double>(clicks.begin(), clicks.end());
}

// Copies the eight bytes instead of casting the pointer, so the offset needs no alignment. A read
// that would pass the end gives 0.0, which looks like a stored zero, so callers check the chunk
// size separately.
double ReadDouble(const std::vector<uint8_t>& bytes, size_t at) {
  double v = 0.0;
  if (at + 8 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 8);
  return v;
}

// ---- cases ---------------------------------------------------------------

void ExportsBothEntryPointsOnly(const std::string& path) {
  Library library(path);
  if (!CHECK(library.Loaded())) return;
  TestHost host;
  CHECK(library.Symbol<void*>("VSTPluginMain") != nullptr);
  CHECK(library.Symbol<void*>("main") != nullptr);
  // These names must stay out of the export table, so a lookup that finds one of them is a
  // failure.
  for (const char* name : {"GetPluginFactory", "InitDll", "VSTMainAlias", "_Z8MakePlugRK16PlugInstanceInfo"})
    CHECK(library.Symbol<void*>(name) == nullptr);
  // Both effects stay alive together, one made through each entry point. That is what makes the
  // comparison of their records meaningful: separate instances, yet the same plug-in identity.
  Effect a(host, library.Symbol<VstPluginMainProc>("VSTPluginMain"));
  Effect b(host, library.Symbol<VstPluginMainProc>("main"));
  if (!CHECK(a && b)) return;
  CHECK(a.record() != b.record());
  CHECK_EQ(b.record()->uniqueID, a.record()->uniqueID);
}

// CHECK hands back its condition, so the resources are looked up only through the handle of a
// library that did load.
void CarriesTheEditorPicturesAsPngResources(const std::string& path) {
  Library library(path);
  if (CHECK(library.Loaded())) wincheck::CheckPngResources(library.handle());
}

// Compares the fields a host reads from the record before any dispatch, then the texts it asks for
// by opcode. The counts are relied on elsewhere here: 12 parameters and 2 programs set the limits
// used by the bad-input case.
void RecordDescribesTheEffect(const std::string& path) {
  LoadedModule module(path);
  TestHost host;
  Effect fx(host, module.EntryPoint());
  if (!CHECK(static_cast<bool>(fx))) return;
  const AEffect* e = fx.record();
  CHECK_EQ(e->magic, FourChars("VstP"));
  CHECK_EQ(e->numPrograms, 2);
  CHECK_EQ(e->numParams, 12);
  CHECK_EQ(e->numInputs, 1);
  CHECK_EQ(e->numOutputs, 1);
  // The editor bit is masked out first, so the remaining flags must match exactly whether or not
  // the module offers an editor.
  CHECK_EQ(e->flags & ~effFlagsHasEditor, 0x1018);
  CHECK_EQ(e->uniqueID, FourChars("Rvts"));
  CHECK_EQ(e->version, 10000);
  CHECK_EQ(e->initialDelay, 0);
  CHECK(e->ioRatio == 1.0f);
  fx.Start();
  char buffer[256] = {};
  struct Name {
    int32_t opcode;
    const char* text;
  } names[] = {{effGetEffectName, "RuvoTransientShaper"}, {effGetVendorString, "Harlwick"}};
  for (const Name& n : names) {
    CHECK_EQ(fx.Dispatch(n.opcode, 0, 0, buffer), 1);
    CHECK_EQ(std::string(buffer), n.text);
  }
  CHECK_EQ(fx.Dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstTimeInfo")), 1);
  // A capability question without a text must be answered with 0 rather than read through the null
  // pointer.
  CHECK_EQ(fx.Dispatch(effCanDo, 0, 0, nullptr), 0);
}

// Checks the default texts on one effect, then typed entry on a new effect for each row. Names,
// labels and displays are compared as exact strings, so a changed number of decimals fails as
// well.
void ParameterTextsAndStringEntry(const std::string& path) {
  LoadedModule module(path);
  TestHost host;
  struct Texts {
    int index;
    const char* name;
    const char* label;
    const char* display;
  } table[] = {
      {0, "Power", "ms", "10.0"},   {1, "Attack", "ms", "10.0"},        {2, "Attack Ratio", "%", "10.0"},
      {3, "Release", "ms", "10.0"}, {4, "Release Ratio", "%", "100.0"}, {5, "Threshold", "dB", "-30.0"},
      {6, "Slope", "-", "2.0"},     {7, "Softness", "-", "-2.0"},       {8, "Color", "-", "0.00"},
      {9, "Quality", "-", "0.10"},  {10, "Makeup Gain", "dB", "0.0"},   {11, "Dry/Wet", "-", "1.00"},
  };
  {
    Effect fx(host, module.EntryPoint());
    if (!CHECK(static_cast<bool>(fx))) return;
    fx.Start();
    for (const Texts& t : table) {
      CHECK_EQ(fx.Text(effGetParamName, t.index), t.name);
      CHECK_EQ(fx.Text(effGetParamLabel, t.index), t.label);
      CHECK_EQ(fx.Text(effGetParamDisplay, t.index), t.display);
    }
    // Get returns the normalized value, not the displayed one. Typed entry below clamps Threshold
    // to -60 and -20, so its default of -30 dB lies at (-30 + 60) / 40 = 0.75.
    CHECK(fx.Get(5) == 0.75f);
    fx.Set(1, 0.5f);
    CHECK_EQ(fx.Text(effGetParamDisplay, 1), "25.8");
  }
  // An answer of 1 means the text was taken, 0 that it was refused. A number outside the range is
  // taken and clamped, as "5" to -20.0 and "-100" to -60.0. Leading spaces, a plus sign, an
  // exponent and trailing words are accepted.
  struct Entry {
    int index;
    const char* text;
    intptr_t answer;
    const char* display_after;
  } entries[] = {
      {5, "5", 1, "-20.0"},        {5, "-45.5", 1, "-45.5"}, {5, "-100", 1, "-60.0"}, {0, "  +50", 1, "50.0"},
      {11, "0.25 wet", 1, "0.25"}, {10, "1e1", 1, "10.0"},   {5, "abc", 0, "-30.0"},  {5, "", 0, "-30.0"},
      {5, "nan", 0, "-30.0"},      {5, "-inf", 0, "-30.0"},  // no finite number
  };
  for (const Entry& t : entries) {
    // Every row needs its own effect: the refused entries expect Threshold still at its default
    // -30.0, which an earlier accepted row would have moved.
    Effect e(host, module.EntryPoint());
    if (!CHECK(static_cast<bool>(e))) return;
    e.Start();
    CHECK_EQ(e.StringToParam(t.index, t.text), t.answer);
    CHECK_EQ(e.Text(effGetParamDisplay, t.index), t.display_after);
  }
}

// Covers the layout of a saved program, loading it with and without its header, the bank, and
// damaged or out-of-range data. Chunks are compared byte for byte, so a change to the layout or to
// the defaults shows up here.
void ChunksRoundTripAndAreClamped(const std::string& path) {
  LoadedModule module(path);
  TestHost host;
  Effect fx(host, module.EntryPoint());
  if (!CHECK(static_cast<bool>(fx))) return;
  fx.Start();
  const std::vector<uint8_t> defaults = fx.GetChunk(false);
  // An 8-byte header and twelve 8-byte doubles: 8 + 12 * 8 = 104.
  CHECK_EQ(defaults.size(), 104u);
  const std::vector<uint8_t> header = {0x74, 0x66, 0x66, 0x70, 0x00, 0x00, 0x01, 0x00};
  CHECK(defaults.size() >= 8 && std::vector<uint8_t>(defaults.begin(), defaults.begin() + 8) == header);
  // The chunk stores the values in their displayed units, not normalized: Threshold is -30 here
  // while Get returns 0.75. It is the sixth double, at offset 8 + 8 * 5 = 48.
  const double values[] = {10, 10, 10, 10, 100, -30, 2, -2, 0, 0.1, 0, 1};
  for (int i = 0; i < 12; ++i) CHECK_EQ(ReadDouble(defaults, 8 + 8 * static_cast<size_t>(i)), values[i]);
  // The bank's size depends on the program names it carries; the Linux bank test renames one to a
  // name three characters shorter and expects 235 bytes.
  CHECK_EQ(fx.GetChunk(true).size(), 238u);

  // Both edits come before the two chunks are taken, so a load that did nothing would leave the
  // defaults and fail the comparisons below.
  fx.Set(5, 0.25f);
  fx.Dispatch(effString2Parameter, 0, 0, const_cast<char*>("42.5"));
  const std::vector<uint8_t> program = fx.GetChunk(false);
  const std::vector<uint8_t> bank = fx.GetChunk(true);
  // The second pass drops the first 8 bytes and loads the bare 96 bytes of values. Either form
  // must be accepted, and saving again must give the form with the header.
  for (bool with_header : {true, false}) {
    Effect copy(host, module.EntryPoint());
    if (!CHECK(static_cast<bool>(copy))) return;
    copy.Start();
    CHECK_EQ(copy.SetChunk(false, with_header ? program : std::vector<uint8_t>(program.begin() + 8, program.end())), 1);
    CHECK(copy.GetChunk(false) == program);
    CHECK_EQ(copy.Text(effGetParamDisplay, 0), "42.5");
  }
  Effect from_bank(host, module.EntryPoint());
  from_bank.Start();
  CHECK_EQ(from_bank.SetChunk(true, bank), 1);
  CHECK(from_bank.GetChunk(true) == bank);
  CHECK_EQ(from_bank.Text(effGetProgramName), "Serial Shaper");

  // Out-of-range values are clamped, truncated and junk chunks refused.
  std::vector<uint8_t> wild(96);
  // One value per parameter in index order, filling the 96 headerless bytes exactly. Most lie
  // beyond a limit and must come back as that limit, such as 500 to 100.0 for the first and 0 to
  // -20.0 for Threshold.
  const double outside[] = {500, 0, 0, 1000, -5, 0, 20, 3, 9, 1, 99, 7};
  std::memcpy(wild.data(), outside, sizeof outside);
  CHECK_EQ(fx.SetChunk(false, wild), 1);
  const char* clamped[] = {"100.0", "1.0", "0.1",  "100.0", "0.1",  "-20.0",
                           "10.0",  "0.0", "0.50", "0.20",  "40.0", "1.00"};
  for (int i = 0; i < 12; ++i) CHECK_EQ(fx.Text(effGetParamDisplay, i), clamped[i]);
  // None of these lengths holds a full set of values, and eight 0xFF bytes read as a double are a
  // NaN. The range test below also catches that, because a NaN fails both comparisons.
  for (size_t size : {size_t(0), size_t(3), size_t(50)}) {
    Effect e(host, module.EntryPoint());
    e.Start();
    e.SetChunk(false, std::vector<uint8_t>(size, 0xFF));
    CHECK(e.GetChunk(false).size() == 104u);
    for (int i = 0; i < 12; ++i) {
      const float v = e.Get(i);
      CHECK(v >= 0.0f && v <= 1.0f);
    }
  }
}

// Uses a new effect for each part, so no filter or envelope state carries over and the outputs can
// be compared sample by sample.
void ProcessesBothSampleSizesAndRefusesBypass(const std::string& path) {
  LoadedModule module(path);
  TestHost host;
  const std::vector<double> in = Clicks(4096);
  std::vector<double> out64;
  {
    Effect fx(host, module.EntryPoint());
    if (!CHECK(static_cast<bool>(fx))) return;
    fx.Start(44100.0f, 4096);
    out64 = fx.ProcessDouble(in);
    bool finite = true;
    for (double v : out64) finite = finite && std::isfinite(v) && v != 12345.0;
    CHECK(finite);
    // A module that merely copied its input would pass the finiteness check, so the output must
    // also differ from the input.
    CHECK(out64 != in);
  }
  {
    Effect fx(host, module.EntryPoint());
    if (!CHECK(static_cast<bool>(fx))) return;
    fx.Start(44100.0f, 4096);
    const std::vector<float> out32 = fx.ProcessReplacing(std::vector<float>(in.begin(), in.end()));
    // The 32-bit output cannot match the 64-bit one exactly because of float rounding, so only the
    // largest difference is bounded.
    double worst = 0.0;
    for (size_t i = 0; i < out32.size(); ++i) worst = std::max(worst, std::fabs(out32[i] - out64[i]));
    CHECK(worst < 1e-5);
  }
  {
    Effect fx(host, module.EntryPoint());
    if (!CHECK(static_cast<bool>(fx))) return;
    fx.Start(44100.0f, 4096);
    // This module keeps no bypass of its own: the opcode is refused and the
    // effect keeps shaping.
    CHECK_EQ(fx.Dispatch(effSetBypass, 0, 1), 0);
    CHECK(fx.ProcessDouble(in) != in);
  }
}

// Each refused call must answer 0 and leave the effect usable, which the later processing on the
// same instance confirms.
void BadInputIsAnsweredSafely(const std::string& path) {
  LoadedModule module(path);
  TestHost host;
  auto entry = module.EntryPoint();
  if (!CHECK(entry != nullptr)) return;
  Effect fx(host, entry);
  if (!CHECK(static_cast<bool>(fx))) return;
  fx.Start();
  // Valid indices run from 0 to 11, so these are one below, one above and one far outside. Set
  // must be ignored and Get must answer 0.
  for (int index : {-1, 12, 1 << 30}) {
    CHECK_EQ(fx.Dispatch(effString2Parameter, index, 0, const_cast<char*>("1")), 0);
    fx.Set(index, 0.5f);
    CHECK(fx.Get(index) == 0.0f);
  }
  CHECK_EQ(fx.Dispatch(effGetChunk, 1, 0, nullptr), 0);
  CHECK_EQ(fx.Dispatch(effSetChunk, 1, 104, nullptr), 0);
  // The pointer is valid here, so only the negative size can be the reason for refusal.
  CHECK_EQ(fx.Dispatch(effSetChunk, 1, -5, fx.record()), 0);
  CHECK_EQ(fx.Dispatch(effGetEffectName, 0, 0, nullptr), 0);
  // There are two programs, so 7 is out of range; the next check shows that program 0 is still
  // selected.
  CHECK_EQ(fx.Dispatch(effSetProgram, 0, 7), 0);
  CHECK_EQ(fx.Dispatch(effGetProgram), 0);
  CHECK_EQ(fx.Dispatch(0x7FFF), 0);                                       // an opcode nobody knows
  const std::vector<double> long_block = fx.ProcessDouble(Clicks(3000));  // beyond the announced 512
  bool finite = true;
  for (double v : long_block) finite = finite && std::isfinite(v) && v != 12345.0;
  CHECK(finite);
  // A null host callback still gives a working effect.
  Effect orphan(host, entry, true);
  CHECK(static_cast<bool>(orphan));
}

// std::thread, std::async and the recursive instance lock come from the
// posix thread model: audio on one thread, edits and chunks on another.
void ProcessingAndEditsFromTwoThreads(const std::string& path) {
  // The effect and the flag are captured by reference, so both must outlive the audio thread; the
  // join below guarantees it.
  LoadedModule module(path);
  TestHost host;
  Effect fx(host, module.EntryPoint());
  if (!CHECK(static_cast<bool>(fx))) return;
  fx.Start();
  const std::vector<double> in = Clicks(512);
  // Only the audio thread writes this flag, and this thread reads it only after the join, so it
  // needs no atomic.
  bool finite = true;
  std::thread audio([&] {
    for (int block = 0; block < 200; ++block)
      for (double v : fx.ProcessDouble(in)) finite = finite && std::isfinite(v) && v != 12345.0;
  });
  size_t bad_chunks = 0;
  for (int i = 0; i < 200; ++i) {
    // Threshold alternates between -30 dB at 0.75 and -50 dB at 0.25, while Softness below steps
    // through 0, 0.5 and 1, so the settings keep changing under the running audio.
    fx.Set(5, (i % 2) ? 0.25f : 0.75f);
    fx.Set(7, (i % 3) / 2.0f);  // Softness rebuilds the gain table
    void* data = nullptr;
    if (fx.Dispatch(effGetChunk, 1, 0, &data) != 104 || data == nullptr) ++bad_chunks;
  }
  audio.join();
  CHECK(finite);
  CHECK_EQ(bad_chunks, 0u);
  // The last round has i = 199, which is odd, so 0.25 must be the value that remains.
  CHECK(fx.Get(5) == 0.25f);
}

// The case functions are reached only through this table, which main passes to HostMain, so a new
// case needs a row here.
const wincheck::Case kCases[] = {
    {"CarriesTheEditorPicturesAsPngResources", CarriesTheEditorPicturesAsPngResources},
    {"ExportsBothEntryPointsOnly", ExportsBothEntryPointsOnly},
    {"RecordDescribesTheEffect", RecordDescribesTheEffect},
    {"ParameterTextsAndStringEntry", ParameterTextsAndStringEntry},
    {"ChunksRoundTripAndAreClamped", ChunksRoundTripAndAreClamped},
    {"ProcessesBothSampleSizesAndRefusesBypass", ProcessesBothSampleSizesAndRefusesBypass},
    {"BadInputIsAnsweredSafely", BadInputIsAnsweredSafely},
    {"ProcessingAndEditsFromTwoThreads", ProcessingAndEditsFromTwoThreads},
};

// Parameters set first, then started, then processed 64-bit in blocks: the
// same calls the Linux render makes. The samples are frames of as many
// channels as the effect has inputs, interleaved.
int Render(const std::string& path, const std::string& in_path, const std::string& out_path, int block,
           const std::string& settings) {
  LoadedModule module(path);
  TestHost host;
  Effect fx(host, module.EntryPoint());
  // A block of zero would never advance the loop below, and zero inputs would divide by zero. Exit
  // code 2 means the render could not begin, 4 that the result could not be written.
  if (!fx || block <= 0 || fx.record()->numInputs <= 0) return 2;
  const auto channels = static_cast<size_t>(fx.record()->numInputs);
  const std::vector<double> in = wincheck::ReadSamples<double>(in_path);
  for (const auto& [index, value] : wincheck::ParseSettings(settings))
    fx.Set(static_cast<int>(index), static_cast<float>(value));
  fx.Start(44100.0f, block);
  std::vector<double> result(in.size());
  // Counts whole frames only; samples left over after the last full frame are not processed and
  // stay zero in the result.
  const size_t frames = in.size() / channels;
  for (size_t start = 0; start < frames; start += static_cast<size_t>(block)) {
    // The last block may be shorter: 88200 frames in blocks of 333 make 264 full blocks and one of
    // 288.
    const size_t end = std::min(frames, start + static_cast<size_t>(block));
    // The effect takes one vector per channel, so each block is split and joined again afterwards.
    // In stereo, frame 5 comes from samples 10 and 11.
    std::vector<std::vector<double>> piece(channels, std::vector<double>(end - start));
    for (size_t i = start; i < end; ++i)
      for (size_t c = 0; c < channels; ++c) piece[c][i - start] = in[i * channels + c];
    const std::vector<std::vector<double>> out = fx.ProcessChannels<double>(piece);
    for (size_t i = start; i < end; ++i)
      for (size_t c = 0; c < channels; ++c) result[i * channels + c] = out[c][i - start];
  }
  return wincheck::WriteSamples(out_path, result) ? 0 : 4;
}

// The bank chunk a host saved elsewhere, loaded and saved again.
int RoundTripBank(const std::string& path, const std::string& in_path, const std::string& out_path) {
  LoadedModule module(path);
  TestHost host;
  Effect fx(host, module.EntryPoint());
  if (!fx) return 2;
  fx.Start();
  // A refused bank ends with exit code 3 before anything is written. Otherwise the output is built
  // from the effect's own state, so equal bytes show that the load kept everything.
  if (fx.SetChunk(true, wincheck::ReadBytes(in_path)) != 1) return 3;
  return wincheck::WriteSamples(out_path, fx.GetChunk(true)) ? 0 : 4;
}

// The editor opened through the dispatcher in a window of our own, driven
// by synthetic input; the host reads the parameters with getParameter and
// never calls effEditIdle.
int Editor(const std::string& path, const std::string& out_dir) {
  LoadedModule module(path);
  TestHost host;
  Effect fx(host, module.EntryPoint());
  if (!CHECK(static_cast<bool>(fx))) return wineditor::Verdict();
  fx.Start();
  CHECK(fx.record()->flags & effFlagsHasEditor);
  ERect* rect = nullptr;
  CHECK_EQ(fx.Dispatch(effEditGetRect, 0, 0, &rect), 1);
  // The size is asked for before the editor opens, as a host does to make its window. The pointer
  // is dereferenced only once it is known to be set.
  if (CHECK(rect != nullptr)) {
    CHECK(rect->top == 0 && rect->left == 0);
    CHECK_EQ(rect->bottom, wineditor::kHeight);
    CHECK_EQ(rect->right, wineditor::kWidth);
  }
  // Drops the calls recorded so far, so the gesture counts below belong to the editor session
  // alone.
  host.ClearCalls();
  // The callbacks capture nothing and get the effect back through the context pointer, which is
  // &fx, so fx must live until the session ends. They open, close and read a parameter, in that
  // order.
  const wineditor::EditorHost editor_host{
      [](void* c, HWND parent) { return static_cast<Effect*>(c)->Dispatch(effEditOpen, 0, 0, parent) == 1; },
      [](void* c) { CHECK_EQ(static_cast<Effect*>(c)->Dispatch(effEditClose), 1); },
      [](void* c, int param) { return static_cast<double>(static_cast<Effect*>(c)->Get(param)); }, &fx};
  wineditor::RunEditorSession(editor_host, out_dir);
  // Every press on a knob was one gesture: begun, automated, ended.
  const std::vector<HostCall> begun = host.CallsWith(audioMasterBeginEdit);
  CHECK(!begun.empty());
  // Equal counts show that no gesture was left open. The first one must belong to Attack, and
  // automated values must stay normalized between 0 and 1.
  CHECK_EQ(begun.size(), host.CallsWith(audioMasterEndEdit).size());
  if (!begun.empty()) CHECK_EQ(begun.front().index, wineditor::kAttack);
  for (const HostCall& call : host.CallsWith(audioMasterAutomate)) CHECK(call.opt >= 0.0f && call.opt <= 1.0f);
  return wineditor::Verdict();
}

// The editor on a desktop at 192 dpi in a host whose thread follows each
// monitor's scale, with no scale call from the host: it takes the
// monitor's scale, asks the host for the size and draws at it.
int MonitorScale(const std::string& path, const std::string& out) {
  // This mode does not go through HostMain, so the case name is set by hand.
  wincheck::Counts().current_case = "monitor-scale";
  using SetContextProc = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
  // Looked up at run time, so the program does not import the function and can still start where
  // user32 lacks it; the check below then reports its absence.
  const auto set_context = reinterpret_cast<SetContextProc>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetThreadDpiAwarenessContext")));
  if (!CHECK(set_context != nullptr)) return wineditor::Verdict();
  // Must come before the windows are created, because a window takes its DPI awareness from the
  // thread's context at creation.
  set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  LoadedModule module(path);
  TestHost host;
  Effect fx(host, module.EntryPoint());
  if (!CHECK(static_cast<bool>(fx))) return wineditor::Verdict();
  fx.Start();
  // 192 dpi is twice the Windows base of 96, so the window is made at the doubled size the editor
  // is expected to ask for.
  wineditor::HostWindow window(2522, 310);
  host.ClearCalls();
  if (CHECK(fx.Dispatch(effEditOpen, 0, 0, window.hwnd()) == 1)) {
    HWND editor = window.Editor();
    wineditor::Pump(editor, 3);
    // Read after the messages are pumped, so requests made while handling them count too. Exactly
    // one is expected, with the width in index and the height in value.
    const std::vector<HostCall> sizes = host.CallsWith(audioMasterSizeWindow);
    CHECK(sizes.size() == 1 && sizes[0].index == 2522 && sizes[0].value == 310);
    ERect* rect = nullptr;
    CHECK_EQ(fx.Dispatch(effEditGetRect, 0, 0, &rect), 1);
    CHECK(rect != nullptr && rect->right == 2522 && rect->bottom == 310);
    // The client area leaves out any frame, so it can be compared directly with the requested size
    // and the editor's rectangle; all three must agree.
    RECT client{};
    GetClientRect(editor, &client);
    CHECK(client.right == 2522 && client.bottom == 310);
    // The picture is taken while the editor is still open, since closing it ends what can be
    // captured.
    CHECK(wineditor::WritePpm(out, wineditor::Capture(editor, 2522, 310), 2522, 310));
    CHECK_EQ(fx.Dispatch(effEditClose), 1);
  }
  return wineditor::Verdict();
}

}  // namespace

// The two editor modes are recognised by their word and exactly three arguments. Everything else
// goes to HostMain together with the case table and the render and bank functions, whose results
// serve as exit codes.
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[2]) == "editor") return Editor(argv[1], argv[3]);
  if (argc == 4 && std::string(argv[2]) == "monitor-scale") return MonitorScale(argv[1], argv[3]);
  return wincheck::HostMain(argc, argv, kCases, Render, RoundTripBank);
}
