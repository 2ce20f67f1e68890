/*
 * Runs an editor inside a child window of the host and puts its pixels on screen with GDI. Drawing
 * and painting are separate: DrawDirty brings the pixel surface up to date, the changed area is
 * invalidated, and WM_PAINT only copies that surface to the window. Images are composited straight
 * onto the surface, while text is first set into a scratch bitmap and then composited as coverage.
 * Window messages reach the editor through a Window object that exists before its HWND and
 * outlives it, so either the editor or the host may destroy the window first.
 */
#include "platform/win32/IGraphicsWin.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "gui/Composite.h"
#include "platform/win32/Win32Window.h"
#include "resources/ModuleInstance.h"

using win32::CreateStyleFont;
using win32::kEntryFinished;
using win32::Rgb;
using win32::Widen;

namespace {

constexpr wchar_t kClassName[] = L"RuvoEditor";
constexpr UINT_PTR kRedrawTimer = 1;

// A 32-bit top-down DIB of w × h pixels.
BITMAPINFO TopDownInfo(int w, int h) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A negative height puts the top row first in memory, so row y starts at pixel y * w. At 32 bits
  // per pixel the rows need no padding.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// The window's dots per inch as the system reports them to this thread
// (96 to a thread that is not aware of per-monitor scaling); 0 where the
// system has no such call.
UINT WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Looked up at run time, so the module still loads where user32 lacks the function. The static
  // keeps the result for later calls.
  static const auto get_dpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  return get_dpi && hwnd ? get_dpi(hwnd) : 0;
}

// Sent to a child window when its monitor's scale changed (Windows 10 1703).
constexpr UINT kDpiChangedAfterParent = 0x02E3;

IMouseMod ModFromKeys(WPARAM keys) {
  IMouseMod mod;
  mod.L = (keys & MK_LBUTTON) != 0;
  mod.R = (keys & MK_RBUTTON) != 0;
  mod.S = (keys & MK_SHIFT) != 0;
  mod.C = (keys & MK_CONTROL) != 0;
  // Mouse messages carry no flag for Alt in their key state, so it is read from the keyboard.
  mod.A = GetKeyState(VK_MENU) < 0;
  return mod;
}

}  // namespace

// A memory device context with a scratch DIB that text is set into, white on
// black, so its coverage can be composited onto the editor's surface.
struct IGraphicsWin::Text {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old_bitmap = nullptr;
  // The objects the context was created with, kept so they can be put back before ours are
  // deleted.
  HGDIOBJ old_font = nullptr;
  uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;
  std::map<std::tuple<std::string, int, int, int, int>, HFONT> fonts;

