#pragma once
// The editor in a Win32 window: a child of the host's window that redraws
// from a timer of its own, turns mouse messages into the kit's input calls
// and shows the value-entry box as a real edit control. Drawing is the
// kit's offscreen surface: pictures composited in software, text set by GDI.

#include <cstdint>
#include <memory>

#include "gui/IGraphicsKit.h"

class IGraphicsWin : public IGraphicsKit {
 public:
  IGraphicsWin(IEditorDelegate* plug, ResourceLookup pictures, int width, int height, int fps);
  ~IGraphicsWin() override;

  // parent is the host's HWND.
  bool OpenWindow(void* parent) override;
  void CloseWindow() override;
  bool WindowIsOpen() const override;
  // Redraws what is dirty and shows it; the window's timer calls it, and so
  // may a host's idle call.
  void OnTimer() override;

  // The editor's window and the value-entry box's (null when none).
  void* WindowHandle() const;
  void* EntryHandle() const;

  // Window procedures' entry into the editor.
  struct Window;

 protected:
  bool DrawDeviceImage(const DecodedImage& image, int sx, int sy, int w, int h, int dx, int dy,
                       const IChannelBlend& blend) override;
  bool DrawDeviceText(const IText& text, const char* str, const IRECT& rect) override;
  // Resizes the open window to the new scale.
  void ScaleChanged() override;
  void ValueEntryOpened() override;
  void ValueEntryClosed() override;

 private:
  friend struct Window;
  std::intptr_t HandleMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);
  void Paint();
  void HandleMouseMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);
  std::intptr_t HandleEntryMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);
  // The edit control's text into the kit's box, before it is applied.
  void TakeEntryText();
  void EntryFinished(bool apply, unsigned serial);

  struct Text;  // GDI objects of the text drawing, made on first use
  std::unique_ptr<Window> window_;
  std::unique_ptr<Text> text_;
};
