#pragma once
// A host window on the test's X server and a connection to look at it, for
// tests that open a module's editor in it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "XTestSupport.h"
#include "effect/RuvoTransientShaperEditor.h"

// A host window and a connection to look at it.
class HostSide : public testing::Test {
 protected:
  void SetUp() override {
    XvfbServer* server = TestXServer();
    ASSERT_TRUE(server && server->Running()) << (server ? server->Error() : "no server");
    display = XOpenDisplay(server->Display().c_str());
    ASSERT_NE(display, nullptr);
    parent = HostWindow(display, kEditorWidth, kEditorHeight);
  }
  void TearDown() override {
    if (!display) return;
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
  }
  void* ParentHandle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(parent)); }
  // Room for the editor at scale 2.
  void GrowHostWindow() {
    XResizeWindow(display, parent, 2 * kEditorWidth, 2 * kEditorHeight);
    XSync(display, False);
  }
  // The editor window's size as the server has it.
  std::pair<int, int> EditorWindowSize() {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, EditorWindow(), &a)) return {0, 0};
    return {a.width, a.height};
  }
  // The editor's window: the only child of the host's.
  Window EditorWindow() {
    const std::vector<Window> children = Children(display, parent);
    return children.size() == 1 ? children[0] : 0;
  }
  // 99 pixels up on the Attack knob's picture.
  std::string AttackDrag() {
    const std::string w = std::to_string(EditorWindow());
    return "mousemove --window " + w + " 169 110 mousedown 1 mousemove --window " + w + " 169 60 mousemove --window " +
           w + " 169 11 mouseup 1";
  }

  Display* display = nullptr;
  Window parent = 0;
};
