#pragma once

#include <vector>

// A few seconds of drum-like hits (pitched kicks, noise snares, short hats)
// from a fixed-seed generator: the same samples on every run and machine.
std::vector<double> synthesize_drum_demo(int sample_rate, double seconds);

// Stereo, interleaved: decaying noise hits in the left alone, in the right
// alone and in both, in turn, over a quiet pad in both channels; what a
// linked detector keeps in place and two independent copies pull sideways.
std::vector<double> synthesize_stereo_demo(int sample_rate, double seconds);
