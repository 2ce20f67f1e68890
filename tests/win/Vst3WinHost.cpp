// The VST3 bundle's DLL under a Windows host of our own, run by Wine:
//   vst3_win_host <module>                      the binary-interface checks
//   vst3_win_host <module> render <in> <out> <block> [id=value,...]
//   vst3_win_host <module> editor <out-dir>     the editor in a window (WinEditor.h)
//   vst3_win_host <module> trace <out.ppm> <slope> <threshold>
//                                               the editor after the demo's drums
//                                               (normalised Slope and Threshold)
//   vst3_win_host <module> scaled <out-dir>     the editor at the host's scale 2,
//                                               then moved to 1.5 while open
// The render reads and writes raw 64-bit samples for the comparison with the
// Linux module.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "tests/vst3/HostParameters.h"
#include "tests/win/Vst3WinModule.h"

using namespace vst3win;

namespace {

// ---- cases ---------------------------------------------------------------

void ExportsTheWindowsEntryPointsOnly(const std::string& path) {
  // The DLL is loaded directly and not through WinModule, which would call InitDll itself and
  // disturb the sequence of entries and exits made below.
  Library library(path);
  CHECK(library.Loaded());
  for (const char* name : {"GetPluginFactory", "InitDll", "ExitDll"}) CHECK(library.Symbol<void*>(name) != nullptr);
  // ModuleEntry and ModuleExit are the VST3 entry points on Linux and VSTPluginMain is that of
  // VST2, so finding one here would mean the DLL exports another format's interface.
  for (const char* name : {"ModuleEntry", "ModuleExit", "VSTPluginMain", "AcquireFactory"})
    CHECK(library.Symbol<void*>(name) == nullptr);
  auto init = library.Symbol<InitDllProc>("InitDll");
  auto exit = library.Symbol<ExitDllProc>("ExitDll");
  // The loop above has already recorded a missing export; this return only keeps the calls below
  // from going through a null pointer.
  if (init == nullptr || exit == nullptr) return;
  // Nested pairs, and an exit without an entry, all answer true.
  CHECK(init());
  CHECK(init());
  CHECK(exit());
  CHECK(exit());
  CHECK(exit());
}

void CarriesTheEditorPicturesAsPngResources(const std::string& path) {
  Library library(path);
  if (CHECK(library.Loaded())) wincheck::CheckPngResources(library.handle());
}

void FactoryListsTheClassWithComOrderIdentifier(const std::string& path) {
  WinModule module(path);
  IPluginFactory* factory = module.factory();
  // WinModule leaves the factory null when one of its three exports is missing or InitDll answers
  // false, so this one check covers every way the loading can fail.
  if (!CHECK(factory != nullptr)) return;
  PFactoryInfo info{};
  CHECK_EQ(factory->getFactoryInfo(&info), kResultOk);
  CHECK_EQ(std::string(info.vendor), "Harlwick");
  CHECK_EQ(info.flags, 0x10);
  CHECK_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);
  CHECK_EQ(factory->countClasses(), 1);

  // The three class descriptions must carry these same bytes. They are compared with memcmp
  // because an identifier is raw data: the sixth byte is zero, and a string comparison would stop
  // there.
  const unsigned char expected[16] = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                                      'H',  'w',  'c',  'k',  'R',  'v',  't',  's'};
  PClassInfo cls{};
  CHECK_EQ(factory->getClassInfo(0, &cls), kResultOk);
  CHECK(std::memcmp(cls.cid, expected, 16) == 0);
  CHECK_EQ(cls.cardinality, 0x7FFFFFFF);
  CHECK_EQ(std::string(cls.category), "Audio Module Class");
  CHECK_EQ(std::string(cls.name), "RuvoTransientShaper");
  // With one class the only valid index is 0, so 1 is the first past the end, and -1 catches a
  // bound that is tested on the upper side alone.
  for (int32 index : {-1, 1, 1000}) CHECK_EQ(factory->getClassInfo(index, &cls), kInvalidArgument);

  // Both pointers are declared after the module and so are destroyed before it, while the DLL is
  // still loaded.
  auto factory2 = Ptr<IPluginFactory2>::Query(factory);
  auto factory3 = Ptr<IPluginFactory3>::Query(factory);
  if (!CHECK(factory2 && factory3)) return;
  PClassInfo2 info2{};
  CHECK_EQ(factory2->getClassInfo2(0, &info2), kResultOk);
  CHECK(std::memcmp(info2.cid, expected, 16) == 0);
  CHECK_EQ(info2.class_flags, 2u);
  CHECK_EQ(std::string(info2.sub_categories), "Fx|Dynamics");
  CHECK_EQ(std::string(info2.version), "1.0.0");
  CHECK_EQ(std::string(info2.sdk_version), "VST 3.6.0");
  PClassInfoW wide{};
  CHECK_EQ(factory3->getClassInfoUnicode(0, &wide), kResultOk);
  CHECK(std::memcmp(wide.cid, expected, 16) == 0);
  CHECK_EQ(Text(wide.name), "RuvoTransientShaper");
  CHECK_EQ(Text(wide.version), "1.0.0");
}