  Text() : dc(CreateCompatibleDC(nullptr)) {}
  // GDI does not delete an object while it is selected into a context, so the original font and
  // bitmap go back in before the context, the bitmap and the fonts are released.
  ~Text() {
    if (dc) {
      if (old_font) SelectObject(dc, old_font);
      if (old_bitmap) SelectObject(dc, old_bitmap);
      DeleteDC(dc);
    }
    if (bitmap) DeleteObject(bitmap);
    for (auto& entry : fonts)
      if (entry.second) DeleteObject(entry.second);
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  // Fonts are created once per name, size, style, quality and orientation and live as long as this
  // object. Colour and alignment are left out of the key because they do not affect the font. A
  // failed creation is stored as null too, so it is not tried again and the caller must check for
  // it.
  HFONT Font(const IText& text) {
    const auto key = std::make_tuple(std::string(text.font ? text.font : ""), text.size, static_cast<int>(text.style),
                                     static_cast<int>(text.quality), text.orientation);
    auto found = fonts.find(key);
    if (found == fonts.end()) found = fonts.emplace(key, CreateStyleFont(text)).first;
    return found->second;
  }

  // A scratch area of at least w × h pixels, cleared to black.
  bool Scratch(int w, int h) {
    if (!dc || w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
    if (w > width || h > height) {
      // Each side grows to the larger of old and new and never shrinks: a 200 × 20 area asked for
      // 100 × 30 becomes 200 × 30. The rows may therefore be longer than the width asked for.
      BITMAPINFO info = TopDownInfo(std::max(w, width), std::max(h, height));
      void* new_bits = nullptr;
      HBITMAP created = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &new_bits, nullptr, 0);
      if (!created || !new_bits) return false;
      HGDIOBJ previous = SelectObject(dc, created);
      // Only the first selection returns the context's own bitmap; later ones return our previous
      // DIB, which is deleted next.
      if (!old_bitmap) old_bitmap = previous;
      if (bitmap) DeleteObject(bitmap);
      bitmap = created;
      bits = static_cast<uint32_t*>(new_bits);
      width = static_cast<int>(info.bmiHeader.biWidth);
      height = static_cast<int>(-info.bmiHeader.biHeight);
    }
    // GDI may still hold batched output for this bitmap, which must land before the pixels are
    // cleared directly.
    GdiFlush();
    std::fill(bits, bits + static_cast<size_t>(width) * height, 0u);
    return true;
  }
};

IGraphicsKit* MakeGraphics(IEditorDelegate* plug, ResourceLookup pictures, int width, int height, int fps) {
  return new IGraphicsWin(plug, pictures, width, height, fps);
}

IGraphicsWin::IGraphicsWin(IEditorDelegate* plug, ResourceLookup pictures, int width, int height, int fps)
    : IGraphicsKit(plug, pictures, width, height, fps) {}

// Closing here, while the object is still an IGraphicsWin, lets the messages sent by DestroyWindow
// be handled with its members intact.
IGraphicsWin::~IGraphicsWin() { CloseWindow(); }

bool IGraphicsWin::WindowIsOpen() const { return window_ && window_->hwnd; }

void* IGraphicsWin::WindowHandle() const { return window_ ? window_->hwnd : nullptr; }

void* IGraphicsWin::EntryHandle() const { return window_ ? window_->entry : nullptr; }

bool IGraphicsWin::OpenWindow(void* parent) {
  // Reopening starts from a closed state, so a failure below leaves the editor without a window.
  CloseWindow();
  HWND parent_window = static_cast<HWND>(parent);
  if (!parent_window || !IsWindow(parent_window) || Width() <= 0 || Height() <= 0) return false;
  PrepareDraw();
  if (!Pixels()) return false;

  HINSTANCE instance = win32::ResourceModule();
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_DBLCLKS;
  window_class.lpfnWndProc = &Window::Proc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = kClassName;
  // Several editors of this module share one class, so finding it already registered counts as
  // success.
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  // The host's monitor scale, when no host set one.
  if (const UINT dpi = WindowDpi(parent_window)) AdoptDesktopScale(dpi / 96.0);

  // The object exists before the window, so messages sent while it is
  // created already find their editor.
  window_ = std::make_unique<Window>();
  window_->owner = this;
  // The size is read after the monitor scale was adopted. The last argument comes back in
  // WM_NCCREATE, where Proc ties the Window to its handle.
  HWND hwnd = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, Width(), Height(),
                              parent_window, nullptr, instance, window_.get());
  if (!hwnd) {
    window_.reset();
    return false;
  }
  // Values parked while the window was closed show at once.
  DrawDirty();
  // A period that is not positive falls back to 40 ms, 25 ticks a second.
  SetTimer(hwnd, kRedrawTimer, static_cast<UINT>(TimerPeriodMs() > 0 ? TimerPeriodMs() : 40), nullptr);
  InvalidateRect(hwnd, nullptr, FALSE);
  return true;
}

// Does nothing when already closed. If the host destroyed the window first, hwnd is already null
// and only the value entry and the Window object are left to clear up.
void IGraphicsWin::CloseWindow() {
  if (!window_) return;
  if (HWND hwnd = window_->hwnd) {
    // WM_DESTROY ends a drag and closes the entry box.
    DestroyWindow(hwnd);
  }
  CancelValueEntry();
  window_.reset();
  // Fails while another editor of this module still has a window.
  UnregisterClassW(kClassName, win32::ResourceModule());
}

void IGraphicsWin::OnTimer() {
  if (!WindowIsOpen()) return;
  // Only the rectangle that was redrawn is invalidated; when nothing changed, no paint is caused.
  const IRECT r = DrawDirty();
  if (r.Empty()) return;
  const RECT rect{r.L, r.T, r.R, r.B};
  InvalidateRect(window_->hwnd, &rect, FALSE);
}

