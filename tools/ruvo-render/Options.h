#pragma once

#include "tools/ruvo-render/Shaping.h"

#include <string>
#include <vector>

// The command line as given, checked for form (values present, numbers
// whole); names of presets and parameters are checked by resolve_settings.
struct Options {
  ShaperSettings settings;
  int block = 512;
  int jobs = 0;  // 0: one per core
  bool single_precision = false;
  bool float_output = false;
  bool strict = false;
  bool link = false;
  bool quiet = false;
  bool list = false;
  bool help = false;
  bool version = false;
  std::string demo_dir;
  std::string out_dir;
  std::string suffix;
  bool suffix_given = false;
  std::vector<std::string> files;
};

// Throws RenderError for unknown options (suggesting a close one), missing
// or empty values and numbers out of range.
Options parse_options(int argc, char** argv);
