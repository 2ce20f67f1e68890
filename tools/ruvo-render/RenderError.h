#pragma once

#include <stdexcept>

// A failure the renderer reports to the user as one line and a non-zero exit.
struct RenderError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
