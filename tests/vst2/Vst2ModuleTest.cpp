// The VST2 module as a host sees it: loaded from its file and driven only
// through the effect record its entry point answers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "tests/vst2/Vst2TestFixture.h"

using namespace vst2;
using namespace vst2test;

namespace {

// Packs four characters into an int32 with the first one in the top byte, so "VstP" becomes
// 0x56737450. The char[5] reference accepts just a four-character literal plus its terminator.
// Each character passes through uint8_t so that one above 0x7F isn't sign-extended over its
// neighbours.
constexpr int32_t FourChars(const char (&s)[5]) {
  return static_cast<int32_t>((uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
                              (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3])));
}

// Copies the value out instead of casting the pointer, because chunk offsets need not be multiples
// of eight: the bank test reads at 238 - 8 = 230. There is no bounds check, so the caller must
// make sure that offset + 8 lies within the bytes.
double ReadDouble(const std::vector<uint8_t>& bytes, size_t offset) {
  double v;
  std::memcpy(&v, bytes.data() + offset, sizeof(v));
  return v;
}

// Lays values end to end in the machine's own byte order, with no header. Twelve values make 96
// bytes, which is a program chunk of 104 bytes without its first eight.
std::vector<uint8_t> Doubles(std::initializer_list<double> values) {
  std::vector<uint8_t> out(values.size() * 8);
  size_t at = 0;
  for (double v : values) {
    std::memcpy(out.data() + at, &v, 8);
    at += 8;
  }
  return out;
}

}  // namespace

TEST_F(Vst2Fixture, EntryPointAnswersARecordDescribingTheEffect) {
  const AEffect* e = fx->record();
  EXPECT_EQ(e->magic, FourChars("VstP"));
  EXPECT_EQ(e->numPrograms, 2);
  EXPECT_EQ(e->numParams, 12);
  EXPECT_EQ(e->numInputs, 1);
  EXPECT_EQ(e->numOutputs, 1);
  // can-replace, can-double-replace and can-mono; has-editor once an editor exists.
  EXPECT_EQ(e->flags & ~effFlagsHasEditor, 0x1018);
  // The flag and the opcode have to agree: a record that claims an editor must also answer its
  // rectangle, and one that doesn't must refuse. This lets the test hold for a module with or
  // without an editor.
  EXPECT_EQ((e->flags & effFlagsHasEditor) != 0, fx->Dispatch(effEditGetRect, 0, 0, &scratch_ptr) == 1);
  EXPECT_EQ(e->uniqueID, FourChars("Rvts"));
  EXPECT_EQ(e->version, 10000);
  EXPECT_EQ(e->initialDelay, 0);
  EXPECT_EQ(e->realQualities, 0);
  EXPECT_EQ(e->offQualities, 0);
  EXPECT_EQ(e->ioRatio, 1.0f);
  EXPECT_NE(e->object, nullptr);
  EXPECT_NE(e->dispatcher, nullptr);
  EXPECT_NE(e->process, nullptr);
  EXPECT_NE(e->processReplacing, nullptr);
  EXPECT_NE(e->processDoubleReplacing, nullptr);
  EXPECT_NE(e->setParameter, nullptr);
  EXPECT_NE(e->getParameter, nullptr);
}

TEST_F(Vst2Fixture, MainIsTheSameEntryPointAsVSTPluginMain) {
  auto main_entry = reinterpret_cast<VstPluginMainProc>(module().Symbol("main"));
  ASSERT_NE(main_entry, nullptr);
  // The second instance is created through the other exported name while the fixture's instance is
  // still alive.
  Effect other(host, main_entry);
  ASSERT_TRUE(other);
  EXPECT_EQ(other.record()->uniqueID, fx->record()->uniqueID);
  // Equal IDs show that it is the same effect; different record addresses show that each entry
  // call made its own instance.
  EXPECT_NE(other.record(), fx->record());
  // Internal symbols stay hidden.
  EXPECT_EQ(module().Symbol("_Z8MakePlugRK16PlugInstanceInfo"), nullptr);
}

// The texts expected for one parameter, each answered by a separate opcode: name, unit and
// formatted value.
struct ParamTexts {
  int index;
  const char* name;
  const char* label;
  const char* display;
};

TEST_F(Vst2Fixture, ParameterTextsAtDefaultsAreNameLabelAndValue) {
  const ParamTexts table[] = {
      {0, "Power", "ms", "10.0"},   {1, "Attack", "ms", "10.0"},        {2, "Attack Ratio", "%", "10.0"},
      {3, "Release", "ms", "10.0"}, {4, "Release Ratio", "%", "100.0"}, {5, "Threshold", "dB", "-30.0"},
      {6, "Slope", "-", "2.0"},     {7, "Softness", "-", "-2.0"},       {8, "Color", "-", "0.00"},
      {9, "Quality", "-", "0.10"},  {10, "Makeup Gain", "dB", "0.0"},   {11, "Dry/Wet", "-", "1.00"},
  };
  for (const ParamTexts& t : table) {
    SCOPED_TRACE(t.index);
    EXPECT_EQ(fx->Text(effGetParamName, t.index), t.name);
    EXPECT_EQ(fx->Text(effGetParamLabel, t.index), t.label);
    EXPECT_EQ(fx->ParamDisplay(t.index), t.display);
    EXPECT_EQ(fx->Dispatch(effCanBeAutomated, t.index), 1);
  }
}

