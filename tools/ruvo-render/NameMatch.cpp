/*
 * Compares names without regard to case and finds the best suggestion for a mistyped one.
 * nearest_name lowers both sides, scores each candidate by edit distance and returns the winner in
 * its own spelling, provided it is close enough.
 */
#include "tools/ruvo-render/NameMatch.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowered(const std::string& s) {
  std::string out = s;
  // Taking unsigned char matters: tolower is undefined for negative values other than EOF.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Keeps one row of the usual table: after round i, row[j] is the distance from the first i
// characters of a to the first j of b.
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, since the next column needs it as its diagonal.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

bool same_name(const std::string& a, const std::string& b) { return lowered(a) == lowered(b); }

std::string nearest_name(const std::string& name, const std::vector<std::string>& candidates) {
  const std::string key = lowered(name);
  std::string best;
  size_t best_distance = 0;
  for (const std::string& c : candidates) {
    const std::string lc = lowered(c);
    size_t d = edit_distance(key, lc);
    // A prefix ("release" for "Release Ratio") is as good as a near miss.
    if (!key.empty() && lc.rfind(key, 0) == 0) d = std::min<size_t>(d, 1);
    // On a tie the earlier candidate stays, so the order of the list decides.
    if (best.empty() || d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  // Suggest only a near miss: about one edit in three characters typed.
  const size_t limit = std::max<size_t>(1, key.size() / 3);
  // Nine typed characters allow 3 edits, and fewer than six allow 1. An empty candidate list also
  // ends here with an empty string.
  return best_distance <= limit ? best : std::string();
}
