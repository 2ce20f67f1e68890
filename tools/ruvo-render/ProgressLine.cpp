/*
 * Redraws one status line on stderr from the shared atomic progress counters. Drawing, clearing
 * and messages take the mutex and then call the _locked helpers, which must not lock again because
 * std::mutex is not recursive. drawn_width carries the widest text drawn since the last clear, so
 * that later redraws and clears blank all of it.
 */
#include "tools/ruvo-render/ProgressLine.h"

#include "tools/ruvo-render/Printable.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string clock_text(double seconds) {
  // Rounding to whole seconds comes first, so 59.6 gives 1:00 and not 0:60; negative input counts
  // as 0.
  const long total = std::lround(std::max(0.0, seconds));
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

ProgressLine::ProgressLine(bool shown, int files, double total_seconds, const RenderProgress& progress)
    : shown(shown), files(files), total_seconds(total_seconds), progress(progress) {}

double ProgressLine::elapsed_seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ProgressLine::draw() {
  const std::lock_guard<std::mutex> hold(lock);
  draw_locked();
}

void ProgressLine::clear() {
  const std::lock_guard<std::mutex> hold(lock);
  clear_locked();
}

void ProgressLine::message(const std::string& line) {
  const std::lock_guard<std::mutex> hold(lock);
  clear_locked();
  std::fputs((printable(line) + "\n").c_str(), stderr);
  std::fflush(stderr);
}

void ProgressLine::draw_locked() {
  if (!shown || total_seconds <= 0) return;
  const double done = std::min(total_seconds, progress.audio_microseconds.load() / 1e6);
  const int done_files = progress.files_done.load();
  // Every file done is all of the audio, whatever the rounding on the way.
  const double share = done_files == files ? 1.0 : done / total_seconds;
  const int percent = static_cast<int>(share * 100);
  const int width = 30;
  const int filled = static_cast<int>(share * width);
  std::string text(1, '[');
  text.append(static_cast<size_t>(filled), '#').append(static_cast<size_t>(width - filled), ' ').append("] ");
  char number[16];
  std::snprintf(number, sizeof number, "%3d%%", percent);
  text += number;
  if (files > 1) text += ", " + std::to_string(done_files) + "/" + std::to_string(files) + " files";
  text += ", " + clock_text(done) + " of " + clock_text(total_seconds) + " audio";
  const double elapsed = elapsed_seconds();
  // Both values end up as divisors. With 60 s of audio done in 2 s the speed is 30x, and 90 s left
  // gives an ETA of 0:03.
  if (elapsed > 0.2 && done > 0) {
    const double speed = done / elapsed;
    char more[64];
    std::snprintf(more, sizeof more, ", %.0fx, ETA %s", speed, clock_text((total_seconds - done) / speed).c_str());
    text += more;
  }
  // The text stays one column short of the terminal's width: a line that wrapped could not be
  // redrawn from its start with a carriage return.
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
    text.resize(std::min<size_t>(text.size(), size.ws_col - 1));
  std::fprintf(stderr, "\r%s", text.c_str());
  // Spaces cover what a longer earlier line left behind.
  if (text.size() < drawn_width) std::fprintf(stderr, "%s", std::string(drawn_width - text.size(), ' ').c_str());
  std::fflush(stderr);
  drawn_width = std::max(drawn_width, text.size());
}

void ProgressLine::clear_locked() {
  // With nothing drawn, as when the line is not shown, no blanks or carriage returns reach stderr.
  if (drawn_width == 0) return;
  std::fprintf(stderr, "\r%s\r", std::string(drawn_width, ' ').c_str());
  std::fflush(stderr);
  drawn_width = 0;
}
