#pragma once
// The tests' own X server for a whole test program, and what the tests do
// with it: read a window back and send synthetic input.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "XvfbServer.h"

// Last: Xlib's macros clash with names in the test framework.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The program's server, started before the first test and stopped after the
// last; nullptr outside.
XvfbServer* TestXServer();

// What the server shows of a window, as 0xRRGGBB words.
std::vector<uint32_t> Screenshot(Display* display, Window window, int width, int height);
// Number of differing pixels; -1 when the sizes differ.
int Mismatches(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);
// The editor's picture without alpha, as Screenshot gives it.
std::vector<uint32_t> OpaquePixels(const uint32_t* pixels, int stride_bytes, int width, int height);
// The windows directly inside parent.
std::vector<Window> Children(Display* display, Window parent);
// Runs xdotool with args on the test server. The closing query is a round
// trip: when it returns, the server has turned every request before it into
// events. Answers the exit status.
int Xdotool(const std::string& args);
// A mapped top-level window of the given size, away from the screen's corner.
Window HostWindow(Display* display, int width, int height);