void InterfacesAnswerCOMIdentifiersWithCOMResults(const std::string& path) {
  WinModule module(path);
  if (!CHECK(module.factory() != nullptr)) return;
  // IUnknown's well-known bytes answer; the same words in Linux byte order do not.
  const unsigned char unknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  void* obj = nullptr;
  CHECK_EQ(module.factory()->queryInterface(reinterpret_cast<const char*>(unknown), &obj), kResultOk);
  // A successful query hands the caller a reference, which has to be given back here since obj is
  // a raw pointer.
  if (obj != nullptr) static_cast<FUnknown*>(obj)->release();
  const unsigned char linux_factory[16] = {0x7A, 0x4D, 0x81, 0x1C, 0x52, 0x11, 0x4A, 0x1F,
                                           0xAE, 0xD9, 0xD2, 0xEE, 0x0B, 0x43, 0xBF, 0x9F};
  // The pointer starts as a non-null marker, so the null check after the call proves that the
  // refusal cleared it. Starting from null, the check would pass even if the module wrote nothing.
  obj = reinterpret_cast<void*>(1);
  // The number is spelled out to pin the value itself, where kNoInterface would only agree with
  // whatever the headers define. It does not fit a 32-bit signed long, hence the cast to the
  // result type.
  CHECK_EQ(module.factory()->queryInterface(reinterpret_cast<const char*>(linux_factory), &obj),
           static_cast<tresult>(0x80004002L));
  CHECK(obj == nullptr);

  PClassInfo cls{};
  module.factory()->getClassInfo(0, &cls);
  char wrong_cid[16];
  std::memcpy(wrong_cid, cls.cid, 16);
  // One flipped bit is enough to name a class the factory does not have, while the interface asked
  // for stays a valid one.
  wrong_cid[0] ^= 1;
  obj = reinterpret_cast<void*>(1);
  CHECK(module.factory()->createInstance(wrong_cid, IComponent::iid.data, &obj) != kResultOk);
  CHECK(obj == nullptr);
  CHECK_EQ(module.factory()->createInstance(cls.cid, IComponent::iid.data, nullptr), kInvalidArgument);

  // The host is declared before the effect and after the module, so destruction runs effect, host,
  // module: the effect never outlives the host object it was initialised with or the code it runs.
  HostApplication host;
  Effect effect = CreateEffect(module, &host);
  if (!CHECK(Complete(effect))) return;
  obj = reinterpret_cast<void*>(1);
  // CreateEffect gets the controller by querying the component, so the two are one object. There
  // is nothing to connect, and no separate controller class to name either.
  CHECK_EQ(effect.component->queryInterface(IConnectionPoint::iid.data, &obj), kNoInterface);
  CHECK(obj == nullptr);
  CHECK_EQ(effect.component->getControllerClassId(cls.cid), kNotImplemented);
  // CreateEffect has already initialised the component with this host, so a second call must be
  // refused.
  CHECK_EQ(effect.component->initialize(&host), kResultFalse);
  CHECK_EQ(effect.controller->getParameterCount(), 14);
  CHECK_EQ(effect.processor->canProcessSampleSize(kSample64), kResultTrue);
  CHECK_EQ(effect.processor->canProcessSampleSize(kSample32), kResultTrue);
  // Elsewhere the Fixture's destructor terminates the component; this effect is a plain local, so
  // the case has to do it and can check the answer.
  CHECK_EQ(effect.component->terminate(), kResultOk);
}

