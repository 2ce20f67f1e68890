// The channel buffers on their own: one block path for both host sample
// types, cut into pieces of the block size, and no host memory kept.

#include <gtest/gtest.h>

#include <vector>

#include "kit/ChannelBuffers.h"
#include "kit/HostIdentity.h"

namespace {

// One mono channel pair with a block size of 4.
struct MonoBuffers {
  MonoBuffers() {
    buffers.SetInputConnections(0, 1, true);
    buffers.SetOutputConnections(0, 1, true);
    buffers.SetBlockSize(4);
  }

  // Runs in through a block that doubles its input, over an output that
  // starts at preset; records the sizes of the pieces the block got.
  template <class Sample>
  std::vector<Sample> Run(const std::vector<Sample>& in, BlockRun run, Sample preset = 0) {
    std::vector<Sample> input = in, output(in.size(), preset);
    Sample* ins[] = {input.data()};
    Sample* outs[] = {output.data()};
    buffers.AttachInputs(0, 1, ins, static_cast<int>(in.size()));
    buffers.AttachOutputs(0, 1, outs);
    buffers.Run<Sample>(static_cast<int>(in.size()), run, [&](double** i, double** o, int n) {
      pieces.push_back(n);
      for (int k = 0; k < n; ++k) o[0][k] = 2 * i[0][k];
    });
    return output;
  }

  ChannelBuffers buffers{1, 1};
  std::vector<int> pieces;
};

template <class Sample>
class ChannelBuffersTest : public ::testing::Test {
 protected:
  MonoBuffers mono;
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ChannelBuffersTest, SampleTypes);

TYPED_TEST(ChannelBuffersTest, LongBlocksRunInPiecesOfTheBlockSizeAndLeaveNoHostPointer) {
  MonoBuffers& m = this->mono;
  const std::vector<TypeParam> in = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(m.Run(in, BlockRun::kProcess), (std::vector<TypeParam>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20}));
  EXPECT_EQ(m.pieces, (std::vector<int>{4, 4, 2}));
  EXPECT_EQ(m.buffers.InputSlot(0), m.buffers.Input(0)->scratch.data());
  EXPECT_EQ(m.buffers.OutputSlot(0), m.buffers.Output(0)->scratch.data());
}

TYPED_TEST(ChannelBuffersTest, WithoutABlockSizeTheHostReadsSilence) {
  MonoBuffers& m = this->mono;
  m.buffers.SetBlockSize(0);
  EXPECT_EQ(m.Run(std::vector<TypeParam>{1, 2, 3}, BlockRun::kProcess, TypeParam(7)),
            (std::vector<TypeParam>{0, 0, 0}));
  EXPECT_TRUE(m.pieces.empty());
}

TEST(ChannelBuffers, AccumulatingAddsTheConvertedResultToTheHostBuffer) {
  MonoBuffers m;
  EXPECT_EQ(m.Run(std::vector<float>{1, 2, 3}, BlockRun::kAccumulate, 0.5f), (std::vector<float>{2.5f, 4.5f, 6.5f}));
}

TEST(HostIdentity, KnownNamesGiveTheirNamedHostAndTheNumbersStay) {
  const struct {
    const char* name;
    HostId id;
    int number;
  } cases[] = {
      {"Ardour 7.3", HostId::kArdour, 28},  {"REAPER", HostId::kReaper, 1},           {"Cubase LE", HostId::kCubase, 3},
      {"Something Live", HostId::kLive, 9}, {"unheard-of host", HostId::kUnknown, 0}, {nullptr, HostId::kUnknown, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IdentifyHostName(c.name), c.id) << (c.name ? c.name : "null");
    EXPECT_EQ(static_cast<int>(c.id), c.number);
  }
  EXPECT_EQ(static_cast<int>(HostId::kNotAsked), -1);
}

}  // namespace
