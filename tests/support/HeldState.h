#pragma once
// "The audio thread never waits for the instance lock": a state thread takes
// an instance's lock, changes the state under it (a chunk, a state or a
// restore) and keeps holding it while the audio thread runs kBlocks blocks,
// paced kPace apart so the hold lasts at least kBlocks × kPace. The blocks
// must all complete while the lock is held; the test then compares them and
// the first block after the release with a reference instance.
// BlockWhileHeld runs one block while a set-up call holds the graph.

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/HeldCall.h"

namespace heldstate {

constexpr int kBlocks = 100;
constexpr auto kPace = std::chrono::milliseconds(2);

template <class Sample>
struct Outcome {
  heldcall::Outcome hold;
  std::vector<std::vector<Sample>> while_held;  // kBlocks blocks
  std::vector<Sample> after;                    // the first block after the release
};

// hold() takes the instance lock, change() runs under it; block(k) processes
// block number k on the audio thread and answers its output.
template <class Sample>
Outcome<Sample> RunWhileStateHeld(const std::function<std::unique_lock<std::recursive_mutex>()>& hold,
                                  const std::function<void()>& change,
                                  const std::function<std::vector<Sample>(int)>& block) {
  Outcome<Sample> outcome;
  heldcall::Gate gate;
  outcome.hold = heldcall::RunWhileHeld(
      [&] {
        const std::unique_lock<std::recursive_mutex> lock = hold();
        change();
        gate.Pass();
      },
      [&] { return gate.WaitArrived(std::chrono::seconds(10)); }, [&] { gate.Open(); },
      [&] {
        for (int k = 0; k < kBlocks; ++k) {
          outcome.while_held.push_back(block(k));
          std::this_thread::sleep_for(kPace);
        }
      });
  // RunWhileHeld has joined the state thread: the lock is free again.
  outcome.after = block(kBlocks);
  return outcome;
}

// One block run while another thread keeps what hold() answers (a set-up
// hold of the graph, say): whether it completed meanwhile, and its output.
template <class Hold, class Block>
auto BlockWhileHeld(Hold hold, Block block) {
  heldcall::Gate gate;
  decltype(block()) output{};
  const heldcall::Outcome outcome = heldcall::RunWhileHeld(
      [&] {
        const auto held = hold();
        gate.Pass();
      },
      [&] { return gate.WaitArrived(std::chrono::seconds(10)); }, [&] { gate.Open(); }, [&] { output = block(); });
  return std::pair{outcome, output};
}

}  // namespace heldstate