void ParametersAsTheHostSeesThem(const std::string& path) {
  Fixture f(path);
  if (!CHECK(Complete(f.effect))) return;
  for (const HostParameter& r : kHostParameters) {
    ParameterInfo info{};
    // The lookup goes by index, a position in the list, while the value and text calls of the
    // other cases go by id. That is why the id is compared as a separate field.
    CHECK_EQ(f.effect.controller->getParameterInfo(r.index, info), kResultOk);
    CHECK_EQ(info.id, r.id);
    CHECK_EQ(Text(info.title), r.title);
    CHECK_EQ(Text(info.units), r.units);
    CHECK_EQ(info.step_count, r.steps);
    CHECK(std::fabs(info.default_normalized_value - r.default_normalized) < 1e-12);
    CHECK_EQ(info.flags, r.flags);
    CHECK_EQ(info.unit_id, 0);
  }
  ParameterInfo info{};
  // There are 14 parameters, so 13 is the last valid index and 14 the first refused.
  for (int32 index : {-1, 14, 1 << 30}) CHECK_EQ(f.effect.controller->getParameterInfo(index, info), kResultFalse);
  UnitInfo unit{};
  CHECK_EQ(f.effect.units->getUnitCount(), 1);
  CHECK_EQ(f.effect.units->getUnitInfo(0, unit), kResultOk);
  CHECK_EQ(Text(unit.name), "Root Unit");
  CHECK_EQ(f.effect.units->selectUnit(0), kNotImplemented);
}

void ValuesAndTextsConvertBothWays(const std::string& path) {
  Fixture f(path);
  if (!CHECK(Complete(f.effect))) return;
  // Rows that expect a refusal carry a null text, and for them only the result code is checked.
  // The two Threshold rows fix its lower half: 0.0 is -60 and 0.5 is -40.
  struct ToText {
    ParamID id;
    double normalized;
    tresult expected;
    const char* text;
  } to_text[] = {
      {kThreshold, 0.5, kResultOk, "-40.0"}, {kThreshold, 0.0, kResultOk, "-60.0"},
      {0, 0.5, kResultOk, "25.0"},           {8, 0.0, kResultOk, "-0.50"},
      {kDryWet, 0.25, kResultOk, "0.25"},    {kBypass, 1.0, kResultFalse, nullptr},
      {12, 0.5, kResultFalse, nullptr},      {0xFFFFFFFF, 0.5, kResultFalse, nullptr},
  };
  for (const ToText& c : to_text) {
    // A fresh zeroed buffer for each row keeps the text of the row before from satisfying the
    // comparison.
    String128 text{};
    CHECK_EQ(f.effect.controller->getParamStringByValue(c.id, c.normalized, text), c.expected);
    if (c.text != nullptr) CHECK_EQ(Text(text), c.text);
  }
  // Numbers out of range are clamped and not refused: -100 lies below Threshold's -60 and gives
  // 0.0, and 1e1 is read as 10 and gives 1.0. A leading space and a trailing unit are tolerated,
  // but "nan" and "inf" are refused although C's number parsing accepts them. Bypass takes its
  // word and not a digit.
  struct FromText {
    ParamID id;
    const char* text;
    tresult expected;
    double normalized;
  } from_text[] = {
      {kThreshold, "-40.0", kResultOk, 0.5},
      {kThreshold, " -40 dB", kResultOk, 0.5},
      {kThreshold, "-100", kResultOk, 0.0},
      {kThreshold, "1e1", kResultOk, 1.0},
      {0, "25", kResultOk, 0.5},
      {kThreshold, "abc", kResultFalse, 0},
      {kThreshold, "", kResultFalse, 0},
      {kThreshold, "nan", kResultFalse, 0},
      {kThreshold, "inf", kResultFalse, 0},
      {kThreshold, "-", kResultFalse, 0},
      {kBypass, "on", kResultOk, 1.0},
      {kBypass, "1", kResultFalse, 0},
      {kPreset, "7", kResultOk, 1.0},
      {99, "1", kResultFalse, 0},
  };
  for (const FromText& c : from_text) {
    std::u16string text = Wide(c.text);
    // The start value lies outside 0 to 1, so a call that reports success without writing a result
    // fails the comparison below.
    double n = -1.0;
    CHECK_EQ(f.effect.controller->getParamValueByString(c.id, text.data(), n), c.expected);
    if (c.expected == kResultOk) CHECK(std::fabs(n - c.normalized) < 1e-12);
  }
  CHECK(f.effect.controller->normalizedParamToPlain(kThreshold, 0.5) == -40.0);
  CHECK(f.effect.controller->plainParamToNormalized(kThreshold, -40.0) == 0.5);
}

