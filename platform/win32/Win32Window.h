#pragma once
// What the editor's window and its value-entry box share inside this folder:
// the window record and the GDI helpers both use.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "platform/win32/IGraphicsWin.h"

namespace win32 {

// Posted by the entry box to its parent: apply (wparam 1) or cancel (0) the
// box whose serial is lparam. Posting lets the box finish its own message
// before it is destroyed.
inline constexpr UINT kEntryFinished = WM_APP + 1;

inline std::wstring Widen(const char* s) {
  if (!s || !*s) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  if (n <= 1) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

inline COLORREF Rgb(const IColor& c) {
  auto byte = [](int v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return RGB(byte(c.R), byte(c.G), byte(c.B));
}

// The style's font; the size is the cell height, which GDI takes as a
// positive height.
inline HFONT CreateStyleFont(const IText& text) {
  const DWORD quality = text.quality == IText::kQualityNonAntiAliased ? NONANTIALIASED_QUALITY
                        : text.quality == IText::kQualityAntiAliased  ? ANTIALIASED_QUALITY
                                                                      : DEFAULT_QUALITY;
  const std::wstring face = Widen(text.font);
  return CreateFontW(text.size, 0, text.orientation * 10, text.orientation * 10,
                     text.style == IText::kStyleBold ? FW_BOLD : FW_NORMAL, text.style == IText::kStyleItalic, FALSE,
                     FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, quality, DEFAULT_PITCH | FF_SWISS,
                     face.c_str());
}

}  // namespace win32

struct IGraphicsWin::Window {
  IGraphicsWin* owner = nullptr;
  HWND hwnd = nullptr;
  // The value-entry box, its original procedure and its GDI objects.
  HWND entry = nullptr;
  WNDPROC entry_proc = nullptr;
  HFONT entry_font = nullptr;
  HBRUSH entry_brush = nullptr;
  unsigned entry_serial = 0;

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK EntryProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
};