TEST_F(Vst2Fixture, GetAndSetParameterExchangeNormalisedPositions) {
  // The position is linear here: (-30 + 60) / 40 = 0.75.
  EXPECT_FLOAT_EQ(fx->Get(5), 0.75f);  // -30 dB in [-60, -20]
  fx->Set(1, 0.5f);                    // shape 2: 1 + 0.25 * 99
  EXPECT_EQ(fx->ParamDisplay(1), "25.8");
  // On the squared curve 25.75 lies at sqrt(24.75 / 99) = 0.5, so the position that was set is
  // also the one that must be read back.
  EXPECT_FLOAT_EQ(fx->Get(1), 0.5f);
  fx->Set(2, 0.5f);  // shape 1: 0.1 + 0.5 * 99.9 = 50.05 (a hair above)
  EXPECT_EQ(fx->ParamDisplay(2), "50.1");
}

// What a host without a state chunk saves and reloads: every parameter as
// the float getParameter answered. The program chunk holds the doubles.
TEST_F(Vst2Fixture, SettingTheFloatsGetParameterAnsweredKeepsEveryValueExactly) {
  // Two parameters leave their defaults and ten stay there, so the round trip covers values that
  // came from a float as well as values that didn't.
  fx->Set(1, 0.3f);
  fx->Set(5, 0.25f);
  const std::vector<uint8_t> before = fx->GetChunk(false);
  std::vector<float> saved;
  for (int i = 0; i < 12; ++i) saved.push_back(fx->Get(i));
  // Many doubles have no exact float position. Attack's default of 10 sits at sqrt(9 / 99), so
  // recomputing it from the rounded float would shift its low bits. Setting the very float that
  // was answered must therefore leave the stored double alone, and comparing chunks checks that
  // bit for bit.
  for (int i = 0; i < 12; ++i) fx->Set(i, saved[i]);
  EXPECT_EQ(fx->GetChunk(false), before);

  // A fresh instance given the same floats holds the same doubles.
  vst2test::Effect other(host, module().EntryPoint());
  other.Start();
  // In the new instance parameters 1 and 5 really move and must arrive at the same doubles, while
  // the other ten floats equal its own answers and must change nothing.
  for (int i = 0; i < 12; ++i) other.Set(i, saved[i]);
  EXPECT_EQ(other.GetChunk(false), before);

  // A float that differs still moves the value.
  fx->Set(5, std::nextafter(saved[5], 1.0f));
  EXPECT_NE(fx->GetChunk(false), before);
}

// One text conversion: the parameter, the text, the opcode's answer, and the display read
// afterwards, which for refused text is still the default.
struct TextEntry {
  int index;
  const char* text;
  intptr_t answer;
  const char* display_after;
};

TEST_F(Vst2Fixture, String2ParameterReadsNumbersAndClampsThem) {
  const TextEntry table[] = {
      {5, "5", 1, "-20.0"},                                                           // clamped to the maximum
      {5, "-45.5", 1, "-45.5"},    {5, "-100", 1, "-60.0"},                           // clamped to the minimum
      {0, "  +50", 1, "50.0"},                                                        // blanks and a plus sign
      {11, "0.25 wet", 1, "0.25"},                                                    // trailing text after the number
      {10, "1e1", 1, "10.0"},      {5, "abc", 0, "-30.0"},                            // no number: unchanged
      {5, "", 0, "-30.0"},         {5, "nan", 0, "-30.0"},  {5, "-inf", 0, "-30.0"},  // no finite number
  };
  for (const TextEntry& t : table) {
    SCOPED_TRACE(t.text);
    // Each row gets its own instance, so "unchanged" means the default of -30.0 and not whatever
    // the row before left behind.
    Effect e(host, module().EntryPoint());
    e.Start();
    EXPECT_EQ(e.StringToParam(t.index, t.text), t.answer);
    EXPECT_EQ(e.ParamDisplay(t.index), t.display_after);
  }
  // Without text the host asks whether conversion is possible.
  EXPECT_EQ(fx->StringToParam(5, nullptr), 1);
  // Valid indices run from 0 to 11. Both neighbours of that range are refused although the text is
  // a good number.
  EXPECT_EQ(fx->StringToParam(12, "1"), 0);
  EXPECT_EQ(fx->StringToParam(-1, "1"), 0);
}

