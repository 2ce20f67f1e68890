// The gain trace in the editor's title strip, drawn offscreen after real
// processing: the band's rows against the gain the effect applied, scrolling
// by slices of audio, standing still without audio, and nothing published
// while no window is open.

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "EditorFixture.h"
#include "gui/GainTraceControl.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSliceLength = 200;  // 44100 / 220
constexpr int kLine = IGainTraceControl::kHalfRows;

class GainTraceTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    plug->Setup(kRate, 4096);
  }

  void Settle() {
    plug->ApplyAllParameters();
    plug->WaitForBackgroundWork();
  }

  // Processes x in blocks of `block`; answers the output.
  std::vector<double> Process(const std::vector<double>& x, int block = 512) {
    std::vector<double> out(x.size());
    for (size_t done = 0; done < x.size();) {
      const int n = static_cast<int>(std::min<size_t>(block, x.size() - done));
      double* ins[] = {const_cast<double*>(x.data() + done)};
      double* outs[] = {out.data() + done};
      plug->Process(ins, outs, n);
      done += n;
    }
    return out;
  }

  // The band's reach in column x of the trace: rows above the line with
  // the boost colour, rows below it with the cut colour (outermost ones).
  struct Reach {
    int up = 0, down = 0;
  };
  Reach ReachAt(int column) const {
    Reach r;
    const int x = kGainTraceRect.L + column;
    for (int row = 0; row < 2 * kLine + 1; ++row) {
      const uint32_t p = Pixel(x, kGainTraceRect.T + row);
      const int red = (p >> 16) & 0xFF, blue = p & 0xFF;
      if (row < kLine && red - blue > 100) r.up = std::max(r.up, kLine - row);
      if (row > kLine && blue - red > 80) r.down = std::max(r.down, row - kLine);
    }
    return r;
  }

  std::vector<uint32_t> TracePixels() const {
    std::vector<uint32_t> v;
    for (int y = kGainTraceRect.T; y < kGainTraceRect.B; ++y)
      for (int x = kGainTraceRect.L; x < kGainTraceRect.R; ++x) v.push_back(Pixel(x, y));
    return v;
  }
};

// A 1 kHz sine that steps from -40 dBFS up by 20 dB halfway; as many samples
// as the band has columns of slices.
std::vector<double> SteppedSine() {
  std::vector<double> x(static_cast<size_t>(kGainTraceColumns) * kSliceLength);
  for (size_t n = 0; n < x.size(); ++n)
    x[n] = (n < x.size() / 2 ? 0.01 : 0.1) * std::sin(2.0 * std::numbers::pi * 1000.0 * n / kRate);
  return x;
}

// Rows from the line on the ±12 dB scale, unrounded.
double ExactRows(double db) { return std::clamp(db, -12.0, 12.0) / 1.2; }

TEST_F(GainTraceTest, TheBandReachesTheRowsOfTheGainTheEffectAppliedToASteppedSine) {
  struct Case {
    const char* name;
    double slope, threshold;
  } cases[] = {{"Serial Shaper", 2.0, -30.0}, {"attack boost", 0.7, -38.0}, {"deep cut", 10.0, -50.0}};
  double widest_up = 0, widest_down = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plug->GetParam(kSlope)->SetPlainValue(c.slope);
    plug->GetParam(kThreshold)->SetPlainValue(c.threshold);
    Settle();
    plug->Reset();
    plug->OnGUIOpen();
    const std::vector<double> x = SteppedSine();
    const std::vector<double> y = Process(x);
    gui->DrawDirty();
    if (const char* dir = std::getenv("RUVO_TRACE_PNG_DIR"))
      gui->WritePNG((std::string(dir) + "/trace-" + c.name + ".png").c_str());

    // With no make-up and fully wet the output is the gain times the input.
    for (int k = 0; k < kGainTraceColumns; ++k) {
      double lo = HUGE_VAL, hi = -HUGE_VAL;
      for (int n = k * kSliceLength; n < (k + 1) * kSliceLength; ++n) {
        if (std::fabs(x[n]) < 1e-6) continue;
        const double g = y[n] / x[n];
        lo = std::min(lo, g);
        hi = std::max(hi, g);
      }
      const double up = std::max(0.0, ExactRows(20 * std::log10(hi)));
      const double down = std::max(0.0, -ExactRows(20 * std::log10(lo)));
      const Reach r = ReachAt(k);
      ASSERT_LE(std::fabs(r.up - up), 1.0) << "column " << k << ", largest gain " << 20 * std::log10(hi) << " dB";
      ASSERT_LE(std::fabs(r.down - down), 1.0) << "column " << k << ", smallest gain " << 20 * std::log10(lo) << " dB";
      widest_up = std::max(widest_up, up);
      widest_down = std::max(widest_down, down);
    }
    plug->OnGUIClose();
  }
  std::printf("the band reached %.1f rows above and %.1f rows below the line\n", widest_up, widest_down);
  // A band that stayed near the line would prove little.
  EXPECT_GE(widest_up, 3.0);
  EXPECT_GE(widest_down, 3.0);
}