void ProcessesBothSampleSizesAndBypasses(const std::string& path) {
  // One input serves all the blocks below, and the 64-bit output is kept outside its scope as the
  // reference for the 32-bit run. Each run makes its own Fixture, so no filter state or setting
  // carries over.
  const std::vector<double> in64 = Drums(4096);
  std::vector<double> out64;
  {
    Fixture f(path);
    if (!CHECK(Complete(f.effect))) return;
    Prepare(f.effect, 44100.0, 4096);
    CHECK_EQ(Process64(f.effect, in64, out64), kResultOk);
    bool finite = true;
    for (double v : out64) finite = finite && std::isfinite(v);
    CHECK(finite);
    CHECK(out64 != in64);  // the default setting shapes the bursts
  }
  {
    Fixture f(path);
    if (!CHECK(Complete(f.effect))) return;
    Prepare(f.effect, 44100.0, 4096, kSample32);
    const std::vector<float> in32(in64.begin(), in64.end());
    std::vector<float> out32;
    CHECK_EQ(Process32(f.effect, in32, out32), kResultOk);
    double worst = 0.0;
    for (size_t i = 0; i < out32.size(); ++i) worst = std::max(worst, std::fabs(out32[i] - out64[i]));
    CHECK(worst < 1e-5);  // the same path, only rounded to 32 bits at the ends
  }
  // Bypass is a switch: 0.75 must act as fully on and read back as 1.0. The output has to equal
  // the input exactly, which also rules out any delay or rounding on the bypassed path.
  for (double bypass : {1.0, 0.75}) {
    Fixture f(path);
    if (!CHECK(Complete(f.effect))) return;
    Prepare(f.effect, 44100.0, 4096);
    ParameterChanges changes;
    changes.Add(kBypass, 0, bypass);
    std::vector<double> out;
    CHECK_EQ(Process64(f.effect, in64, out, &changes), kResultOk);
    CHECK(out == in64);
    CHECK_EQ(f.effect.controller->getParamNormalized(kBypass), 1.0);
  }
}

void StateRoundTripsAndBadStreamsAreRefused(const std::string& path) {
  Fixture f(path);
  if (!CHECK(Complete(f.effect))) return;
  Prepare(f.effect, 44100.0, 512);
  // The settings go in through the processor and are read back through the controller, so this
  // also shows that the two share one state. 0.25, 0.5 and 1.0 are exact in binary, which allows
  // plain equality after the round trip.
  ParameterChanges changes;
  changes.Add(kThreshold, 0, 0.25);
  changes.Add(kDryWet, 0, 0.5);
  changes.Add(kBypass, 0, 1.0);
  std::vector<double> in(512, 0.25), out;
  Process64(f.effect, in, out, &changes);
  MemoryStream saved;
  CHECK_EQ(f.effect.controller->getState(&saved), kResultOk);
  CHECK_EQ(saved.bytes().size(), 100u);
  double first = 0.0;
  // If the stream is too short to hold a double, first stays 0.0 and the next check fails without
  // a read past the end.
  if (saved.bytes().size() >= 8) std::memcpy(&first, saved.bytes().data(), 8);
  CHECK_EQ(first, 10.0);  // Power in milliseconds, little-endian double

  // This second Fixture loads the same DLL while the first is still alive, so InitDll and ExitDll
  // run as nested pairs here.
  Fixture other(path);
  if (!CHECK(Complete(other.effect))) return;
  MemoryStream load(saved.bytes());
  CHECK_EQ(other.effect.controller->setState(&load), kResultOk);
  CHECK_EQ(other.effect.controller->getParamNormalized(kThreshold), 0.25);
  CHECK_EQ(other.effect.controller->getParamNormalized(kDryWet), 0.5);
  CHECK_EQ(other.effect.controller->getParamNormalized(kBypass), 1.0);
  MemoryStream again;
  other.effect.controller->getState(&again);
  CHECK(again.bytes() == saved.bytes());

  Fixture fresh(path);
  if (!CHECK(Complete(fresh.effect))) return;
  // Only 20 of the 100 bytes are offered. The saved state had bypass on, so reading 0.0 afterwards
  // shows that the refused load did not change it.
  MemoryStream short_stream(std::vector<uint8_t>(saved.bytes().begin(), saved.bytes().begin() + 20));
  CHECK_EQ(fresh.effect.controller->setState(&short_stream), kResultFalse);
  CHECK_EQ(fresh.effect.controller->getParamNormalized(kBypass), 0.0);
  CHECK_EQ(fresh.effect.controller->setState(nullptr), kResultFalse);
  CHECK_EQ(fresh.effect.controller->getState(nullptr), kResultFalse);
  MemoryStream component_stream;
  CHECK_EQ(fresh.effect.component->getState(&component_stream), kNotImplemented);
}

