#pragma once
// Host input every format reads the same way: numbers typed as text, the
// sample rate, the block size, and instance creation one at a time. An
// adapter answers a refusal in its own format's terms.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

// The largest block a host may announce: one scratch buffer is then 8 MiB.
inline constexpr int kMaxHostBlockSize = 1 << 20;

// A rate the filters can run at: its integer part is at least 1 Hz and
// fits a signed 32-bit integer. False for NaN and infinities.
bool AcceptsSampleRate(double rate);
// A block size in [1, kMaxHostBlockSize].
bool AcceptsBlockSize(int64_t frames);

// The decimal number at the start of text, independent of the host's
// locale: blanks (space, tab, line ends) and one plus sign may lead, and
// anything may follow, so "0,5" reads 0 and "0x10" reads 0. No number, or
// one that is not finite ("inf", "nan", an overflow), answers nothing.
std::optional<double> ReadHostNumber(std::string_view text);

// Serialises instance creation within the module.
std::mutex& CreationLock();

// Runs make under the creation lock and answers what it made.
template <class Make>
auto CreateOneAtATime(Make&& make) {
  const std::lock_guard<std::mutex> lock(CreationLock());
  return make();
}