void IGraphicsWin::ScaleChanged() {
  if (!WindowIsOpen()) return;
  // The window takes the new size before the redraw, and everything is invalidated since every
  // pixel may have moved. The zero position is ignored because of SWP_NOMOVE.
  SetWindowPos(window_->hwnd, nullptr, 0, 0, Width(), Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  DrawDirty();
  InvalidateRect(window_->hwnd, nullptr, FALSE);
}

// ---- drawing ----

bool IGraphicsWin::DrawDeviceImage(const DecodedImage& image, int sx, int sy, int w, int h, int dx, int dy,
                                   const IChannelBlend& blend) {
  uint32_t* pixels = MutablePixels();
  if (!pixels || image.pixels.empty()) return false;
  // An empty draw clip stands for no clip, which is the whole surface.
  const IRECT clip = DrawClip().Empty() ? IRECT(0, 0, Width(), Height()) : DrawClip();
  CompositeImage(PixelSurface{pixels, Width(), Height()}, clip, image, sx, sy, w, h, dx, dy, blend);
  return true;
}

bool IGraphicsWin::DrawDeviceText(const IText& text, const char* str, const IRECT& rect) {
  uint32_t* pixels = MutablePixels();
  if (!str || !pixels) return false;
  // Empty text counts as drawn, so the caller sees no failure.
  if (!*str) return true;
  if (!text_) text_ = std::make_unique<Text>();
  Text& t = *text_;
  HFONT font = t.Font(text);
  if (!t.dc || !font) return false;
  HGDIOBJ previous = SelectObject(t.dc, font);
  // Kept from the first selection only; later ones return fonts from our own cache.
  if (!t.old_font) t.old_font = previous;

  const std::wstring wide = Widen(str);
  const int n = static_cast<int>(wide.size());
  SIZE extent{};
  TEXTMETRICW metrics{};
  if (!GetTextExtentPoint32W(t.dc, wide.c_str(), n, &extent) || !GetTextMetricsW(t.dc, &metrics)) return false;
  // Room for overhangs of bold and italic glyphs on both sides.
  const int margin = metrics.tmHeight;
  // With a text 50 wide and a height of 16, the area is 82 wide and the text starts at 16.
  const int w = extent.cx + 2 * margin;
  const int h = metrics.tmHeight + metrics.tmExternalLeading;
  if (!t.Scratch(w, h)) return false;
  SetTextColor(t.dc, RGB(255, 255, 255));
  SetBkMode(t.dc, TRANSPARENT);
  SetTextAlign(t.dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  if (!TextOutW(t.dc, margin, 0, wide.c_str(), n)) return false;
  // Finishes the batched text output before the pixels are read directly.
  GdiFlush();

  // Coverage: the brightest channel (sub-pixel rendering colours them).
  std::vector<uint8_t> coverage(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are stepped by the scratch area's own width, which can exceed w after an earlier,
      // longer text.
      const uint32_t p = t.bits[static_cast<size_t>(y) * t.width + x];
      coverage[static_cast<size_t>(y) * w + x] =
          static_cast<uint8_t>(std::max({p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF}));
    }

  int x = rect.L;
  // Rounding down keeps the step even when the text is wider than its rectangle: width 40 and text
  // 45 give -2.5, so the text starts 3 pixels left of the edge, where a cast alone would give 2.
  if (text.align == IText::kAlignCenter)
    x = rect.L + static_cast<int>(std::floor((rect.W() - extent.cx) / 2.0));
  else if (text.align == IText::kAlignFar)
    x = rect.R - extent.cx;
  const IRECT clip = DrawClip().Empty() ? IRECT(0, 0, Width(), Height()) : DrawClip();
  // The text sits margin pixels inside the scratch area, so the area is placed that much further
  // left to bring the text itself to x.
  CompositeCoverage(PixelSurface{pixels, Width(), Height()}, clip, coverage.data(), w, h, x - margin, rect.T,
                    text.color);
  return true;
}

// ---- messages ----

LRESULT CALLBACK IGraphicsWin::Window::Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages that arrive before this one find no Window and get the default handling below.
  if (message == WM_NCCREATE) {
    auto* created = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    created->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* w = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!w || !w->owner) return DefWindowProcW(hwnd, message, wparam, lparam);
  // The last message a window gets. Clearing both links makes WindowIsOpen false and keeps
  // CloseWindow from destroying the handle a second time.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    w->hwnd = nullptr;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  // Nothing the editor does may unwind into the system's dispatch.
  try {
    return w->owner->HandleMessage(message, wparam, lparam);
  } catch (...) {
    return 0;
  }
}

std::intptr_t IGraphicsWin::HandleMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
  HWND hwnd = window_->hwnd;
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased: Paint covers the whole client area, and erasing first
      // would flicker.
      return 1;
    case WM_TIMER:
      if (wparam != kRedrawTimer) break;
      OnTimer();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_MOUSEWHEEL:
      HandleMouseMessage(message, wparam, lparam);
      return 0;
    case WM_CTLCOLOREDIT:
      // Colours the text of our own entry box; the returned brush fills its background. Other edit
      // controls get the default colours.
      if (reinterpret_cast<HWND>(lparam) == window_->entry && window_->entry_brush) {
        HDC dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, Rgb(ValueEntry().Style().entry_foreground));
        SetBkColor(dc, Rgb(ValueEntry().Style().entry_background));
        return reinterpret_cast<LRESULT>(window_->entry_brush);
      }
      break;
    case kEntryFinished:
      EntryFinished(wparam != 0, static_cast<unsigned>(lparam));
      return 0;
    case kDpiChangedAfterParent:
      // 144 dots per inch give a scale of 1.5. A reading of 0 means unknown and leaves the scale
      // as it is.
      if (const UINT dpi = WindowDpi(hwnd)) AdoptDesktopScale(dpi / 96.0);
      return 0;
    case WM_DESTROY:
      // Also when the host destroys its window with ours inside.
      KillTimer(hwnd, kRedrawTimer);
      // Ends a drag that is still running, so its gesture does not stay open once the window is
      // gone.
      if (MouseCapture() >= 0) OnMouseUp(0, 0, IMouseMod{});
      CancelValueEntry();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// BeginPaint and EndPaint run even without pixels, because an area that is not validated would
