/*
 * Keeps a fixed table of paths that a signal handler unlinks before the process dies. A slot moves
 * from free to filling to ready through atomics, so threads can claim slots at the same time and
 * the handler skips a path that is still being copied.
 */
#include "tools/ruvo-render/CleanupOnSignal.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

// Plain buffers, because only async-signal-safe calls may touch them in the
// handler. A slot is read only in state `ready`.
constexpr int kSlots = 256;
constexpr int kFree = 0, kFilling = 1, kReady = 2;
char slot_path[kSlots][4096];
std::atomic<int> slot_state[kSlots];

extern "C" void remove_staged_and_die(int sig) {
  for (int i = 0; i < kSlots; ++i)
    if (slot_state[i].load() == kReady) unlink(slot_path[i]);
  // The signal stays blocked while its handler runs, so the raised one is delivered on return,
  // with the default action.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

int claim_cleanup_slot(const std::string& path) {
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (slot_state[i].compare_exchange_strong(expected, kFilling)) {
      std::snprintf(slot_path[i], sizeof slot_path[i], "%s", path.c_str());
      slot_state[i].store(kReady);
      return i;
    }
  }
  return -1;
}

void release_cleanup_slot(int slot) {
  // Accepts the -1 of a failed claim, so callers need no check.
  if (slot >= 0) slot_state[slot].store(kFree);
}

void install_cleanup_on_signal() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    struct sigaction inherited {};
    if (sigaction(sig, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    struct sigaction cleanup {};
    cleanup.sa_handler = remove_staged_and_die;
    sigemptyset(&cleanup.sa_mask);
    sigaction(sig, &cleanup, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}
