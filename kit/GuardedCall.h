#pragma once
// Nothing throws across a host boundary: a host call's body runs through
// GuardedCall, which turns any exception into the call's error answer.

#include <utility>

template <class Result, class Body>
Result GuardedCall(Result on_error, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return on_error;
  }
}

// For calls that answer nothing.
template <class Body>
void GuardedCall(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}
