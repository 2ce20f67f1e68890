/*
 * Turns the command line into an Options value in one pass from left to right. An argument is a
 * file name, a flag or an option with a value, the value following either after '=' or as the next
 * argument; two lists of names decide which. Preset and parameter texts are collected here, not
 * interpreted. The first malformed argument ends the pass with a RenderError, so a caller never
 * gets a half-filled result.
 */
#include "tools/ruvo-render/Options.h"

#include "tools/ruvo-render/NameMatch.h"
#include "tools/ruvo-render/RenderError.h"

#include <algorithm>

namespace {

constexpr int kMaxBlock = 1 << 20;
constexpr int kMaxJobs = 256;

// A name added to either list also needs its branch in parse_options(); without one it would be
// accepted and have no effect.
const std::vector<std::string> kValueOptions = {"--preset", "--set",     "--block", "--jobs",
                                                "--demo",   "--out-dir", "--suffix"};
const std::vector<std::string> kFlagOptions = {"--float", "--float-output", "--strict",  "--quiet",
                                               "--list",  "--help",         "--version", "--link"};

// A whole number in [low, high], digits only.
int parse_whole(const std::string& option, const std::string& text, int low, int high) {
  // At most nine digits, so 999999999 still fits an int and stol cannot overflow. Other text, such
  // as "12x" or "-3", becomes -1, which is below the low bound of 1 that both callers pass.
  const bool digits = !text.empty() && text.size() <= 9 &&
                      std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
  const long v = digits ? std::stol(text) : -1;
  if (v < low || v > high)
    throw RenderError(option + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                      ", got '" + text + "'");
  return static_cast<int>(v);
}

std::string unknown_option(const std::string& arg) {
  std::vector<std::string> names;
  for (const auto* list : {&kValueOptions, &kFlagOptions})
    for (const std::string& n : *list) names.push_back(n.substr(2));
  // Names are compared without their dashes, so "-blok" and "--blok" are equally close to "block".
  // An argument made of dashes alone is looked up as an empty name.
  const size_t dashes = arg.find_first_not_of('-');
  const std::string near = nearest_name(dashes == std::string::npos ? "" : arg.substr(dashes), names);
  return "unknown option '" + arg + "'" + (near.empty() ? "" : "; did you mean '--" + near + "'?") + " (see --help)";
}

}  // namespace

Options parse_options(int argc, char** argv) {
  Options o;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone "-" is shorter than two characters and so counts as a file, as does everything after
    // "--".
    if (only_files || arg.size() < 2 || arg[0] != '-') {
      o.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_files = true;
      continue;
    }
    std::string value;
    bool has_inline_value = false;
    const size_t eq = arg.find('=');
    // The split is at the first '=', so "--set=a=6" gives the value "a=6". Short forms are not
    // split: "-o=dir" stays whole and is unknown.
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_inline_value = true;
    }
    if (arg == "-o") arg = "--out-dir";
    if (arg == "-h") arg = "--help";
    const bool takes_value = std::find(kValueOptions.begin(), kValueOptions.end(), arg) != kValueOptions.end();
    const bool flag = std::find(kFlagOptions.begin(), kFlagOptions.end(), arg) != kFlagOptions.end();
    if (!takes_value && !flag) throw RenderError(unknown_option(arg));
    if (flag) {
      if (has_inline_value) throw RenderError(arg + " takes no value");
      if (arg == "--float") o.single_precision = true;
      if (arg == "--float-output") o.float_output = true;
      if (arg == "--strict") o.strict = true;
      if (arg == "--link") o.link = true;
      if (arg == "--quiet") o.quiet = true;
      if (arg == "--list") o.list = true;
      if (arg == "--help") o.help = true;
      if (arg == "--version") o.version = true;
      continue;
    }
    if (!has_inline_value) {
      if (i + 1 >= argc) throw RenderError(arg + " needs a value (see --help)");
      // The next argument is taken as it stands, even with a leading dash: "--suffix -loud" gives
      // "-loud".
      value = argv[++i];
    }
    // An empty preset name is refused by resolve_settings, with the presets' hint.
    if (value.empty() && arg != "--preset") throw RenderError(arg + " needs a value, not an empty one (see --help)");
    if (arg == "--preset") {
      o.settings.preset = value;
      o.settings.preset_given = true;
    } else if (arg == "--set") {
      o.settings.assignments.push_back(value);
    } else if (arg == "--block") {
      o.block = parse_whole(arg, value, 1, kMaxBlock);
    } else if (arg == "--jobs") {
      o.jobs = parse_whole(arg, value, 1, kMaxJobs);
    } else if (arg == "--demo") {
      o.demo_dir = value;
    } else if (arg == "--out-dir") {
      o.out_dir = value;
    } else if (arg == "--suffix") {
      if (value.find('/') != std::string::npos) throw RenderError("--suffix may not contain '/', got '" + value + "'");
      o.suffix = value;
      o.suffix_given = true;
    }
  }
  return o;
}