TEST_F(Vst2Fixture, String2ParameterReachesTheProcessing) {
  // Makeup 20 dB multiplies the wet output by ten.
  fx->Start();
  Effect reference(host, module().EntryPoint());
  reference.Start();
  // 20 dB is a factor of 10^(20/20) = 10. Dry/Wet stays at its default of 1.00, so the output is
  // purely wet and the whole signal scales, which a share of dry signal would spoil.
  ASSERT_EQ(fx->StringToParam(10, "20"), 1);
  const std::vector<float> in = ClickSignal(2048);
  const std::vector<double> in64(in.begin(), in.end());
  const std::vector<double> loud = fx->ProcessDouble(in64);
  const std::vector<double> plain = reference.ProcessDouble(in64);
  double peak = 0.0;
  for (size_t i = 0; i < in.size(); ++i) {
    // The tolerance has an absolute part for samples near zero and a relative part for the
    // rounding of the gain in double precision.
    EXPECT_NEAR(loud[i], plain[i] * 10.0, 1e-9 + std::fabs(plain[i]) * 1e-12) << i;
    peak = std::max(peak, std::fabs(plain[i]));
  }
  // Without this a silent output would pass, since zero is ten times zero.
  EXPECT_GT(peak, 0.01);
}

TEST_F(Vst2Fixture, SetProgramKeepsAKnobMoveInTheSlotBeingLeft) {
  fx->Start();
  fx->Set(11, 0.3f);
  // The program number travels in the value argument, and the opcode answers 0 even when the
  // change succeeds.
  EXPECT_EQ(fx->Dispatch(effSetProgram, 0, 1), 0);
  EXPECT_EQ(fx->Dispatch(effGetProgram), 1);
  EXPECT_EQ(fx->Text(effGetProgramName), "Parallel Shaper");
  // This is the second program's own Dry/Wet, so the 0.3 set before the switch has not leaked into
  // it.
  EXPECT_EQ(fx->ParamDisplay(11), "0.50");
  fx->Dispatch(effSetProgram, 0, 0);
  EXPECT_EQ(fx->Dispatch(effGetProgram), 0);
  EXPECT_EQ(fx->Text(effGetProgramName), "Serial Shaper");
  EXPECT_FLOAT_EQ(fx->Get(11), 0.3f);
}

TEST_F(Vst2Fixture, ProgramNamesByIndexAndRenaming) {
  struct Row {
    int index;
    const char* name;
    intptr_t answer;
  };
  const Row table[] = {{0, "Serial Shaper", 1}, {1, "Parallel Shaper", 1}, {2, "", 0}, {-1, "", 0}};
  for (const Row& r : table) {
    SCOPED_TRACE(r.index);
    // The buffer starts out filled so that a refused index has to write an empty string; leaving
    // the old text would fail the comparison.
    char buffer[64] = "garbage";
    EXPECT_EQ(fx->Dispatch(effGetProgramNameIndexed, r.index, 0, buffer), r.answer);
    EXPECT_STREQ(buffer, r.name);
  }

  // Renaming also stores the live state into the current slot.
  fx->Set(11, 0.2f);
  // A writable array is used because the opcode's pointer argument is not const.
  char name[] = "My Snare";
  fx->Dispatch(effSetProgramName, 0, 0, name);
  fx->Dispatch(effSetProgram, 0, 1);
  fx->Dispatch(effSetProgram, 0, 0);
  EXPECT_EQ(fx->Text(effGetProgramName), "My Snare");
  EXPECT_FLOAT_EQ(fx->Get(11), 0.2f);

  // Program names stay within 23 characters and the terminator.
  char long_name[] = "A program name far longer than the interface allows";
  // The first 23 characters are "A program name far long". The current name and the indexed name
  // must both be cut at the same place.
  fx->Dispatch(effSetProgramName, 0, 0, long_name);
  EXPECT_EQ(fx->Text(effGetProgramName), std::string(long_name, 23));
  EXPECT_EQ(fx->Text(effGetProgramNameIndexed, 0), std::string(long_name, 23));
}

TEST_F(Vst2Fixture, CanDoAnswers) {
  struct Row {
    const char* text;
    intptr_t answer;
  };
  // The last row shows that the whole text is compared and not just its beginning. Where intptr_t
  // has 64 bits, 0xBEEF0000 is positive, so an answer that was sign-extended from 32 bits would
  // not match.
  const Row table[] = {
      {"receiveVstTimeInfo", 1},
      {"sendVstEvents", 0},
      {"sendVstMidiEvent", 0},
      {"receiveVstEvents", 0},
      {"receiveVstMidiEvent", 0},
      {"hasCockosExtensions", 0xBEEF0000},
      {"hasCockosViewAsConfig", 0xBEEF0000},
      {"bypass", 0},
      {"", 0},
      {"receiveVstTimeInfoX", 0},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(fx->CanDo(r.text), r.answer);
  }
  EXPECT_EQ(fx->CanDo(nullptr), 0);
}

