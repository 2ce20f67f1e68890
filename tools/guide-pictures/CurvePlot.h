#pragma once
// Draws static curves: applied gain against the envelope difference.

#include "tools/guide-pictures/StaticCurve.h"

#include <filesystem>
#include <string>
#include <vector>

struct CurveLine {
  std::string label;
  const StaticCurve* curve;
  bool reference;  // drawn thin and grey, behind the others
};

void write_curve_png(const std::filesystem::path& path, const std::string& title, const std::vector<CurveLine>& lines);
