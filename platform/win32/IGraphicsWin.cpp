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
#include "resources/ModuleInstance.h"

namespace {

constexpr wchar_t kClassName[] = L"RuvoEditor";
constexpr UINT_PTR kRedrawTimer = 1;
// Posted by the entry box to its parent: apply (wparam 1) or cancel (0) the
// box whose serial is lparam. Posting lets the box finish its own message
// before it is destroyed.
constexpr UINT kEntryFinished = WM_APP + 1;

// A 32-bit top-down DIB of w × h pixels.
BITMAPINFO TopDownInfo(int w, int h) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

std::wstring Widen(const char* s) {
  if (!s || !*s) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  if (n <= 1) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

COLORREF Rgb(const IColor& c) {
  auto byte = [](int v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return RGB(byte(c.R), byte(c.G), byte(c.B));
}

// The style's font; the size is the cell height, which GDI takes as a
// positive height.
HFONT CreateStyleFont(const IText& text) {
  const DWORD quality = text.quality == IText::kQualityNonAntiAliased ? NONANTIALIASED_QUALITY
                        : text.quality == IText::kQualityAntiAliased  ? ANTIALIASED_QUALITY
                                                                      : DEFAULT_QUALITY;
  const std::wstring face = Widen(text.font);
  return CreateFontW(text.size, 0, text.orientation * 10, text.orientation * 10,
                     text.style == IText::kStyleBold ? FW_BOLD : FW_NORMAL, text.style == IText::kStyleItalic, FALSE,
                     FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, quality,
                     DEFAULT_PITCH | FF_SWISS, face.c_str());
}

IMouseMod ModFromKeys(WPARAM keys) {
  IMouseMod mod;
  mod.L = (keys & MK_LBUTTON) != 0;
  mod.R = (keys & MK_RBUTTON) != 0;
  mod.S = (keys & MK_SHIFT) != 0;
  mod.C = (keys & MK_CONTROL) != 0;
  mod.A = GetKeyState(VK_MENU) < 0;
  return mod;
}

}  // namespace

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

// A memory device context with a scratch DIB that text is set into, white on
// black, so its coverage can be composited onto the editor's surface.
struct IGraphicsWin::Text {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old_bitmap = nullptr;
  HGDIOBJ old_font = nullptr;
  uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;
  std::map<std::tuple<std::string, int, int, int, int>, HFONT> fonts;

  Text() : dc(CreateCompatibleDC(nullptr)) {}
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
      BITMAPINFO info = TopDownInfo(std::max(w, width), std::max(h, height));
      void* new_bits = nullptr;
      HBITMAP created = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &new_bits, nullptr, 0);
      if (!created || !new_bits) return false;
      HGDIOBJ previous = SelectObject(dc, created);
      if (!old_bitmap) old_bitmap = previous;
      if (bitmap) DeleteObject(bitmap);
      bitmap = created;
      bits = static_cast<uint32_t*>(new_bits);
      width = static_cast<int>(info.bmiHeader.biWidth);
      height = static_cast<int>(-info.bmiHeader.biHeight);
    }
    GdiFlush();
    std::fill(bits, bits + static_cast<size_t>(width) * height, 0u);
    return true;
  }
};

IGraphicsKit* MakeGraphics(IPlugBase* plug, int width, int height, int fps) {
  return new IGraphicsWin(plug, width, height, fps);
}

IGraphicsWin::IGraphicsWin(IPlugBase* plug, int width, int height, int fps) : IGraphicsKit(plug, width, height, fps) {}

IGraphicsWin::~IGraphicsWin() { CloseWindow(); }

bool IGraphicsWin::WindowIsOpen() const { return window_ && window_->hwnd; }

void* IGraphicsWin::WindowHandle() const { return window_ ? window_->hwnd : nullptr; }

void* IGraphicsWin::EntryHandle() const { return window_ ? window_->entry : nullptr; }

bool IGraphicsWin::OpenWindow(void* parent) {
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
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  // The object exists before the window, so messages sent while it is
  // created already find their editor.
  window_ = std::make_unique<Window>();
  window_->owner = this;
  HWND hwnd = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, Width(), Height(),
                              parent_window, nullptr, instance, window_.get());
  if (!hwnd) {
    window_.reset();
    return false;
  }
  // Values parked while the window was closed show at once.
  DrawDirty();
  SetTimer(hwnd, kRedrawTimer, static_cast<UINT>(TimerPeriodMs() > 0 ? TimerPeriodMs() : 40), nullptr);
  InvalidateRect(hwnd, nullptr, FALSE);
  return true;
}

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
  const IRECT r = DrawDirty();
  if (r.Empty()) return;
  const RECT rect{r.L, r.T, r.R, r.B};
  InvalidateRect(window_->hwnd, &rect, FALSE);
}

// ---- drawing ----

bool IGraphicsWin::DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int frame, const IChannelBlend& blend) {
  const DecodedImage* image = bitmap.Image();
  uint32_t* pixels = MutablePixels();
  if (!image || !pixels || image->pixels.empty()) return false;
  int sx = 0, sy = 0;
  if (bitmap.frames_are_horizontal)
    sx = FrameOffset(bitmap.W, frame, bitmap.N);
  else
    sy = FrameOffset(bitmap.H, frame, bitmap.N);
  const IRECT clip = DrawClip().Empty() ? IRECT(0, 0, Width(), Height()) : DrawClip();
  CompositeImage(PixelSurface{pixels, Width(), Height()}, clip, *image, sx, sy, bitmap.FrameWidth(),
                 bitmap.FrameHeight(), dest.L, dest.T, blend);
  return true;
}

