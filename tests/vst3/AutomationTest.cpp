// Automation through `process`: the same points, cut into blocks of any
// size, render the same bytes, because each point takes effect at its own
// sample (on the 64-sample grid of the stream), not at its block's start.

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/vst3/Fixture.h"

using namespace testhost;

namespace {

struct Point {
  int at;  // sample of the stream
  ParamID id;
  ParamValue value;
};

// Make up swept on every 16th sample, the threshold every 100, Dry/Wet and
// Power now and then, and the slope twice, which rebuilds the gain table.
std::vector<Point> Automation(int frames) {
  std::vector<Point> points;
  for (int at = 0; at < frames / 2; at += 16) points.push_back({at, 10, 0.5 + 0.5 * std::sin(at * 0.0007)});
  for (int at = 3; at < frames; at += 100) points.push_back({at, 5, 0.5 + 0.4 * std::sin(at * 0.0003)});
  for (int at : {777, 5000, 12001}) points.push_back({at, 11, (at % 7) / 7.0});
  for (int at : {2000, 9000}) points.push_back({at, 0, (at % 5) / 5.0});
  for (int at : {4100, 15000}) points.push_back({at, 6, at < 10000 ? 0.2 : 0.7});
  return points;
}

class AutomationTest : public EffectTest {
 protected:
  // The drums in blocks of `block`, each with the points that fall in it.
  std::vector<double> Render(Effect& fx, int block) {
    EXPECT_EQ(Prepare(fx, 48000.0, 4096), kResultOk);
    const std::vector<double> in = Drums(kFrames, 48000.0);
    const std::vector<Point> points = Automation(kFrames);
    std::vector<double> result, out;
    for (int start = 0; start < kFrames; start += block) {
      const int end = std::min(kFrames, start + block);
      ParameterChanges changes;
      // Queue by queue, each in time order, as hosts send them.
      for (ParamID id : {10u, 5u, 11u, 0u, 6u})
        for (const Point& p : points)
          if (p.id == id && p.at >= start && p.at < end) changes.Add(p.id, p.at - start, p.value);
      EXPECT_EQ(Process64(fx, std::vector<double>(in.begin() + start, in.begin() + end), out, &changes), kResultOk);
      result.insert(result.end(), out.begin(), out.end());
    }
    return result;
  }
  static constexpr int kFrames = 24000;
};

TEST_F(AutomationTest, AnAutomatedRenderIsTheSameAtEveryBlockSize) {
  const std::vector<double> reference = Render(effect, 16);
  for (int block : {64, 512, 4096, 100}) {
    Effect other = Another();
    EXPECT_EQ(Render(other, block), reference) << "block " << block;
    other.component->terminate();
  }
}

}  // namespace
