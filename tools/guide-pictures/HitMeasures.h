#pragma once
// Figures of a render of the guide's excerpt of the demo hits, taken from
// the applied gain: output over input, sample by sample (the effect scales
// each input sample by one gain, so the ratio is that gain exactly).

#include <string>
#include <vector>

struct Figure {
  std::string name;
  double value;
};

// For each hit of the excerpt (kick, hat, snare), as "<hit>.<measure>":
//   input_peak_dbfs  the input's peak level
//   peak_db  the gain furthest from 0 dB while the hit sounds (signed)
//   peak_ms  when, after the hit's start
//   from_ms, to_ms  first and last moment the gain is at least 1 dB away
//                   from 0 dB (absent when it never is)
//   tail_db  the level change 50 to 200 ms after the start (kick and snare)
// and "max_db" / "min_db", the extremes over the whole excerpt.
std::vector<Figure> measure_hits(const std::vector<double>& input, const std::vector<double>& output, int rate);

// The excerpt: the first second of the demo (kick at 0 ms, hi-hats every
// 250 ms, snare at 500 ms).
std::vector<double> guide_excerpt(int rate);
