// The buses a host sees and the arrangements it may propose.

#include "tests/vst3/Fixture.h"

using namespace testhost;

namespace {

using BusTest = EffectTest;

// The expected bus layout is fixed at one mono audio bus each way and no event buses, so adding a
// bus or a channel to the effect means changing the counts and the case table together.
TEST_F(BusTest, OneMonoInputAndOneMonoOutput) {
  EXPECT_EQ(effect.component->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(effect.component->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(effect.component->getBusCount(kEvent, kInput), 0);
  EXPECT_EQ(effect.component->getBusCount(kEvent, kOutput), 0);
  // A media type that is neither audio nor event counts as having no buses; the call returns a
  // plain number and has no result code to refuse with.
  EXPECT_EQ(effect.component->getBusCount(7, kInput), 0);
  struct Case {
    BusDirection dir;
    const char* name;
  } cases[] = {{kInput, "Main Input"}, {kOutput, "Output"}};
  for (const Case& c : cases) {
    BusInfo info{};
    // A failed ASSERT leaves the whole test, so the zeroed info is not compared field by field
    // after a refused call.
    ASSERT_EQ(effect.component->getBusInfo(kAudio, c.dir, 0, info), kResultOk) << c.name;
    EXPECT_EQ(info.media_type, kAudio);
    EXPECT_EQ(info.direction, c.dir);
    EXPECT_EQ(info.channel_count, 1);
    EXPECT_EQ(Text(info.name), c.name);
    EXPECT_EQ(info.bus_type, kMain);
    EXPECT_EQ(info.flags, BusInfo::kDefaultActive);
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(effect.processor->getBusArrangement(c.dir, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, speaker::kMono);
  }
}

TEST_F(BusTest, OutOfRangeBusesAreInvalidArguments) {
  BusInfo info{};
  SpeakerArrangement arrangement = 0;
  // Just below the range, the first index past the single bus, and far past it.
  for (int32 index : {-1, 1, 99}) {
    EXPECT_EQ(effect.component->getBusInfo(kAudio, kInput, index, info), kInvalidArgument) << index;
    EXPECT_EQ(effect.component->activateBus(kAudio, kOutput, index, 1), kInvalidArgument) << index;
    EXPECT_EQ(effect.processor->getBusArrangement(kOutput, index, arrangement), kInvalidArgument) << index;
  }
  // Index 0 is valid for audio, so these two refusals rest on the media type, which has no bus
  // here, and on the direction 5.
  EXPECT_EQ(effect.component->getBusInfo(kEvent, kInput, 0, info), kInvalidArgument);
  EXPECT_EQ(effect.component->getBusInfo(kAudio, 5, 0, info), kInvalidArgument);
  EXPECT_EQ(effect.component->activateBus(kAudio, kInput, 0, 0), kResultOk);
  EXPECT_EQ(effect.component->activateBus(kAudio, kInput, 0, 1), kResultOk);
}

TEST_F(BusTest, OnlyMonoInAndOutIsAccepted) {
  SpeakerArrangement mono = speaker::kMono, stereo = speaker::kStereo, none = 0, surround = speaker::k51;
  // Each entry alone would be accepted, so only the count of 2 can cause the refusal.
  SpeakerArrangement two_monos[2] = {speaker::kMono, speaker::kMono};
  struct Case {
    const char* what;
    SpeakerArrangement* ins;
    // Kept apart from the pointer so that a null list can claim one bus, which is a different case
    // from a null list with zero buses.
    int32 num_ins;
    SpeakerArrangement* outs;
    int32 num_outs;
    tresult expected;
  } cases[] = {
      {"mono", &mono, 1, &mono, 1, kResultTrue},
      {"stereo", &stereo, 1, &stereo, 1, kResultFalse},
      {"mono to stereo", &mono, 1, &stereo, 1, kResultFalse},
      {"stereo to mono", &stereo, 1, &mono, 1, kResultFalse},
      {"5.1", &surround, 1, &surround, 1, kResultFalse},
      {"empty arrangements", &none, 1, &none, 1, kResultFalse},
      {"no input bus", nullptr, 0, &mono, 1, kResultFalse},
      {"null input list", nullptr, 1, &mono, 1, kResultFalse},
      {"two input buses", two_monos, 2, &mono, 1, kResultFalse},
  };
  // All proposals go to the same effect in turn, so the check after each call also covers what
  // earlier ones left behind.
  for (const Case& c : cases) {
    EXPECT_EQ(effect.processor->setBusArrangements(c.ins, c.num_ins, c.outs, c.num_outs), c.expected) << c.what;
    // Nothing a host proposes changes the announced buses of this effect.
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(effect.processor->getBusArrangement(kInput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, speaker::kMono) << c.what;
    ASSERT_EQ(effect.processor->getBusArrangement(kOutput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, speaker::kMono) << c.what;
  }
}

TEST_F(BusTest, AnInactiveOutputBusLeavesTheHostBufferAlone) {
  ASSERT_EQ(Prepare(effect, 44100.0, 64), kResultOk);
  ASSERT_EQ(effect.component->activateBus(kAudio, kOutput, 0, 0), kResultOk);
  std::vector<double> in = Drums(64), out;
  // Processing still reports success with the only output bus switched off.
  ASSERT_EQ(Process64(effect, in, out), kResultOk);
  // The exact comparison over all 64 samples rejects silence as well as processed audio, since
  // either would replace the -7.0.
  EXPECT_EQ(out, std::vector<double>(64, -7.0));  // the test host's fill value
}

}  // namespace