TEST_F(Vst2Fixture, VendorSpecificTextOfANormalisedPosition) {
  // One vendor call: index selects the request, value carries the parameter number and opt the
  // normalised position. A null text marks rows that pass no buffer and so have nothing to
  // compare.
  struct Row {
    int32_t index;
    intptr_t value;
    float opt;
    bool with_ptr;
    intptr_t answer;
    const char* text;
  };
  // Request 7 formats the position given in opt: position 0 of parameter 5 reads "-60.0", the
  // bottom of its range. An invalid parameter still gets the answer 0xBEEF but no text, whereas a
  // missing buffer gives 0.
  const Row table[] = {
      {7, 11, 0.5f, true, 0xBEEF, "0.50"},      {7, 5, 0.0f, true, 0xBEEF, "-60.0"},
      {7, 1, 0.5f, true, 0xBEEF, "25.8"},       {7, 12, 0.5f, true, 0xBEEF, "untouched"},  // invalid parameter: no text
      {7, -1, 0.5f, true, 0xBEEF, "untouched"}, {7, 11, 0.5f, false, 0, nullptr},
      {8, 0, 0.0f, false, 0, nullptr},  // every parameter is a double
      {8, 12, 0.0f, false, 0, nullptr},         {9, 0, 0.0f, true, 0, "untouched"},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(testing::Message() << r.index << " " << r.value);
    // The preset text tells a buffer that was left alone from one that was cleared.
    char buffer[64] = "untouched";
    EXPECT_EQ(fx->Dispatch(effVendorSpecific, r.index, r.value, r.with_ptr ? buffer : nullptr, r.opt), r.answer);
    if (r.text) {
      EXPECT_STREQ(buffer, r.text);
    }
  }
}

TEST_F(Vst2Fixture, FixedAnswersOfTheDispatcher) {
  struct Row {
    int32_t opcode;
    intptr_t value;
    intptr_t answer;
  };
  // The effGetProgram row relies on no earlier program change in this test. The last two opcodes,
  // one far above the others and one negative, must fall through to 0.
  const Row table[] = {
      {effGetVstVersion, 0, 2400},
      {effIdentify, 0, FourChars("NvEf")},
      {effGetPlugCategory, 0, 1},
      {effGetVendorVersion, 0, 10000},
      {effGetTailSize, 0, 0},
      {effProcessVarIo, 0, 0},
      {effSetBypass, 1, 0},
      {effGetParameterProperties, 0, 0},
      {effStartProcess, 0, 0},
      {effStopProcess, 0, 0},
      {effSetProcessPrecision, 1, 0},
      {effIdle, 0, 0},
      {effEditIdle, 0, 0},
      {effGetProgram, 0, 0},
      {999, 0, 0},
      {-3, 0, 0},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.opcode);
    EXPECT_EQ(fx->Dispatch(r.opcode, 0, r.value), r.answer);
  }
}

TEST_F(Vst2Fixture, NamesOfEffectVendorAndProduct) {
  struct Row {
    int32_t opcode;
    const char* text;
  };
  const Row table[] = {
      {effGetEffectName, "RuvoTransientShaper"}, {effGetVendorString, "Harlwick"}, {effGetProductString, ""}};
  for (const Row& r : table) {
    SCOPED_TRACE(r.opcode);
    char buffer[128];
    // The fill leaves no zero byte in the buffer, so the comparison works only if the effect
    // writes a terminator itself, even for the empty product name.
    std::memset(buffer, 0x7F, sizeof(buffer));
    EXPECT_EQ(fx->Dispatch(r.opcode, 0, 0, buffer), 1);
    EXPECT_STREQ(buffer, r.text);
    // Without a buffer there is nowhere to write, so the same opcode answers 0 instead of 1.
    EXPECT_EQ(fx->Dispatch(r.opcode, 0, 0, nullptr), 0);
  }
}

TEST_F(Vst2Fixture, OpenIdentifiesTheHost) {
  // Creating the effect may already have called the host, so the log is emptied to count just what
  // effOpen asks.
  host.ClearCalls();
  fx->Dispatch(effOpen);
  EXPECT_EQ(host.CallsWith(audioMasterGetProductString).size(), 1u);
  EXPECT_EQ(host.CallsWith(audioMasterGetVendorVersion).size(), 1u);
  // Once per plug-in.
  fx->Dispatch(effOpen);
  EXPECT_EQ(host.CallsWith(audioMasterGetProductString).size(), 1u);
  // Opening and identifying the host must leave the channel layout as the record announced it.
  EXPECT_EQ(fx->record()->numInputs, 1);
  EXPECT_EQ(fx->record()->numOutputs, 1);
}

TEST_F(Vst2Fixture, PinPropertiesOfTheMonoChannels) {
  struct Row {
    int32_t opcode;
    int index;
    intptr_t answer;
    const char* label;
  };
  const Row table[] = {{effGetInputProperties, 0, 1, "Input 1"},
                       {effGetOutputProperties, 0, 1, "Output 1"},
                       {effGetInputProperties, 1, 0, nullptr},
                       {effGetOutputProperties, -1, 0, nullptr}};
  for (const Row& r : table) {
    SCOPED_TRACE(testing::Message() << r.opcode << " " << r.index);
    VstPinProperties props;
    // The pattern makes sure that the label and flags compared below were written by the effect.
    std::memset(&props, 0x55, sizeof(props));
    EXPECT_EQ(fx->Dispatch(r.opcode, r.index, 0, &props), r.answer);
    if (r.label) {
      EXPECT_STREQ(props.label, r.label);
      EXPECT_EQ(props.flags, kVstPinIsActive);  // one channel: no stereo pair
    }
  }
}