void MalformedCallsAreAnsweredSafely(const std::string& path) {
  Fixture f(path);
  if (!CHECK(Complete(f.effect))) return;
  // The zero is the largest block size, which leaves nothing to process. The valid Prepare that
  // follows must still work after this refusal.
  ProcessSetup bad{kOffline, kSample64, 0, 44100.0};
  CHECK_EQ(f.effect.processor->setupProcessing(bad), kResultFalse);
  Prepare(f.effect, 44100.0, 256);
  ProcessData data{};
  data.symbolic_sample_size = kSample64;
  data.num_samples = 256;
  CHECK_EQ(f.effect.processor->process(data), kResultOk);  // no buses at all
  // A block longer than announced is processed in pieces, without overrun.
  const std::vector<double> in = Drums(1000);
  std::vector<double> out;
  CHECK_EQ(Process64(f.effect, in, out), kResultOk);
  bool finite = true;
  for (double v : out) finite = finite && std::isfinite(v) && v != -7.0;
  CHECK(finite);
  // The length is that of a real state, so only the contents can give it away: eight bytes of 0xFF
  // read as a double are NaN. Whether the load is accepted is left open; the rule is that each
  // value read afterwards lies within 0 to 1, and a NaN would fail both comparisons.
  std::vector<uint8_t> garbage(100, 0xFF);
  MemoryStream nonsense(garbage);
  f.effect.controller->setState(&nonsense);
  for (ParamID id = 0; id < 12; ++id) {
    const double n = f.effect.controller->getParamNormalized(id);
    CHECK(n >= 0.0 && n <= 1.0);
  }
}

// std::thread, std::async and the recursive instance lock come from the
// posix thread model: audio on one thread, edits and saves on another.
void ProcessingAndEditsFromTwoThreads(const std::string& path) {
  Fixture f(path);
  if (!CHECK(Complete(f.effect))) return;
  Prepare(f.effect, 44100.0, 512);
  const std::vector<double> in = Drums(512);
  // The audio thread alone writes this flag, and the main thread reads it only after the join, so
  // it needs no lock. The input is shared too, but neither thread changes it.
  bool finite = true;
  std::thread audio([&] {
    std::vector<double> out;
    for (int block = 0; block < 200; ++block) {
      Process64(f.effect, in, out);
      for (double v : out) finite = finite && std::isfinite(v);
    }
  });
  // Failed saves are counted and checked once after the join, so the loop keeps up its pressure on
  // the audio thread.
  size_t bad_saves = 0;
  for (int i = 0; i < 200; ++i) {
    f.effect.controller->setParamNormalized(kThreshold, (i % 2) ? 0.25 : 0.75);
    f.effect.controller->setParamNormalized(7, (i % 3) / 2.0);  // Softness rebuilds the gain table
    MemoryStream saved;
    if (f.effect.controller->getState(&saved) != kResultOk || saved.bytes().size() != 100) ++bad_saves;
  }
  audio.join();
  CHECK(finite);
  CHECK_EQ(bad_saves, 0u);
  // The last pass has i = 199, which is odd, so the final edit wrote 0.25.
  CHECK_EQ(f.effect.controller->getParamNormalized(kThreshold), 0.25);
}

