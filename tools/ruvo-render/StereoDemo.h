#pragma once
// The demo's stereo part: one-sided hits through two independent mono
// copies and through the linked stereo effect, and how far apart the two
// channels' gains get with each.

#include <filesystem>
#include <vector>

// Writes demo-stereo-input.wav, demo-stereo-copies.wav,
// demo-stereo-linked.wav and demo-stereo.png into dir (adding each to
// written) and prints the largest gain difference between the channels of
// each variant.
void render_stereo_demo(const std::filesystem::path& dir, int block, bool single_precision,
                        std::vector<std::filesystem::path>& written);