TEST_F(Vst2Fixture, SpeakerArrangementsAreMono) {
  VstSpeakerArrangement* in = nullptr;
  VstSpeakerArrangement* out = nullptr;
  // The input pointer's address goes in the value argument and the output pointer's in ptr. The
  // effect fills both with the addresses of arrangement records.
  EXPECT_EQ(fx->Dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out), 1);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(in->type, kSpeakerArrMono);
  EXPECT_EQ(in->numChannels, 1);
  EXPECT_EQ(out->type, kSpeakerArrMono);
  EXPECT_EQ(out->numChannels, 1);
}

TEST_F(Vst2Fixture, SpeakerArrangementWithoutInputFeedsSilence) {
  fx->Start();
  Effect silent(host, module().EntryPoint());
  silent.Start();
  // Zero-initialised, so it has no channels, and its type is set to the empty arrangement.
  VstSpeakerArrangement none{};
  none.type = kSpeakerArrEmpty;
  VstSpeakerArrangement mono{};
  mono.numChannels = 1;
  EXPECT_EQ(fx->Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&none), &mono), 1);
  const std::vector<float> in = ClickSignal(512);
  // The input buffer carries clicks, yet the output must equal that of an instance fed with zeros.
  EXPECT_EQ(fx->ProcessReplacing(in), silent.ProcessReplacing(std::vector<float>(512, 0.0f)));
  // Connected again, the host's input counts.
  EXPECT_EQ(fx->Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&mono), &mono), 1);
  // Both instances have now run 512 frames of silence, so their envelopes are in the same state
  // and a direct comparison is fair.
  EXPECT_EQ(fx->ProcessReplacing(in), silent.ProcessReplacing(in));
}

TEST_F(Vst2Fixture, MidiKeyNameIsEmpty) {
  MidiKeyName key{};
  key.thisKeyNumber = 60;
  // A name is already present, so the effect has to clear it even though it answers 0.
  std::strcpy(key.keyName, "C4");
  EXPECT_EQ(fx->Dispatch(effGetMidiKeyName, 0, 0, &key), 0);
  EXPECT_STREQ(key.keyName, "");
}

TEST_F(Vst2Fixture, MidiEventsGoBackToTheHost) {
  VstMidiEvent note{};
  note.type = kVstMidiType;
  note.byteSize = sizeof(note);
  note.deltaFrames = 17;
  // The cast is needed because 0x90 doesn't fit a signed char; the check below converts back to
  // uint8_t for the same reason.
  note.midiData[0] = char(0x90);
  note.midiData[1] = 60;
  note.midiData[2] = 100;
  VstMidiSysexEvent sysex{};
  sysex.type = kVstSysExType;
  char dump[] = {char(0xF0), 0x7E, char(0xF7)};
  sysex.dumpBytes = 3;
  sysex.sysexDump = dump;
  VstEvents events{};
  events.numEvents = 2;
  events.events[0] = reinterpret_cast<VstEvent*>(&note);
  events.events[1] = reinterpret_cast<VstEvent*>(&sysex);
  host.ClearCalls();
  EXPECT_EQ(fx->Dispatch(effProcessEvents, 0, 0, &events), 1);
  // Two events went in and one came back: the short MIDI message is returned to the host and the
  // sysex is not.
  ASSERT_EQ(host.midi_out.size(), 1u);
  EXPECT_EQ(host.midi_out[0].deltaFrames, 17);
  EXPECT_EQ(uint8_t(host.midi_out[0].midiData[0]), 0x90);
  EXPECT_EQ(host.midi_out[0].midiData[1], 60);
  EXPECT_EQ(host.midi_out[0].midiData[2], 100);
  EXPECT_EQ(host.midi_out[0].byteSize, int32_t(sizeof(VstMidiEvent)));
}

TEST_F(Vst2Fixture, EditorOpcodesAnswerZeroWithoutAnEditor) {
  // With an editor these opcodes answer differently, so the test is skipped instead of failing.
  if (fx->record()->flags & effFlagsHasEditor) GTEST_SKIP() << "the module has an editor";
  ERect* rect = nullptr;
  EXPECT_EQ(fx->Dispatch(effEditGetRect, 0, 0, &rect), 0);
  EXPECT_EQ(rect, nullptr);
  // Any non-null value will do as the parent window, since the open is expected to be refused.
  EXPECT_EQ(fx->Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(intptr_t(0x1234))), 0);
  EXPECT_EQ(fx->Dispatch(effEditClose), 0);
  EXPECT_EQ(fx->Dispatch(effEditIdle), 0);
}

// ---- state ----