bool IGraphicsWin::DrawIText(const IText& text, const char* str, const IRECT& rect) {
  uint32_t* pixels = MutablePixels();
  if (!str || !pixels) return false;
  if (!*str) return true;
  if (!text_) text_ = std::make_unique<Text>();
  Text& t = *text_;
  HFONT font = t.Font(text);
  if (!t.dc || !font) return false;
  HGDIOBJ previous = SelectObject(t.dc, font);
  if (!t.old_font) t.old_font = previous;

  const std::wstring wide = Widen(str);
  const int n = static_cast<int>(wide.size());
  SIZE extent{};
  TEXTMETRICW metrics{};
  if (!GetTextExtentPoint32W(t.dc, wide.c_str(), n, &extent) || !GetTextMetricsW(t.dc, &metrics)) return false;
  // Room for overhangs of bold and italic glyphs on both sides.
  const int margin = metrics.tmHeight;
  const int w = extent.cx + 2 * margin;
  const int h = metrics.tmHeight + metrics.tmExternalLeading;
  if (!t.Scratch(w, h)) return false;
  SetTextColor(t.dc, RGB(255, 255, 255));
  SetBkMode(t.dc, TRANSPARENT);
  SetTextAlign(t.dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  if (!TextOutW(t.dc, margin, 0, wide.c_str(), n)) return false;
  GdiFlush();

  // Coverage: the brightest channel (sub-pixel rendering colours them).
  std::vector<uint8_t> coverage(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = t.bits[static_cast<size_t>(y) * t.width + x];
      coverage[static_cast<size_t>(y) * w + x] =
          static_cast<uint8_t>(std::max({p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF}));
    }

  int x = rect.L;
  if (text.align == IText::kAlignCenter)
    x = rect.L + static_cast<int>(std::floor((rect.W() - extent.cx) / 2.0));
  else if (text.align == IText::kAlignFar)
    x = rect.R - extent.cx;
  const IRECT clip = DrawClip().Empty() ? IRECT(0, 0, Width(), Height()) : DrawClip();
  CompositeCoverage(PixelSurface{pixels, Width(), Height()}, clip, coverage.data(), w, h, x - margin, rect.T,
                    text.color);
  return true;
}

// ---- the value-entry box ----

void IGraphicsWin::ValueEntryOpened() {
  if (!WindowIsOpen()) return;
  Window& w = *window_;
  const IValueEntry& entry = ValueEntry();
  const IRECT& r = entry.Rect();
  ++w.entry_serial;
  w.entry_font = CreateStyleFont(entry.Style());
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
                             r.T + (r.H() - line) / 2, r.W(), line, w.hwnd, nullptr, win32::ResourceModule(),
                             nullptr);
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

// ---- messages ----

LRESULT CALLBACK IGraphicsWin::Window::Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* created = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    created->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* w = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!w || !w->owner) return DefWindowProcW(hwnd, message, wparam, lparam);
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

std::intptr_t IGraphicsWin::HandleMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
  HWND hwnd = window_->hwnd;
  const int x = GET_X_LPARAM(lparam);
  const int y = GET_Y_LPARAM(lparam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      if (dc && Pixels()) {
        const BITMAPINFO info = TopDownInfo(Width(), Height());
        // The paint's clip region limits this to what needs it.
        StretchDIBits(dc, 0, 0, Width(), Height(), 0, 0, Width(), Height(), Pixels(), &info, DIB_RGB_COLORS,
                      SRCCOPY);
        if (window_->entry && window_->entry_brush) {
          const IRECT& r = ValueEntry().Rect();
          const RECT area{r.L, r.T, r.R, r.B};
          FillRect(dc, &area, window_->entry_brush);
        }
      }
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (wparam != kRedrawTimer) break;
      OnTimer();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Pressing elsewhere applies the box: with what it holds.
      TakeEntryText();
      IMouseMod mod = ModFromKeys(wparam);
      mod.L = message != WM_RBUTTONDOWN;
      mod.R = message == WM_RBUTTONDOWN;
      SetCapture(hwnd);
      if (message == WM_LBUTTONDBLCLK)
        OnMouseDblClick(x, y, mod);
      else
        OnMouseDown(x, y, mod);
      // Nothing was hit, or a host menu took the press.
      if (MouseCapture() < 0 && GetCapture() == hwnd) ReleaseCapture();
      if (!ValueEntry().IsOpen()) SetFocus(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (MouseCapture() >= 0) OnMouseDrag(x, y, ModFromKeys(wparam));
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (MouseCapture() >= 0) OnMouseUp(x, y, ModFromKeys(wparam));
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the mouse: the drag and its gesture end.
      if (reinterpret_cast<HWND>(lparam) != hwnd && MouseCapture() >= 0) OnMouseUp(x, y, IMouseMod{});
      return 0;
    case WM_MOUSEWHEEL: {
      POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ScreenToClient(hwnd, &at);
      const int notches = GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA;
      OnMouseWheel(at.x, at.y, ModFromKeys(GET_KEYSTATE_WPARAM(wparam)), notches);
      return 0;
    }
    case WM_CTLCOLOREDIT:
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
    case WM_DESTROY:
      // Also when the host destroys its window with ours inside.
      KillTimer(hwnd, kRedrawTimer);
      if (MouseCapture() >= 0) OnMouseUp(0, 0, IMouseMod{});
      CancelValueEntry();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}
