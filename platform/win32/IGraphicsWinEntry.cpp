// The value-entry box as a Win32 edit control over the editor's window.

#include <algorithm>

#include "platform/win32/Win32Window.h"
#include "resources/ModuleInstance.h"

using win32::CreateStyleFont;
using win32::kEntryFinished;
using win32::Rgb;

void IGraphicsWin::ValueEntryOpened() {
  if (!WindowIsOpen()) return;
  Window& w = *window_;
  const IValueEntry& entry = ValueEntry();
  const IRECT r = ToDevice(entry.Rect());
  ++w.entry_serial;
  w.entry_font = CreateStyleFont(ToDevice(entry.Style()));
  w.entry_brush = CreateSolidBrush(Rgb(entry.Style().entry_background));
  // A one-line edit control sets its text at its top: the control is one
  // line high, centred in the box, and the editor paints the rest of the box.
  int line = r.H();
  if (HDC dc = GetDC(w.hwnd)) {
    HGDIOBJ font = w.entry_font ? static_cast<HGDIOBJ>(w.entry_font) : GetStockObject(DEFAULT_GUI_FONT);
    HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(dc, &metrics)) line = std::min(r.H(), static_cast<int>(metrics.tmHeight) + 2);
    SelectObject(dc, previous);
    ReleaseDC(w.hwnd, dc);
  }
  HWND box = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_CENTER | ES_AUTOHSCROLL, r.L,
                             r.T + (r.H() - line) / 2, r.W(), line, w.hwnd, nullptr, win32::ResourceModule(), nullptr);
  if (!box) {
    DeleteObject(w.entry_font);
    DeleteObject(w.entry_brush);
    w.entry_font = nullptr;
    w.entry_brush = nullptr;
    return;
  }
  const RECT area{r.L, r.T, r.R, r.B};
  InvalidateRect(w.hwnd, &area, FALSE);
  if (w.entry_font) SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(w.entry_font), FALSE);
  SendMessageW(box, EM_SETLIMITTEXT, static_cast<WPARAM>(entry.MaxLength() > 0 ? entry.MaxLength() : 0), 0);
  SetWindowTextA(box, entry.Text().c_str());
  SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&w));
  w.entry_proc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Window::EntryProc)));
  w.entry = box;
  SetFocus(box);
  SendMessageW(box, EM_SETSEL, 0, -1);
}

void IGraphicsWin::ValueEntryClosed() {
  if (!window_ || !window_->entry) return;
  Window& w = *window_;
  HWND box = w.entry;
  w.entry = nullptr;
  ++w.entry_serial;  // what the box still posts is stale now
  // The editor keeps the keyboard focus (and with it the wheel).
  if (w.hwnd && GetFocus() == box) SetFocus(w.hwnd);
  DestroyWindow(box);
  w.entry_proc = nullptr;
  if (w.entry_font) DeleteObject(w.entry_font);
  if (w.entry_brush) DeleteObject(w.entry_brush);
  w.entry_font = nullptr;
  w.entry_brush = nullptr;
}

void IGraphicsWin::TakeEntryText() {
  if (!window_ || !window_->entry || !ValueEntry().IsOpen()) return;
  char text[64] = {};
  GetWindowTextA(window_->entry, text, sizeof text);
  SetValueEntryText(text);
}

void IGraphicsWin::EntryFinished(bool apply, unsigned serial) {
  if (!window_ || serial != window_->entry_serial || !ValueEntry().IsOpen()) return;
  if (!apply) {
    CancelValueEntry();
    return;
  }
  TakeEntryText();
  ApplyValueEntry();
}

LRESULT CALLBACK IGraphicsWin::Window::EntryProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* w = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!w || !w->entry_proc) return DefWindowProcW(hwnd, message, wparam, lparam);
  const WNDPROC original = w->entry_proc;
  if (hwnd != w->entry) return CallWindowProcW(original, hwnd, message, wparam, lparam);
  try {
    const LRESULT handled = w->owner->HandleEntryMessage(message, wparam, lparam);
    if (handled >= 0) return handled;
  } catch (...) {
    return 0;
  }
  const LRESULT result = CallWindowProcW(original, hwnd, message, wparam, lparam);
  // Dialog-based hosts must leave Return and Escape to the box.
  return message == WM_GETDLGCODE ? result | DLGC_WANTALLKEYS : result;
}

// Answers -1 for messages the edit control handles itself.
std::intptr_t IGraphicsWin::HandleEntryMessage(unsigned message, std::uintptr_t wparam, std::intptr_t) {
  Window& w = *window_;
  auto finish = [&w](bool apply) { PostMessageW(w.hwnd, kEntryFinished, apply ? 1 : 0, w.entry_serial); };
  switch (message) {
    case WM_CHAR:
      if (wparam == VK_RETURN) {
        finish(true);
        return 0;
      }
      if (wparam == VK_ESCAPE) {
        finish(false);
        return 0;
      }
      if (wparam == VK_BACK) return -1;
      // Everything else only when the box accepts it (numbers: 0-9 + - .).
      if (wparam < 0x80 && ValueEntry().Accepts(static_cast<char>(wparam))) return -1;
      return 0;
    case WM_PASTE:
      return 0;  // only typed characters
    case WM_MOUSEWHEEL:
      finish(false);
      return 0;
    case WM_KILLFOCUS:
      finish(true);
      return -1;
    default:
      return -1;
  }
}