TEST_F(Vst2Fixture, ProgramChunkIsHeaderAndTwelveDoubles) {
  const std::vector<uint8_t> chunk = fx->GetChunk(false);
  // 8 header bytes + 12 * 8 = 104. The size is asserted first because the reads below don't check
  // bounds.
  ASSERT_EQ(chunk.size(), 104u);
  const std::vector<uint8_t> header = {0x74, 0x66, 0x66, 0x70, 0x00, 0x00, 0x01, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 8), header);
  const double defaults[] = {10, 10, 10, 10, 100, -30, 2, -2, 0, 0.1, 0, 1};
  // Compared exactly, since the chunk stores the doubles themselves and not their normalised float
  // positions.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(ReadDouble(chunk, 8 + 8 * i), defaults[i]) << i;
  void* data = nullptr;
  EXPECT_EQ(fx->Dispatch(effGetChunk, 1, 0, nullptr), 0);
  // Index 1 asks for the current program and index 0 for the bank. The answer is the byte count,
  // and the pointer leads to memory the effect owns, so the host doesn't free it.
  EXPECT_EQ(fx->Dispatch(effGetChunk, 1, 0, &data), 104);
  EXPECT_NE(data, nullptr);
}

TEST_F(Vst2Fixture, ChunkBytesStayValidUntilTheNextRequestOfTheSameKind) {
  void* program = nullptr;
  void* bank = nullptr;
  ASSERT_EQ(fx->Dispatch(effGetChunk, 1, 0, &program), 104);
  const std::vector<uint8_t> program_bytes(static_cast<uint8_t*>(program), static_cast<uint8_t*>(program) + 104);
  // A bank request between taking and using the program pointer must not reuse the program's
  // buffer.
  ASSERT_EQ(fx->Dispatch(effGetChunk, 0, 0, &bank), 238);
  fx->Set(5, 0.5f);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(program), static_cast<uint8_t*>(program) + 104), program_bytes);
  // A host may hand the very bytes back.
  EXPECT_EQ(fx->Dispatch(effSetChunk, 1, 104, program), 1);
  // The bytes were taken before the move to 0.5, so loading them returns Threshold to its default
  // of -30 dB, position 0.75.
  EXPECT_FLOAT_EQ(fx->Get(5), 0.75f);
  EXPECT_EQ(fx->Dispatch(effSetChunk, 0, 238, bank), 1);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(program), static_cast<uint8_t*>(program) + 104), program_bytes);
}

TEST_F(Vst2Fixture, ProgramChunkRoundTripsWithAndWithoutHeader) {
  fx->Set(5, 0.25f);
  fx->Set(8, 0.9f);
  // Sets a value through text, so the chunk holds parameters that were changed by both routes.
  fx->StringToParam(0, "42.5");
  const std::vector<uint8_t> chunk = fx->GetChunk(false);
  ASSERT_EQ(chunk.size(), 104u);

  for (const bool with_header : {true, false}) {
    SCOPED_TRACE(with_header);
    Effect copy(host, module().EntryPoint());
    copy.Start();
    // Dropping the first eight bytes leaves the 96 bytes of bare values, which must load just like
    // the full chunk. Saving again writes the header in both cases.
    const std::vector<uint8_t> bytes = with_header ? chunk : std::vector<uint8_t>(chunk.begin() + 8, chunk.end());
    EXPECT_EQ(copy.SetChunk(false, bytes), 1);
    EXPECT_EQ(copy.GetChunk(false), chunk);
    EXPECT_EQ(copy.ParamDisplay(0), "42.5");
    EXPECT_FLOAT_EQ(copy.Get(5), 0.25f);
    // The program also went into the current slot.
    copy.Dispatch(effSetProgram, 0, 1);
    copy.Dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(copy.ParamDisplay(0), "42.5");
  }
}

TEST_F(Vst2Fixture, ProgramChunkValuesAreClampedOnLoad) {
  // Values beyond a limit are pulled to it and the load still succeeds. For example, 500 for Power
  // becomes 100.0, 0 for Attack becomes its minimum of 1.0, and 99 for Makeup Gain becomes 40.0.
  std::vector<uint8_t> bytes = Doubles({500, 0, 0, 1000, -5, 0, 20, 3, 9, 1, 99, 7});
  EXPECT_EQ(fx->SetChunk(false, bytes), 1);
  const char* expected[] = {"100.0", "1.0", "0.1",  "100.0", "0.1",  "-20.0",
                            "10.0",  "0.0", "0.50", "0.20",  "40.0", "1.00"};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(fx->ParamDisplay(i), expected[i]) << i;
}