// bring WM_PAINT back without end.
void IGraphicsWin::Paint() {
  HWND hwnd = window_->hwnd;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  if (dc && Pixels()) {
    const BITMAPINFO info = TopDownInfo(Width(), Height());
    // The paint's clip region limits this to what needs it.
    StretchDIBits(dc, 0, 0, Width(), Height(), 0, 0, Width(), Height(), Pixels(), &info, DIB_RGB_COLORS, SRCCOPY);
    // Fills the whole entry rectangle with the box's background, so any part the edit control does
    // not cover matches it.
    if (window_->entry && window_->entry_brush) {
      const IRECT r = ToDevice(ValueEntry().Rect());
      const RECT area{r.L, r.T, r.R, r.B};
      FillRect(dc, &area, window_->entry_brush);
    }
  }
  EndPaint(hwnd, &paint);
}

void IGraphicsWin::HandleMouseMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
  HWND hwnd = window_->hwnd;
  const int x = GET_X_LPARAM(lparam);
  const int y = GET_Y_LPARAM(lparam);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Pressing elsewhere applies the box: with what it holds.
      TakeEntryText();
      IMouseMod mod = ModFromKeys(wparam);
      // The message decides which button counts, not the key state: a right press while the left
      // button is held arrives with R alone.
      mod.L = message != WM_RBUTTONDOWN;
      mod.R = message == WM_RBUTTONDOWN;
      // Captured before the handlers run, so a drag goes on outside the window. A handler may lose
      // the capture again, which is why it is checked afterwards.
      SetCapture(hwnd);
      if (message == WM_LBUTTONDBLCLK)
        OnMouseDblClick(x, y, mod);
      else
        OnMouseDown(x, y, mod);
      // Nothing was hit, or a host menu took the press.
      if (MouseCapture() < 0 && GetCapture() == hwnd) ReleaseCapture();
      // A press that opened the value entry leaves the focus alone, since taking it would pull the
      // keyboard away from the box.
      if (!ValueEntry().IsOpen()) SetFocus(hwnd);
      break;
    }
    case WM_MOUSEMOVE:
      if (MouseCapture() >= 0) OnMouseDrag(x, y, ModFromKeys(wparam));
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      // The drag ends before the capture is released, because ReleaseCapture sends
      // WM_CAPTURECHANGED at once and that would end it first, without the modifiers.
      if (MouseCapture() >= 0) OnMouseUp(x, y, ModFromKeys(wparam));
      if (GetCapture() == hwnd) ReleaseCapture();
      break;
    case WM_CAPTURECHANGED:
      // Another window took the mouse: the drag and its gesture end.
      if (reinterpret_cast<HWND>(lparam) != hwnd && MouseCapture() >= 0) OnMouseUp(x, y, IMouseMod{});
      break;
    case WM_MOUSEWHEEL: {
      // Wheel messages give screen coordinates, unlike the other mouse messages here.
      POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ScreenToClient(hwnd, &at);
      // One notch is a delta of 120, so 240 gives 2 and -120 gives -1.
      const int notches = GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA;
      OnMouseWheel(at.x, at.y, ModFromKeys(GET_KEYSTATE_WPARAM(wparam)), notches);
      break;
    }
  }
}
