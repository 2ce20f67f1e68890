/*
 * Keeps one virtual X server for the whole test run and offers helpers that read windows back,
 * compare pictures and send input. A global test environment starts the server before the first
 * test and deletes it after the last; TestXServer and Xdotool use that same pointer, which is null
 * outside the run.
 */
#include "XTestSupport.h"

#include <cstdlib>

namespace {

XvfbServer* server = nullptr;

class XServerEnvironment : public testing::Environment {
 public:
  void SetUp() override { server = new XvfbServer; }
  void TearDown() override {
    delete server;
    server = nullptr;
  }
};
// Registered during static initialisation, so main needs no code for it. GoogleTest takes
// ownership and deletes the object.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new XServerEnvironment);

}  // namespace

XvfbServer* TestXServer() { return server; }

std::vector<uint32_t> Screenshot(Display* display, Window window, int width, int height) {
  XSync(display, False);
  XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
  std::vector<uint32_t> pixels;
  if (!image) return pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return pixels;
}

int Mismatches(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  // Differs from 0, so an empty screenshot fails a test that expects no mismatches.
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

std::vector<uint32_t> OpaquePixels(const uint32_t* pixels, int stride_bytes, int width, int height) {
  std::vector<uint32_t> out;
  if (!pixels) return out;
  // The top byte is dropped as in Screenshot, which makes the two comparable.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(pixels[y * stride_bytes / 4 + x] & 0xFFFFFF);
  return out;
}

std::vector<Window> Children(Display* display, Window parent) {
  XSync(display, False);
  Window root = 0, parent_of = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> out;
  if (!XQueryTree(display, parent, &root, &parent_of, &children, &count)) return out;
  out.assign(children, children + count);
  if (children) XFree(children);
  return out;
}

int Xdotool(const std::string& args) {
  if (!server) return -1;
  // The closing query is answered only after the server has handled the input sent before it.
  const std::string command = "DISPLAY=" + server->Display() + " xdotool " + args + " getmouselocation > /dev/null";
  return std::system(command.c_str());
}

Window HostWindow(Display* display, int width, int height) {
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 120, width, height, 0, 0, 0);
  XMapWindow(display, window);
  // The window must exist on the server before another connection uses its id.
  XSync(display, False);
  return window;
}
