#pragma once

#include "tools/ruvo-render/RenderJob.h"

#include <chrono>
#include <mutex>
#include <string>

// The one status line on a terminal's stderr: a bar with the share of the
// audio rendered, the files done, the audio time, the speed against real
// time and an estimate of the time left. Messages printed through it clear
// the line first, so nothing is written onto the bar.
class ProgressLine {
 public:
  // `shown`: stderr is a terminal and the run is long enough to watch.
  ProgressLine(bool shown, int files, double total_seconds, const RenderProgress& progress);
  ~ProgressLine() { clear(); }

  void draw();
  void clear();
  // A line on stderr that the bar does not overwrite.
  void message(const std::string& line);
  double elapsed_seconds() const;

 private:
  void draw_locked();
  void clear_locked();

  bool shown;
  int files;
  double total_seconds;
  const RenderProgress& progress;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::mutex lock;
  size_t drawn_width = 0;
};

// "0:42", "1:03:07".
std::string clock_text(double seconds);
