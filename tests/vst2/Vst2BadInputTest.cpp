// A host is outside input: null pointers, nonsense sizes, random bytes,
// invalid indexes, bad numbers and broken hosts get the documented answer,
// crash nothing and change nothing.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "tests/vst2/Vst2TestFixture.h"

using namespace vst2;
using namespace vst2test;

namespace {

// Feeds the plug-in bad calls through its VST 2 interface and checks both the answer and that
// nothing else changed. Many tests save the program or bank chunk, make the bad call and compare
// the chunk afterwards. Where the effect is on sound, the output is compared with a second
// instance that never got the bad call. Each test uses the effect, host and module of the shared
// fixture and creates extra instances when it needs a fresh state.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Every opcode the module answers, with the operands a careless host might send.
const int32_t kAllOpcodes[] = {effOpen,
                               effSetProgram,
                               effGetProgram,
                               effSetProgramName,
                               effGetProgramName,
                               effGetParamLabel,
                               effGetParamDisplay,
                               effGetParamName,
                               effSetSampleRate,
                               effSetBlockSize,
                               effMainsChanged,
                               effEditGetRect,
                               effEditOpen,
                               effEditClose,
                               effEditIdle,
                               effIdentify,
                               effGetChunk,
                               effSetChunk,
                               effProcessEvents,
                               effCanBeAutomated,
                               effString2Parameter,
                               effGetProgramNameIndexed,
                               effGetInputProperties,
                               effGetOutputProperties,
                               effGetPlugCategory,
                               effProcessVarIo,
                               effSetSpeakerArrangement,
                               effSetBypass,
                               effGetEffectName,
                               effGetVendorString,
                               effGetProductString,
                               effGetVendorVersion,
                               effVendorSpecific,
                               effCanDo,
                               effGetTailSize,
                               effIdle,
                               effGetParameterProperties,
                               effGetVstVersion,
                               effGetMidiKeyName,
                               effGetSpeakerArrangement,
                               effStartProcess,
                               effStopProcess,
                               effSetProcessPrecision};

// The range test is written as a negated "inside", so NaN fails it too; "below 0 or above 1" would
// let NaN through.
bool AllParametersInRange(Effect& e) {
  for (int i = 0; i < 12; ++i) {
    const float n = e.Get(i);
    if (!(n >= 0.0f && n <= 1.0f)) return false;
    const std::string text = e.ParamDisplay(i);
    if (text.empty() || text.find("nan") != std::string::npos) return false;
  }
  return true;
}

bool AllFinite(const std::vector<float>& v) {
  for (float x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

TEST_F(Vst2Fixture, NullOrForeignRecordAnswersZero) {
  // The two bad records are plain copies of the real one with a single field spoiled, so that
  // field alone must cause the refusal.
  AEffect* e = fx->record();
  AEffect orphan = *e;
  orphan.object = nullptr;
  AEffect foreign = *e;
  foreign.magic = 0;
  for (AEffect* record : {static_cast<AEffect*>(nullptr), &orphan, &foreign}) {
    for (int32_t opcode : kAllOpcodes) {
      // A valid buffer is passed, so a 0 answer comes from the record and not from a missing
      // pointer. The call goes through the real record's function pointer, as a null record has
      // none.
      char buffer[256] = {};
      EXPECT_EQ(e->dispatcher(record, opcode, 0, 1, buffer, 44100.0f), 0) << opcode;
    }
    // effClose is not in kAllOpcodes, so it is sent separately. On the bad records it must release
    // nothing, because the real effect is used again below.
    EXPECT_EQ(e->dispatcher(record, effClose, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(e->getParameter(record, 0), 0.0f);
    e->setParameter(record, 0, 0.5f);
    // The output starts at 2 so that a write by either call shows: replacing would overwrite it
    // and accumulating would add to it.
    float in[4] = {1, 1, 1, 1}, out[4] = {2, 2, 2, 2};
    float* ins[] = {in};
    float* outs[] = {out};
    e->processReplacing(record, ins, outs, 4);
    e->process(record, ins, outs, 4);
    EXPECT_EQ(out[0], 2.0f);
  }
  EXPECT_FLOAT_EQ(fx->Get(0), e->getParameter(e, 0));  // the real one still works
}

TEST_F(Vst2Fixture, OpcodesWithoutBufferAnswerTheirFailureValue) {
  fx->Start();
  // The bank chunk covers both programs, so a change to the one not selected is noticed as well.
  const std::vector<uint8_t> before = fx->GetChunk(true);
  // The flag in the record decides which answer effEditClose should give, so the test holds for
  // builds with and without an editor.
  const intptr_t has_editor = (fx->record()->flags & effFlagsHasEditor) ? 1 : 0;
  for (int32_t opcode : kAllOpcodes) {
    SCOPED_TRACE(opcode);
    const intptr_t answer = fx->Dispatch(opcode, 0, 0, nullptr, 0.0f);
    switch (opcode) {
      case effEditClose:  // answered only by a module that has an editor
        EXPECT_EQ(answer, has_editor);
        break;
      case effString2Parameter:  // "can you convert text?"
      case effCanBeAutomated:
      case effSetSpeakerArrangement:
      case effGetSpeakerArrangement:
        EXPECT_EQ(answer, 1);
        break;
      case effIdentify:
      case effGetVstVersion:
      case effGetPlugCategory:
      case effGetVendorVersion:
        break;  // fixed answers
      // An opcode added to kAllOpcodes lands here and must answer 0 unless it gets its own case
      // above.
      default:
        EXPECT_EQ(answer, 0);
    }
  }
  // effSetProgram(0) and effMainsChanged(0) ran too: still the same programs.
  EXPECT_EQ(fx->GetChunk(true), before);
}

TEST_F(Vst2Fixture, ChunkSizesThatCannotBeRightAreRefused) {
  fx->Set(5, 0.1f);
  const std::vector<uint8_t> program = fx->GetChunk(false);
  const std::vector<uint8_t> bank = fx->GetChunk(true);
  std::vector<uint8_t> bytes = program;
  // The buffer really holds 104 bytes and only the stated size is wrong. Cut to 32 bits, 1 << 40
  // and INTPTR_MIN become 0 and INTPTR_MAX becomes -1, so the size has to be judged at its full
  // width.
  const intptr_t sizes[] = {0, -1, -104, INTPTR_MIN, intptr_t(1) << 40, INTPTR_MAX};
  for (const intptr_t size : sizes) {
    for (const int32_t index : {0, 1}) {
      SCOPED_TRACE(testing::Message() << size << " " << index);
      EXPECT_EQ(fx->Dispatch(effSetChunk, index, size, bytes.data()), 0);
    }
  }
  // The reverse case: the right size for a program, 8 header bytes and twelve 8-byte values, but
  // no data.
  EXPECT_EQ(fx->Dispatch(effSetChunk, 1, 104, nullptr), 0);
  EXPECT_EQ(fx->GetChunk(false), program);
  EXPECT_EQ(fx->GetChunk(true), bank);
}

TEST_F(Vst2Fixture, TruncatedChunksAreRefusedAndLeaveEverythingAsItWas) {
  fx->Start();
  // The two programs get different values and the second is left selected, so a partial load into
  // either one, or a switch back to the first, would show.
  fx->Set(11, 0.3f);
  fx->Dispatch(effSetProgram, 0, 1);
  fx->Set(5, 0.2f);
  const std::vector<uint8_t> program = fx->GetChunk(false);
  const std::vector<uint8_t> bank = fx->GetChunk(true);
  Effect source(host, module().EntryPoint());
  // The donor differs from fx in parameter 0. Without that, a chunk that was partly applied could
  // look like one that was refused.
  source.StringToParam(0, "77");
  const std::vector<uint8_t> other_program = source.GetChunk(false);
  const std::vector<uint8_t> other_bank = source.GetChunk(true);

  for (const bool is_bank : {false, true}) {
    const std::vector<uint8_t>& full = is_bank ? other_bank : other_program;
    // Tries every length from 1 byte to one short of complete. Zero is covered by the size test
    // above.
    for (size_t cut = 1; cut < full.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << (is_bank ? "bank " : "program ") << cut);
      // Each piece is a vector of exactly that length, so a read past the stated size also leaves
      // the vector.
      const std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<long>(cut));
      EXPECT_EQ(fx->SetChunk(is_bank, part), 0);
      // Asserts rather than expects, since once the state has changed every later cut would fail
      // too.
      ASSERT_EQ(fx->GetChunk(false), program);
      ASSERT_EQ(fx->GetChunk(true), bank);
    }
  }
  EXPECT_EQ(fx->Dispatch(effGetProgram), 1);
}

TEST_F(Vst2Fixture, RandomByteChunksNeverBreakTheState) {
  fx->Start();
  // The seed is fixed, so a failing round number can be reproduced.
  std::mt19937 random(20261222);
  for (int round = 0; round < 400; ++round) {
    // Rounds repeat in fours: bank with header, program with header, bank without, program
    // without. Sizes run from 1 to 300, and those below 8 cannot hold the header.
    const bool is_bank = round % 2 == 0;
    const size_t size = 1 + random() % 300;
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    if (round % 4 < 2 && size >= 8) {  // half of them with a valid header
      const uint8_t header[] = {0x74, 0x66, 0x66, 0x70, 0x00, 0x00, 0x01, 0x00};
      std::memcpy(bytes.data(), header, 8);
    }
    SCOPED_TRACE(round);
    const std::vector<uint8_t> before = fx->GetChunk(true);
    const intptr_t answer = fx->SetChunk(is_bank, bytes);
    ASSERT_TRUE(answer == 0 || answer == 1);
    // Random bytes may happen to be accepted. Only a refusal has to leave the bank as it was;
    // after either answer the checks below must hold.
    if (answer == 0) {
      ASSERT_EQ(fx->GetChunk(true), before);
    }
    ASSERT_TRUE(AllParametersInRange(*fx));
    ASSERT_EQ(fx->GetChunk(false).size(), 104u);
    char name[64];
    for (int p = 0; p < 2; ++p) {
      // Filled with a non-zero byte, so a name written without its terminator gives a length of 64
      // instead of passing by luck.
      std::memset(name, 0x7F, sizeof(name));
      fx->Dispatch(effGetProgramNameIndexed, p, 0, name);
      // At most 23 characters plus the terminator fit the 24-byte field.
      ASSERT_LT(strnlen(name, sizeof(name)), 24u);
    }
  }
  EXPECT_TRUE(AllFinite(fx->ProcessReplacing(ClickSignal(512))));
}

TEST_F(Vst2Fixture, ChunkOfNotANumberValuesKeepsTheValues) {
  std::vector<uint8_t> bytes(104);
  const uint8_t header[] = {0x74, 0x66, 0x66, 0x70, 0x00, 0x00, 0x01, 0x00};
  std::memcpy(bytes.data(), header, 8);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Twelve doubles follow the 8-byte header; the last starts at 8 + 8 * 11 = 96 and ends the 104
  // bytes exactly. Size and header are therefore right, and only the values are bad.
  for (int i = 0; i < 12; ++i) std::memcpy(bytes.data() + 8 + 8 * i, &nan, 8);
  const std::vector<uint8_t> before = fx->GetChunk(false);
  // The answer is not checked here; what counts is that the values stay.
  fx->SetChunk(false, bytes);
  EXPECT_EQ(fx->GetChunk(false), before);
  EXPECT_TRUE(AllParametersInRange(*fx));
}

TEST_F(Vst2Fixture, InvalidParameterIndexesAreIgnored) {
  const std::vector<uint8_t> before = fx->GetChunk(false);
  // Valid indexes are 0 to 11, so -1 and 12 are the nearest wrong ones on each side.
  for (const int index : {-1, 12, 13, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(fx->Get(index), 0.0f);
    fx->Set(index, 0.5f);
    // The host's buffer is left alone.
    EXPECT_EQ(fx->Text(effGetParamName, index), "<unterminated>");
    EXPECT_EQ(fx->Text(effGetParamLabel, index), "<unterminated>");
    EXPECT_EQ(fx->Text(effGetParamDisplay, index), "<unterminated>");
    EXPECT_EQ(fx->StringToParam(index, "1"), 0);
  }
  EXPECT_EQ(fx->GetChunk(false), before);
}

TEST_F(Vst2Fixture, SetParameterOutsideTheUnitRangeIsClampedAndNaNIgnored) {
  struct Row {
    float n;
    const char* display;
  };
  // Parameter 5 runs from -60 to -20. Unclamped, 1.5 would show 0 and -0.5 would show -80. The NaN
  // row expects the value a new effect starts with.
  const Row table[] = {{1.5f, "-20.0"}, {kInf, "-20.0"}, {-0.5f, "-60.0"}, {-kInf, "-60.0"}, {kNaN, "-30.0"}};
  for (const Row& r : table) {
    SCOPED_TRACE(r.n);
    // A new effect for each row, so the NaN row cannot see a value left by the row before.
    Effect e(host, module().EntryPoint());
    e.Set(5, r.n);
    EXPECT_EQ(e.ParamDisplay(5), r.display);
  }
}

TEST_F(Vst2Fixture, InvalidProgramIndexesChangeNothing) {
  // Selects program 1 first, so a bad index that fell back to program 0 would be noticed.
  fx->Dispatch(effSetProgram, 0, 1);
  fx->Set(11, 0.9f);
  const std::vector<uint8_t> program = fx->GetChunk(false);
  // The last two look different when cut to 32 bits: INTPTR_MAX becomes -1 and INT_MAX + 1 becomes
  // INT_MIN. With two programs, 2 is the first index too many.
  for (const intptr_t index : {intptr_t(2), intptr_t(-1), INTPTR_MAX, intptr_t(INT_MAX) + 1}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(fx->Dispatch(effSetProgram, 0, index), 0);
    EXPECT_EQ(fx->Dispatch(effGetProgram), 1);
    EXPECT_EQ(fx->GetChunk(false), program);
  }
}

TEST_F(Vst2Fixture, HostTextsAreReadWithinBounds) {
  // No terminator anywhere near: the module reads no further than its limits.
  std::vector<char> endless(300, '7');
  endless.back() = '\0';
  // However many of the sevens are read, the number is far above the range and ends at the top,
  // 1.00.
  EXPECT_EQ(fx->StringToParam(11, endless.data()), 1);
  EXPECT_EQ(fx->ParamDisplay(11), "1.00");
  std::vector<char> name(24, 'N');  // exactly the interface's 24 bytes, no terminator
  fx->Dispatch(effSetProgramName, 0, 0, name.data());
  // The 24th character gives way to the terminator.
  EXPECT_EQ(fx->Text(effGetProgramName), std::string(23, 'N'));
  // This buffer has no terminator at all, so the comparison with known names must stop by itself.
  std::vector<char> text(300, 'r');
  EXPECT_EQ(fx->CanDo(text.data()), 0);
}

TEST_F(Vst2Fixture, InvalidSampleRatesKeepThePreviousRate) {
  const std::vector<float> in = ClickSignal(2000);
  // The bad rate is judged by sound: an effect started at 48000 and never disturbed gives the
  // samples the others must match exactly.
  Effect reference(host, module().EntryPoint());
  reference.Start(48000.0f);
  const std::vector<float> expected = reference.ProcessReplacing(in);
  // 0.5 is positive and 3e9 is finite, so checking only the sign or only for NaN and infinity
  // would accept them.
  for (const float rate : {0.0f, -44100.0f, 0.5f, kNaN, kInf, -kInf, 3e9f}) {
    SCOPED_TRACE(rate);
    Effect e(host, module().EntryPoint());
    e.Start(48000.0f);
    EXPECT_EQ(e.Dispatch(effSetSampleRate, 0, 0, nullptr, rate), 0);
    const std::vector<float> out = e.ProcessReplacing(in);
    EXPECT_EQ(out, expected);
  }
}

TEST_F(Vst2Fixture, InvalidBlockSizesAreRefused) {
  const std::vector<float> in = ClickSignal(3000);
  Effect reference(host, module().EntryPoint());
  reference.Start(44100.0f, 256);
  const std::vector<float> expected = reference.ProcessReplacing(in);
  // INT_MAX fits a 32-bit int and must still be refused. Cut to 32 bits, 1 << 31 would turn
  // negative and 1 << 40 would become 0.
  for (const intptr_t size :
       {intptr_t(0), intptr_t(-1), intptr_t(INT_MIN), intptr_t(1) << 31, intptr_t(INT_MAX), intptr_t(1) << 40}) {
    SCOPED_TRACE(size);
    Effect e(host, module().EntryPoint());
    e.Start(44100.0f, 256);
    EXPECT_EQ(e.Dispatch(effSetBlockSize, 0, size), 0);
    EXPECT_EQ(e.ProcessReplacing(in), expected);
  }
}

TEST_F(Vst2Fixture, ProcessingWithoutBuffersOrFramesIsSafe) {
  fx->Start(44100.0f, 128);
  AEffect* e = fx->record();
  std::vector<float> in = ClickSignal(128);
  // The value 3 marks samples that were never written; the calls with no frames must leave it in
  // place.
  std::vector<float> out(128, 3.0f);
  float* ins[] = {in.data()};
  float* outs[] = {out.data()};
  float* null_entry[] = {nullptr};
  std::vector<double> in64(in.begin(), in.end()), out64(128, 3.0);
  double* ins64[] = {in64.data()};
  double* outs64[] = {out64.data()};
  double* null64[] = {nullptr};

  // Nothing to read or write: nothing happens, nothing crashes.
  for (const int32_t frames : {0, -1, INT_MIN}) {
    e->processReplacing(e, ins, outs, frames);
    e->process(e, ins, outs, frames);
    e->processDoubleReplacing(e, ins64, outs64, frames);
  }
  EXPECT_EQ(out, std::vector<float>(128, 3.0f));
  EXPECT_EQ(out64, std::vector<double>(128, 3.0));

  // No output buffers: the result goes nowhere.
  e->processReplacing(e, ins, nullptr, 128);
  e->processReplacing(e, ins, null_entry, 128);
  e->process(e, ins, null_entry, 128);
  e->processDoubleReplacing(e, ins64, nullptr, 128);
  e->processDoubleReplacing(e, ins64, null64, 128);

  // No input buffers: the input reads silence, the output is still written.
  Effect silent(host, module().EntryPoint());
  silent.Start(44100.0f, 128);
  // What a newly started effect makes of 128 zeros; the calls without input must give exactly
  // this.
  const std::vector<double> quiet = silent.ProcessDouble(std::vector<double>(128, 0.0));
  // The calls above fed clicks into the effect. It is switched off before each comparison so that
  // their history does not colour output that is compared with a new instance.
  fx->Dispatch(effMainsChanged, 0, 0);
  e->processDoubleReplacing(e, nullptr, outs64, 128);
  EXPECT_EQ(out64, quiet);
  fx->Dispatch(effMainsChanged, 0, 0);
  e->processDoubleReplacing(e, null64, outs64, 128);
  EXPECT_EQ(out64, quiet);
  e->processReplacing(e, nullptr, outs, 128);
  e->processReplacing(e, null_entry, outs, 128);
  e->process(e, nullptr, nullptr, 128);
  EXPECT_TRUE(AllFinite(out));
}

TEST_F(Vst2Fixture, MalformedEventListsAreSkipped) {
  VstMidiEvent unknown{};
  unknown.type = 99;
  VstMidiSysexEvent sysex{};
  sysex.type = kVstSysExType;
  // A negative length together with a null dump pointer: neither may be used to read the message.
  sysex.dumpBytes = -7;
  sysex.sysexDump = nullptr;
  VstEvents events{};
  events.numEvents = 2;
  events.events[0] = reinterpret_cast<VstEvent*>(&unknown);
  events.events[1] = reinterpret_cast<VstEvent*>(&sysex);
  EXPECT_EQ(fx->Dispatch(effProcessEvents, 0, 0, &events), 1);
  events.events[0] = nullptr;
  EXPECT_EQ(fx->Dispatch(effProcessEvents, 0, 0, &events), 1);
  // The first entry is still null here, so a loop that ignored the sign of the count would also
  // meet it.
  events.numEvents = -5;
  EXPECT_EQ(fx->Dispatch(effProcessEvents, 0, 0, &events), 1);
  // None of the bad events may have been passed on to the host.
  EXPECT_TRUE(host.midi_out.empty());
}

TEST_F(Vst2Fixture, SpeakerArrangementChannelCountsAreClamped) {
  fx->Start();
  Effect reference(host, module().EntryPoint());
  reference.Start();
  VstSpeakerArrangement odd{};
  // The large counts come last, so the comparison below sees the state they leave, not the one
  // after -5.
  for (const int32_t channels : {-5, 100, INT_MAX}) {
    odd.numChannels = channels;
    // This opcode takes two pointers: the input arrangement travels in the integer value and the
    // output arrangement in the data pointer. Both are the same record here.
    EXPECT_EQ(fx->Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&odd), &odd), 1);
  }
  // Clamped to the one channel there is: still connected.
  const std::vector<float> in = ClickSignal(256);
  EXPECT_EQ(fx->ProcessReplacing(in), reference.ProcessReplacing(in));
  EXPECT_EQ(fx->record()->numInputs, 1);
}

TEST_F(Vst2Fixture, ANullHostCallbackIsNeverCalled) {
  // The calls that follow change a parameter, load a bank, process audio and deliver an event,
  // which are moments when a plug-in may want to call its host.
  Effect lonely(host, module().EntryPoint(), /*null_callback=*/true);
  ASSERT_TRUE(lonely);
  lonely.Start();
  lonely.Set(3, 0.5f);
  EXPECT_EQ(lonely.StringToParam(5, "-25"), 1);
  const std::vector<float> out = lonely.ProcessReplacing(ClickSignal(1024));
  EXPECT_TRUE(AllFinite(out));
  // Loading its own bank must succeed, so the missing callback does not get in the way of valid
  // requests.
  EXPECT_EQ(lonely.SetChunk(true, lonely.GetChunk(true)), 1);
  VstMidiEvent note{};
  note.type = kVstMidiType;
  VstEvents events{};
  events.numEvents = 1;
  events.events[0] = reinterpret_cast<VstEvent*>(&note);
  EXPECT_EQ(lonely.Dispatch(effProcessEvents, 0, 0, &events), 1);
}

TEST_F(Vst2Fixture, AHostAnsweringNonsenseIsSurvived) {
  // An answer used unchecked as a pointer, a count or a set of flags would go wrong with these:
  // small odd numbers, all bits set, and a value that turns negative in 32 bits.
  for (const intptr_t answer : {intptr_t(1), intptr_t(-1), intptr_t(0x7), intptr_t(0xDEADBEEF)}) {
    SCOPED_TRACE(answer);
    // Declared before the effect so that it outlives it, since the effect may still call its host
    // while closing.
    TestHost odd_host;
    odd_host.answers.nonsense = true;
    odd_host.answers.nonsense_answer = answer;
    Effect e(odd_host, module().EntryPoint());
    ASSERT_TRUE(e);
    e.Start();
    EXPECT_EQ(e.record()->numInputs, 1);
    EXPECT_EQ(e.record()->numOutputs, 1);
    EXPECT_TRUE(AllFinite(e.ProcessReplacing(ClickSignal(600))));
  }
}