// The case functions are local to this file and are reached only through this table, so a new case
// needs a row here to run.
const wincheck::Case kCases[] = {
    {"CarriesTheEditorPicturesAsPngResources", CarriesTheEditorPicturesAsPngResources},
    {"ExportsTheWindowsEntryPointsOnly", ExportsTheWindowsEntryPointsOnly},
    {"FactoryListsTheClassWithComOrderIdentifier", FactoryListsTheClassWithComOrderIdentifier},
    {"InterfacesAnswerCOMIdentifiersWithCOMResults", InterfacesAnswerCOMIdentifiersWithCOMResults},
    {"ParametersAsTheHostSeesThem", ParametersAsTheHostSeesThem},
    {"ValuesAndTextsConvertBothWays", ValuesAndTextsConvertBothWays},
    {"ProcessesBothSampleSizesAndBypasses", ProcessesBothSampleSizesAndBypasses},
    {"StateRoundTripsAndBadStreamsAreRefused", StateRoundTripsAndBadStreamsAreRefused},
    {"MalformedCallsAreAnsweredSafely", MalformedCallsAreAnsweredSafely},
    {"ProcessingAndEditsFromTwoThreads", ProcessingAndEditsFromTwoThreads},
};

// Offline, 64-bit, 44.1 kHz, in blocks: the same calls the Linux render
// makes. The samples are frames of as many channels as the main input bus
// has, interleaved.
int Render(const std::string& path, const std::string& in_path, const std::string& out_path, int block,
           const std::string& settings) {
  Fixture f(path);
  BusInfo bus{};
  // A block of zero or less would keep the loop below from advancing. The exit codes tell the
  // stages apart: 2 for setup or arguments, 3 for processing, 4 for writing the output.
  if (!Complete(f.effect) || block <= 0 || f.effect.component->getBusInfo(kAudio, kInput, 0, bus) != kResultOk)
    return 2;
  const auto channels = static_cast<size_t>(bus.channel_count);
  const std::vector<double> in = wincheck::ReadSamples<double>(in_path);
  Prepare(f.effect, 44100.0, block, kSample64, kOffline, channels == 2 ? speaker::kStereo : speaker::kMono);
  ParameterChanges changes;
  for (const auto& [id, value] : wincheck::ParseSettings(settings)) changes.Add(id, 0, value);
  // The result starts as zeros at the full input length. Samples that do not fill a last frame are
  // not processed: 2001 stereo samples make 1000 frames, and the final one stays 0.0.
  std::vector<double> result(in.size());
  const size_t frames = in.size() / channels;
  for (size_t start = 0; start < frames; start += static_cast<size_t>(block)) {
    // The last block may be shorter: 1000 frames in blocks of 512 run as 512 and then 488.
    const size_t end = std::min(frames, start + static_cast<size_t>(block));
    // The file is interleaved but the processor takes one buffer per channel, so each block is
    // split here and woven together again below. In stereo, channel 1 of frame 3 is sample 3 * 2 +
    // 1 = 7.
    std::vector<std::vector<double>> piece(channels, std::vector<double>(end - start)), out;
    for (size_t i = start; i < end; ++i)
      for (size_t c = 0; c < channels; ++c) piece[c][i - start] = in[i * channels + c];
    // The settings travel with the first block only, at its first sample, so they hold from the
    // start of the render and are not sent again.
    if (ProcessChannels(f.effect, piece, out, start == 0 ? &changes : nullptr) != kResultOk) return 3;
    for (size_t i = start; i < end; ++i)
      for (size_t c = 0; c < channels; ++c) result[i * channels + c] = out[c][i - start];
  }
  return wincheck::WriteSamples(out_path, result) ? 0 : 4;
}

// The controller state a host saved elsewhere, loaded and saved again.
int RoundTripState(const std::string& path, const std::string& in_path, const std::string& out_path) {
  Fixture f(path);
  if (!Complete(f.effect)) return 2;
  MemoryStream in(wincheck::ReadBytes(in_path));
  MemoryStream out;
  // The order matters: the save runs only once the load has succeeded, so a refused state ends
  // with code 3 and writes no file.
  if (f.effect.controller->setState(&in) != kResultOk || f.effect.controller->getState(&out) != kResultOk) return 3;
  return wincheck::WriteSamples(out_path, out.bytes()) ? 0 : 4;
}

}  // namespace

// An editor mode is chosen only when both its word and its exact argument count match; anything
// else, including one of these words with the wrong count, goes to HostMain with the cases and the
// two file modes.
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[2]) == "scaled") return Scaled(argv[1], argv[3]);
  if (argc == 4 && std::string(argv[2]) == "editor") return Editor(argv[1], argv[3]);
  if (argc == 6 && std::string(argv[2]) == "trace")
    return Trace(argv[1], argv[3], std::atof(argv[4]), std::atof(argv[5]));
  return wincheck::HostMain(argc, argv, kCases, Render, RoundTripState);
}
