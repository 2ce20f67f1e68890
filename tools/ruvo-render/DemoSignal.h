#pragma once

#include <vector>

// A few seconds of drum-like hits (pitched kicks, noise snares, short hats)
// from a fixed-seed generator: the same samples on every run and machine.
std::vector<double> synthesize_drum_demo(int sample_rate, double seconds);
