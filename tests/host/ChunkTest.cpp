// IPlugChunk: appends and bounded reads.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "kit/IPlugChunk.h"

namespace {

// Reads and appends both answer a position: an append the new size, a read the place after it or
// -1, which can be passed on as the start of the next read. A failed read leaves the destination
// as it was, and a bad append leaves the chunk. TenBytes gives a chunk whose bytes equal their
// positions, so a wrong offset shows in the value.
IPlugChunk TenBytes() {
  IPlugChunk c;
  const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  c.PutBytes(bytes, 10);
  return c;
}

TEST(Chunk, ReadAnswersNewPositionOrMinusOneAndCopiesNothingOnFailure) {
  const IPlugChunk c = TenBytes();
  // At the end a read of nothing succeeds (10, 0), but past it even that fails. In the INT_MAX
  // rows pos + count overflows an int, and a wrapped negative sum would pass a plain test against
  // the size.
  const struct {
    int pos, count, result;
  } cases[] = {
      {0, 10, 10},
      {0, 4, 4},
      {6, 4, 10},
      {10, 0, 10},
      {9, 1, 10},
      {7, 4, -1},
      {10, 1, -1},
      {11, 0, -1},
      {-1, 4, -1},
      {0, -1, -1},
      {4, INT_MAX, -1},
      {INT_MAX, 1, -1},
      {INT_MAX, INT_MAX, -1},
      {INT_MIN, 4, -1},
      {2, INT_MIN, -1},
  };
  for (const auto& t : cases) {
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(c.GetBytes(out, t.count, t.pos), t.result) << t.pos << " " << t.count;
    if (t.result < 0) {
      for (uint8_t b : out) EXPECT_EQ(b, 0xEE) << "copied on failure";
    } else if (t.count > 0) {
      EXPECT_EQ(out[0], t.pos);
      EXPECT_EQ(out[t.count], 0xEE);
    }
  }
}

TEST(Chunk, NumbersRoundTripAsLittleEndianBytes) {
  IPlugChunk c;
  EXPECT_EQ(c.PutInt32(0x70666674), 4);
  EXPECT_EQ(c.PutDouble(10.0), 12);
  EXPECT_EQ(c.PutBool(true), 13);
  // The low byte comes first. 10.0 is 0x4024000000000000, so 0x24 and 0x40 come last of its eight.
  const uint8_t expected[13] = {0x74, 0x66, 0x66, 0x70, 0, 0, 0, 0, 0, 0, 0x24, 0x40, 1};
  ASSERT_EQ(c.Size(), 13);
  EXPECT_EQ(std::memcmp(c.Data(), expected, 13), 0);
  int32_t i = 0;
  double d = 0;
  bool b = false;
  EXPECT_EQ(c.GetInt32(&i, 0), 4);
  EXPECT_EQ(c.GetDouble(&d, 4), 12);
  EXPECT_EQ(c.GetBool(&b, 12), 13);
  EXPECT_EQ(i, 0x70666674);
  EXPECT_EQ(d, 10.0);
  EXPECT_TRUE(b);
  // 6 + 8 = 14, one past the 13 bytes.
  EXPECT_EQ(c.GetDouble(&d, 6), -1);
}

TEST(Chunk, AnyNonZeroByteReadsAsTrue) {
  const uint8_t bytes[] = {0, 1, 2, 0xFF};
  IPlugChunk c;
  c.Assign(bytes, 4);
  const bool expected[] = {false, true, true, true};
  for (int pos = 0; pos < 4; ++pos) {
    // Starts opposite to the expected value, so a read that stores nothing fails.
    bool b = !expected[pos];
    EXPECT_EQ(c.GetBool(&b, pos), pos + 1);
    EXPECT_EQ(b, expected[pos]);
  }
}

TEST(Chunk, TextIsLengthThenBytesWithoutTerminator) {
  IPlugChunk c;
  c.PutStr("Empty");
  c.PutStr("");
  c.PutStr(nullptr);
  ASSERT_EQ(c.Size(), 4 + 5 + 4 + 4);
  std::string s;
  EXPECT_EQ(c.GetStr(&s, 0), 9);
  EXPECT_EQ(s, "Empty");
  EXPECT_EQ(c.GetStr(&s, 9), 13);
  EXPECT_EQ(s, "");
}

TEST(Chunk, TextWithBadLengthFailsWithoutTouchingTheResult) {
  // Four bytes follow the length: 5 is one too many, and 4 + (INT_MAX - 3) overflows.
  const int32_t lengths[] = {-1, INT_MIN, 5, 1000, INT_MAX, INT_MAX - 3};
  for (int32_t len : lengths) {
    IPlugChunk c;
    c.PutInt32(len);
    c.PutBytes("abcd", 4);
    std::string s = "kept";
    EXPECT_EQ(c.GetStr(&s, 0), -1) << len;
    EXPECT_EQ(s, "kept");
  }
  IPlugChunk shorter;
  shorter.PutBytes("\x02\x00", 2);  // length cut in the middle
  std::string s = "kept";
  EXPECT_EQ(shorter.GetStr(&s, 0), -1);
  EXPECT_EQ(shorter.GetStr(&s, -5), -1);
  EXPECT_EQ(s, "kept");
}

TEST(Chunk, BadAppendsChangeNothing) {
  IPlugChunk c = TenBytes();
  EXPECT_EQ(c.PutBytes(nullptr, 4), 10);
  EXPECT_EQ(c.PutBytes("x", -1), 10);
  EXPECT_EQ(c.PutBytes("x", 0), 10);
  EXPECT_EQ(c.PutChunk(c), 20);  // appending itself copies first
  // Position 15 is byte 5 of the second copy.
  EXPECT_EQ(c.Data()[15], 5);
  c.Assign(nullptr, 3);
  EXPECT_EQ(c.Size(), 0);
  c.Resize(-4);
  EXPECT_EQ(c.Size(), 0);
}

}  // namespace
