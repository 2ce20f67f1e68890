/*
 * Checks the rates and block sizes hosts announce, reads their typed numbers without throwing, and
 * holds the one mutex that instance creation shares.
 */
#include "kit/HostRules.h"

#include <charconv>
#include <cmath>

bool AcceptsSampleRate(double rate) { return rate >= 1.0 && rate < 2147483648.0; }

bool AcceptsBlockSize(int64_t frames) { return frames >= 1 && frames <= kMaxHostBlockSize; }

std::optional<double> ReadHostNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')))
    text.remove_prefix(1);
  // from_chars takes a minus sign but no plus, so "+3" would otherwise be refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (ec != std::errc() || end == text.data() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::mutex& CreationLock() {
  static std::mutex lock;
  return lock;
}