TEST_F(Vst2Fixture, BankChunkHoldsBothProgramsWithTheirNames) {
  const std::vector<uint8_t> bank = fx->GetChunk(true);
  // After the 8 header bytes each program takes a 4-byte name length, the name, one flag byte and
  // 96 bytes of values: 8 + (4 + 13 + 1 + 96) + (4 + 15 + 1 + 96) = 238.
  ASSERT_EQ(bank.size(), 238u);
  EXPECT_EQ(bank[0], 0x74);
  int32_t len = 0;
  std::memcpy(&len, bank.data() + 8, 4);
  EXPECT_EQ(len, 13);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bank.data() + 12), 13), "Serial Shaper");
  EXPECT_EQ(bank[25], 1);  // initialised
  // The first program's values start at 8 + 4 + 13 + 1 = 26 and fill 96 bytes, so the second
  // name's length is at 122 and its text at 126.
  std::memcpy(&len, bank.data() + 26 + 96, 4);
  EXPECT_EQ(len, 15);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bank.data() + 30 + 96), 15), "Parallel Shaper");
  EXPECT_EQ(ReadDouble(bank, 238 - 8), 0.5);  // Dry/Wet of "Parallel Shaper"
}

TEST_F(Vst2Fixture, BankChunkRoundTripKeepsEditsAndNames) {
  fx->Start();
  fx->Set(11, 0.1f);  // live edit in slot 0, stored by the bank save
  fx->Dispatch(effSetProgram, 0, 1);
  // Half way along the 0 to 40 dB range is the 20.0 that the copy has to show for its second
  // program.
  fx->Set(10, 0.5f);
  char name[] = "Loud";
  fx->Dispatch(effSetProgramName, 0, 0, name);
  const std::vector<uint8_t> bank = fx->GetChunk(true);

  Effect copy(host, module().EntryPoint());
  copy.Start();
  EXPECT_EQ(copy.SetChunk(true, bank), 1);
  // Saving the copy again must give identical bytes, which covers names, flags and both sets of
  // values at once.
  EXPECT_EQ(copy.GetChunk(true), bank);
  EXPECT_EQ(copy.Text(effGetProgramNameIndexed, 1), "Loud");
  EXPECT_EQ(copy.Text(effGetProgramNameIndexed, 0), "Serial Shaper");
  // The copy's current program is 0, so its live state is slot 0's.
  EXPECT_FLOAT_EQ(copy.Get(11), 0.1f);
  copy.Dispatch(effSetProgram, 0, 1);
  EXPECT_EQ(copy.ParamDisplay(10), "20.0");
  EXPECT_EQ(copy.ParamDisplay(11), "0.50");
}

TEST_F(Vst2Fixture, BankChunkWithoutHeaderLoadsAsAProgram) {
  const std::vector<uint8_t> program = Doubles({10, 10, 10, 10, 100, -40, 2, -2, 0, 0.1, 6, 0.75});
  // Sent as a bank, but 96 bytes without a header are taken as one program for the current slot.
  // The other slot keeps its name, as checked below.
  EXPECT_EQ(fx->SetChunk(true, program), 1);
  EXPECT_EQ(fx->ParamDisplay(5), "-40.0");
  EXPECT_EQ(fx->ParamDisplay(11), "0.75");
  EXPECT_EQ(fx->Text(effGetProgramNameIndexed, 1), "Parallel Shaper");
  // Stored into the current slot.
  fx->Dispatch(effSetProgram, 0, 1);
  fx->Dispatch(effSetProgram, 0, 0);
  EXPECT_EQ(fx->ParamDisplay(10), "6.0");
}

// ---- processing ----

TEST_F(Vst2Fixture, ThreeProcessingFunctionsAgree) {
  // Offline process level: the module waits for its gain table, so three
  // instances given the same input compute the same numbers.
  Effect replacing(host, module().EntryPoint());
  Effect accumulating(host, module().EntryPoint());
  for (Effect* e : {fx.get(), &replacing, &accumulating}) {
    e->Start(48000.0f, 256);
    e->Set(8, 0.8f);  // Color: a rebuild of the gain table
    e->Set(11, 0.7f);
  }
  const std::vector<float> in = ClickSignal(1000);
  const std::vector<double> in64(in.begin(), in.end());
  // Several blocks in a row, so the envelope state carried from one block to the next has to match
  // as well.
  for (int block = 0; block < 3; ++block) {
    SCOPED_TRACE(block);
    const std::vector<double> out64 = fx->ProcessDouble(in64);
    const std::vector<float> out32 = replacing.ProcessReplacing(in);
    const std::vector<float> sum = accumulating.ProcessAccumulating(in, 0.25f);
    size_t differs_from_input = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      // Exact equality: the float output must be the double result rounded once, not the product
      // of a separate float calculation.
      ASSERT_EQ(out32[i], static_cast<float>(out64[i])) << i;
      // The accumulating call adds to what the output buffer already holds, here 0.25 in each
      // sample.
      ASSERT_EQ(sum[i], 0.25f + static_cast<float>(out64[i])) << i;
      if (std::fabs(out64[i] - in64[i]) > 1e-4) ++differs_from_input;
    }
    // Guards against an effect that merely passes its input through, for which the three functions
    // would agree trivially.
    EXPECT_GT(differs_from_input, 100u);
  }
}