TEST_F(GainTraceTest, ScrollsOneColumnPerSliceWhateverTheBlockSize) {
  plug->GetParam(kSlope)->SetPlainValue(10.0);
  plug->GetParam(kThreshold)->SetPlainValue(-50.0);
  Settle();
  plug->OnGUIOpen();
  Process(SteppedSine());
  gui->DrawDirty();
  std::vector<Reach> before;
  for (int col = 0; col < kGainTraceColumns; ++col) before.push_back(ReachAt(col));
  // 37 slices in blocks that end anywhere within a slice.
  Process(std::vector<double>(37 * kSliceLength, 0.0), 77);
  EXPECT_EQ(gui->DrawDirty(), kGainTraceRect) << "only the trace is redrawn";
  int changing = 0;
  for (int col = 0; col + 37 < kGainTraceColumns; ++col) {
    const Reach now = ReachAt(col);
    ASSERT_EQ(now.up, before[col + 37].up) << "column " << col;
    ASSERT_EQ(now.down, before[col + 37].down) << "column " << col;
    changing += before[col].down != before[col + 1].down;
  }
  EXPECT_GT(changing, 3) << "a band this even would not show a wrong shift";
}

TEST_F(GainTraceTest, StandsStillWhenProcessingStops) {
  plug->OnGUIOpen();
  Process(SteppedSine());
  gui->DrawDirty();
  const std::vector<uint32_t> before = TracePixels();
  // Less than one slice adds no column.
  Process(std::vector<double>(kSliceLength - 1, 0.5));
  for (int tick = 0; tick < 5; ++tick) EXPECT_TRUE(gui->DrawDirty().Empty());
  EXPECT_EQ(TracePixels(), before);
}

TEST_F(GainTraceTest, NothingIsPublishedWhileTheEditorIsClosed) {
  const std::vector<uint32_t> empty = TracePixels();
  Process(SteppedSine());
  EXPECT_EQ(plug->GainTrace()->Written(), 0u);
  plug->OnGUIOpen();
  Process(std::vector<double>(3 * kSliceLength, 0.1));
  EXPECT_EQ(plug->GainTrace()->Written(), 3u);
  plug->OnGUIClose();
  Process(SteppedSine());
  EXPECT_EQ(plug->GainTrace()->Written(), 3u);
  gui->DrawDirty();
  EXPECT_NE(TracePixels(), empty);
}

TEST(GainTraceRows, GainsLandOnTheNearestRowAndStopAtTheScale) {
  struct Case {
    double db;
    int rows;
  } cases[] = {{0.0, 0},   {0.59, 0},  {0.61, 1},    {1.2, 1},         {-4.2, -4},     {6.0, 5},
               {12.0, 10}, {30.0, 10}, {-12.0, -10}, {-HUGE_VAL, -10}, {HUGE_VAL, 10}, {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(IGainTraceControl::RowsFromLine(c.db), c.rows) << c.db;
}

}  // namespace
