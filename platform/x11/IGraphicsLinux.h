#pragma once
// The editor in an X11 window: a child of the host's window with its own
// display connection. It runs no thread: the host's run loop (or idle calls)
// drives ProcessEvents when the connection has input and OnTimer every
// TimerPeriodMs().

#include <memory>

#include "gui/IGraphicsCairo.h"

class IGraphicsLinux : public IGraphicsCairo {
 public:
  IGraphicsLinux(IEditorDelegate* plug, ResourceLookup pictures, int width, int height, int fps);
  ~IGraphicsLinux() override;

  // parent is the host's X11 window id.
  bool OpenWindow(void* parent) override;
  void CloseWindow() override;
  bool WindowIsOpen() const override;

  // The display connection's file descriptor, -1 while closed.
  int EventFd() const override;
  // Handles every event that has arrived.
  void ProcessEvents() override;
  // Redraws what is dirty and shows it.
  void OnTimer() override;
  // Both, for hosts that only call an idle function.
  void Idle();

  // The editor's own window and the value-entry box's (0 when none).
  unsigned long WindowId() const;
  unsigned long EntryWindowId() const;

 protected:
  // Resizes an open window and its image to the new scale.
  void ScaleChanged() override;
  void ValueEntryOpened() override;
  void ValueEntryChanged() override;
  void ValueEntryClosed() override;

 private:
  struct Window;
  void Dispatch(void* event);
  // Parts of Dispatch: a button press (XButtonEvent) and a key (XKeyEvent).
  void HandlePress(const void* event);
  void HandleKey(void* event);
  void ShowRect(const IRECT& r);
  // The XImage over the surface's pixels (after every reallocation).
  bool WrapPixels();
  void DrawEntry();
  std::unique_ptr<Window> window_;
};