TEST_F(Vst2Fixture, ResumeFinishesTheGainTableForARealtimeHost) {
  // A realtime host gets no waiting in its process calls; after effMainsChanged(1)
  // its output still equals an offline render from the first block on.
  TestHost realtime;
  realtime.answers.process_level = kVstProcessLevelRealtime;
  Effect live(realtime, module().EntryPoint());
  // The steps are spelled out because their order matters: the parameters change before the mains
  // go on, so the rebuild they cause has to be finished by that last call.
  for (Effect* e : {fx.get(), &live}) {
    e->Dispatch(effOpen);
    e->Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    e->Dispatch(effSetBlockSize, 0, 512);
    e->Set(6, 0.9f);  // Slope and Color: gain table rebuilds
    e->Set(8, 0.2f);
    e->Dispatch(effMainsChanged, 0, 1);
  }
  const std::vector<float> in = ClickSignal(512);
  EXPECT_EQ(live.ProcessReplacing(in), fx->ProcessReplacing(in));
}

TEST_F(Vst2Fixture, OnlyABlockThatMayWaitForTheGainTableAsksForTheProcessLevel) {
  // The answer matters only while a rebuild may be under way: otherwise a
  // block has nothing to wait for and no reason to call the host.
  fx->Start(44100.0f, 64);
  const std::vector<float> in = ClickSignal(64);
  // The first block may still have set-up work to wait for, so the log is cleared after it and the
  // second block is the one measured.
  fx->ProcessReplacing(in);
  host.ClearCalls();
  fx->ProcessReplacing(in);
  EXPECT_TRUE(host.CallsWith(audioMasterGetCurrentProcessLevel).empty());
  fx->Set(6, 0.9f);  // Slope: the next block applies it and starts a rebuild
  fx->ProcessReplacing(in);
  EXPECT_FALSE(host.CallsWith(audioMasterGetCurrentProcessLevel).empty());
}

TEST_F(Vst2Fixture, BlockLongerThanAnnouncedIsProcessedWhole) {
  // The module runs it in pieces of the announced size: same result as one
  // instance that was told the full length.
  Effect wide(host, module().EntryPoint());
  // 1000 frames in pieces of 64 make 15 full pieces and a last one of 40, so a short final piece
  // is covered too.
  fx->Start(44100.0f, 64);
  wide.Start(44100.0f, 1000);
  const std::vector<float> in = ClickSignal(1000);
  EXPECT_EQ(fx->ProcessReplacing(in), wide.ProcessReplacing(in));
  const std::vector<double> in64(in.begin(), in.end());
  // The double call continues from the state the float call left, so the envelopes must also have
  // ended up equal after the pieces.
  EXPECT_EQ(fx->ProcessDouble(in64), wide.ProcessDouble(in64));
}

TEST_F(Vst2Fixture, BypassOpcodeIsRefusedAndProcessingContinues) {
  Effect reference(host, module().EntryPoint());
  fx->Start();
  reference.Start();
  EXPECT_EQ(fx->Dispatch(effSetBypass, 0, 1), 0);
  const std::vector<float> in = ClickSignal(2048);
  const std::vector<float> out = fx->ProcessReplacing(in);
  EXPECT_EQ(out, reference.ProcessReplacing(in));
  // An output that differs from the input shows that the shaping is still active; the comparison
  // above would also hold if both instances passed the signal through.
  EXPECT_NE(out, in);
}

TEST_F(Vst2Fixture, MainsOffResetsTheEnvelopes) {
  Effect fresh(host, module().EntryPoint());
  fx->Start();
  fresh.Start();
  const std::vector<float> in = ClickSignal(1500);
  const std::vector<float> first = fx->ProcessReplacing(in);
  // The same input gives a different result the second time, which proves there is state for the
  // reset below to clear.
  EXPECT_NE(fx->ProcessReplacing(in), first);  // the envelopes carry over
  fx->Dispatch(effMainsChanged, 0, 0);
  fx->Dispatch(effMainsChanged, 0, 1);
  EXPECT_EQ(fx->ProcessReplacing(in), first);
  // A new instance gives the same first pass, so switching the mains off and on returns to the
  // starting state and not just to some repeatable one.
  EXPECT_EQ(fresh.ProcessReplacing(in), first);
}

TEST_F(Vst2Fixture, SampleRateChangesTheTimeConstants) {
  Effect at48(host, module().EntryPoint());
  fx->Start(44100.0f);
  at48.Start(48000.0f);
  const std::vector<float> in = ClickSignal(1500);
  // The samples are identical, but 1500 of them last about 34.0 ms at 44.1 kHz and 31.25 ms at 48
  // kHz. Times set in milliseconds therefore span different numbers of samples, and the outputs
  // must differ.
  EXPECT_NE(fx->ProcessReplacing(in), at48.ProcessReplacing(in));
}

TEST_F(Vst2Fixture, ParameterChangesReachTheHostAsAutomationOnlyFromTheEditor) {
  // A host's own setParameter is not echoed back as automation.
  host.ClearCalls();
  fx->Set(3, 0.4f);
  // Text entry is a second way for the host to change a value, and it must stay just as silent as
  // setParameter.
  fx->StringToParam(4, "50");
  EXPECT_TRUE(host.CallsWith(audioMasterAutomate).empty());
}
