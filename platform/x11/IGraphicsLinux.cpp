/*
 * Runs the editor in a child of the host's X11 window, over a display connection opened by
 * OpenWindow and closed by CloseWindow. The base class draws into its own pixel surface; an XImage
 * wraps that same memory, and ShowRect copies rectangles of it to the window. Input travels from
 * ProcessEvents through Dispatch to the base's mouse and value-entry calls, while OnTimer pushes
 * out what those calls left dirty. The methods share window_, which is null while the editor is
 * closed. The value-entry box is a second, smaller window painted by DrawEntry, and a process-wide
 * error handler covers the connections while they are open.
 */
#include "platform/x11/IGraphicsLinux.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace {

// Two presses of the left button this close in time and place are a double-click.
constexpr unsigned long kDoubleClickMs = 400;
constexpr int kDoubleClickSlop = 4;

// X errors on our own connections (a host that destroyed its window before
// closing the editor, a focus request the server refuses) must not end the
// host's process; errors on other connections go to the handler that was
// installed before ours.
struct ErrorGuard {
  // Guards the three fields below, since editors may open and close on different threads.
  std::mutex mutex;
  std::set<Display*> displays;
  XErrorHandler previous = nullptr;
  bool installed = false;
};

ErrorGuard& Guard() {
  static ErrorGuard guard;
  return guard;
}

// Xlib has one error handler per process, so the failing connection decides whether the error is
// dropped here or passed on.
int OnXError(Display* display, XErrorEvent* error) {
  ErrorGuard& g = Guard();
  XErrorHandler previous = nullptr;
  {
    // The lock ends with this block, before the previous handler runs: a handler that came back
    // into the guard would otherwise deadlock on the mutex.
    std::lock_guard lock(g.mutex);
    if (g.displays.count(display)) return 0;
    previous = g.previous;
  }
  return previous ? previous(display, error) : 0;
}

// The handler goes in with the first connection; later ones only join the set, so previous is
// never overwritten with OnXError itself.
void GuardDisplay(Display* display) {
  ErrorGuard& g = Guard();
  std::lock_guard lock(g.mutex);
  g.displays.insert(display);
  if (!g.installed) {
    g.previous = XSetErrorHandler(OnXError);
    g.installed = true;
  }
}

void UnguardDisplay(Display* display) {
  ErrorGuard& g = Guard();
  std::lock_guard lock(g.mutex);
  g.displays.erase(display);
  if (g.displays.empty() && g.installed) {
    // Only undo our own handler: one installed later by the host stays.
    XErrorHandler current = XSetErrorHandler(g.previous);
    if (current != OnXError) XSetErrorHandler(current);
    g.installed = false;
    g.previous = nullptr;
  }
}

IMouseMod ModFromState(unsigned int state) {
  IMouseMod mod;
  mod.L = state & Button1Mask;
  mod.R = state & Button3Mask;
  mod.S = state & ShiftMask;
  mod.C = state & ControlMask;
  mod.A = state & Mod1Mask;
  return mod;
}

// The desktop's scale where the host passes none: GDK_SCALE (whole
// factors, as the toolkits read it), else the Xft.dpi resource over 96.
double DesktopScale(Display* display) {
  // GDK_SCALE=2 gives 2.0. Text without a leading number, or 0, makes atoi return 0 and the search
  // goes on to Xft.dpi.
  if (const char* gdk = std::getenv("GDK_SCALE")) {
    const int factor = std::atoi(gdk);
    if (factor >= 1) return factor;
  }
  if (const char* resources = XResourceManagerString(display)) {
    const char* dpi = std::strstr(resources, "Xft.dpi:");
    if (dpi) {
      // Skips the eight characters of "Xft.dpi:"; strtod passes over the blanks after it. A value
      // of 144 gives 144 / 96 = 1.5.
      const double value = std::strtod(dpi + 8, nullptr);
      if (value > 0) return value / 96.0;
    }
  }
  return 1.0;
}

// Pixels go to the server without colour conversion, so the visual must hold red, green and blue
// exactly where the surface's 0xRRGGBB words have them.
bool UsableVisual(const Visual* visual, int depth) {
  return visual && (depth == 24 || depth == 32) && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
         visual->blue_mask == 0xFF;
}

}  // namespace

struct IGraphicsLinux::Window {
  Display* display = nullptr;
  ::Window window = 0;
  ::Window entry = 0;
  Visual* visual = nullptr;
  int depth = 0;
  // Serves the editor window and the entry box alike, which works because the box inherits its
  // parent's depth.
  GC gc = nullptr;
  // Borrows the surface's memory; data must be null before the image is destroyed.
  XImage* image = nullptr;
  bool destroyed = false;  // by the host, together with its parent
  // Server time in milliseconds; 0 means no press is waiting for a second one.
  Time last_press = 0;
  int last_press_x = -1000;
  int last_press_y = -1000;
};

IGraphicsKit* MakeGraphics(IEditorDelegate* plug, ResourceLookup pictures, int width, int height, int fps) {
  return new IGraphicsLinux(plug, pictures, width, height, fps);
}

IGraphicsLinux::IGraphicsLinux(IEditorDelegate* plug, ResourceLookup pictures, int width, int height, int fps)
    : IGraphicsCairo(plug, pictures, width, height, fps) {}

// Closes while the object is still an IGraphicsLinux: from a base destructor, virtual calls would
// no longer reach the overrides here.
IGraphicsLinux::~IGraphicsLinux() { CloseWindow(); }

bool IGraphicsLinux::WindowIsOpen() const { return window_ != nullptr; }

// Every OpenWindow makes a new connection, so a host must ask again after a reopen and stop
// watching the old descriptor on close.
int IGraphicsLinux::EventFd() const { return window_ ? ConnectionNumber(window_->display) : -1; }

unsigned long IGraphicsLinux::WindowId() const { return window_ ? window_->window : 0; }

unsigned long IGraphicsLinux::EntryWindowId() const { return window_ ? window_->entry : 0; }

// An open editor is closed first, and each failure leaves it closed with the connection released.
// The parent's id travels in the pointer's value and is never dereferenced.
bool IGraphicsLinux::OpenWindow(void* parent) {
  CloseWindow();
  const ::Window parent_window = static_cast<::Window>(reinterpret_cast<uintptr_t>(parent));
  if (parent_window == 0 || Width() <= 0 || Height() <= 0) return false;
  PrepareDraw();
  if (!Pixels()) return false;

  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  // Must precede the first request: a stale parent id then makes XGetWindowAttributes return 0
  // instead of reaching the default handler, which exits the process.
  GuardDisplay(display);
  auto w = std::make_unique<Window>();
  w->display = display;

  XWindowAttributes parent_attributes{};
  if (!XGetWindowAttributes(display, parent_window, &parent_attributes) ||
      !UsableVisual(parent_attributes.visual, parent_attributes.depth)) {
    UnguardDisplay(display);
    XCloseDisplay(display);
    return false;
  }
  w->visual = parent_attributes.visual;
  w->depth = parent_attributes.depth;
  // Settled before XCreateWindow reads Width() and Height(). window_ is still null, so a
  // ScaleChanged at this point stops after the base's part.
  AdoptDesktopScale(DesktopScale(display));

  XSetWindowAttributes attributes{};
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                          FocusChangeMask | StructureNotifyMask;
  attributes.background_pixel = 0;
  attributes.border_pixel = 0;
  // Visual, depth and colormap all come from the parent; a colormap of another visual would make
  // the server refuse the window with BadMatch.
  attributes.colormap = parent_attributes.colormap;
  w->window = XCreateWindow(display, parent_window, 0, 0, Width(), Height(), 0, w->depth, InputOutput, w->visual,
                            CWEventMask | CWBackPixel | CWBorderPixel | CWColormap, &attributes);
  if (w->window == 0) {
    UnguardDisplay(display);
    XCloseDisplay(display);
    return false;
  }
  // XEmbed: protocol version 0, mapped.
  const Atom xembed_info = XInternAtom(display, "_XEMBED_INFO", False);
  const long info[2] = {0, 1};
  // Xlib reads format-32 property data as C longs, even where a long has 64 bits, hence the long
  // array.
  XChangeProperty(display, w->window, xembed_info, xembed_info, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(info), 2);

  w->gc = XCreateGC(display, w->window, 0, nullptr);
  // WrapPixels works on window_, so ownership moves before the call and its failure has to be
  // undone through window_.
  window_ = std::move(w);
  if (!WrapPixels()) {
    XFreeGC(display, window_->gc);
    XDestroyWindow(display, window_->window);
    window_.reset();
    UnguardDisplay(display);
    XCloseDisplay(display);
    return false;
  }

  // The whole picture is current before the window first shows.
  DrawDirty();
  DrawAll();

  XMapWindow(display, window_->window);
  XSync(display, False);
  // If the parent is not visible yet these pixels are lost, and the later Expose event paints them
  // again.
  ShowRect(IRECT(0, 0, Width(), Height()));
  return true;
}

// Needs window_ set, and a new call whenever the pixels move or change size. On failure image
// stays null and ShowRect shows nothing.
bool IGraphicsLinux::WrapPixels() {
  Window& w = *window_;
  if (w.image) {
    // XDestroyImage also frees data, which here belongs to the surface.
    w.image->data = nullptr;
    XDestroyImage(w.image);
  }
  // The image shares the surface's pixels; it is unhooked before it is freed.
  w.image =
      Pixels() ? XCreateImage(w.display, w.visual, w.depth, ZPixmap, 0,
                              reinterpret_cast<char*>(const_cast<uint32_t*>(Pixels())), Width(), Height(), 32, Stride())
               : nullptr;
  if (!w.image) return false;
  // States how the words lie in memory on a little-endian machine, so Xlib swaps bytes for a
  // server that wants the other order.
  w.image->byte_order = LSBFirst;
  return true;
}

void IGraphicsLinux::ScaleChanged() {
  // The base goes first, so that WrapPixels picks up the pixels and size valid after the change.
  IGraphicsCairo::ScaleChanged();
  if (!window_) return;
  if (!WrapPixels()) return;
  if (!window_->destroyed) XResizeWindow(window_->display, window_->window, Width(), Height());
  DrawDirty();
  ShowRect(IRECT(0, 0, Width(), Height()));
}

void IGraphicsLinux::CloseWindow() {
  if (!window_) return;
  // Comes first, while the connection can still destroy the entry box.
  CancelValueEntry();
  Display* display = window_->display;
  if (window_->image) {
    window_->image->data = nullptr;
    XDestroyImage(window_->image);
  }
  XFreeGC(display, window_->gc);
  if (!window_->destroyed) XDestroyWindow(display, window_->window);
  // Brings in errors from the last requests while the display is still guarded; after
  // UnguardDisplay they would go to another handler.
  XSync(display, False);
  UnguardDisplay(display);
  XCloseDisplay(display);
  window_.reset();
}

void IGraphicsLinux::ProcessEvents() {
  if (!window_) return;
  XEvent event;
  // A round trip first, so every event the server has generated so far is
  // handled now rather than at the next call.
  XSync(window_->display, False);
  // A handler run by Dispatch may close the editor and free the connection, so window_ is tested
  // before each round.
  while (window_ && XPending(window_->display) > 0) {
    XNextEvent(window_->display, &event);
    // Of moves that follow each other only the latest position matters.
    while (event.type == MotionNotify && XPending(window_->display) > 0) {
      XEvent next;
      // Peeking leaves the next event queued. With moves to 10, 12 and 15 followed by a release,
      // only 15 is dispatched and the release keeps its place.
      XPeekEvent(window_->display, &next);
      if (next.type != MotionNotify || next.xmotion.window != event.xmotion.window) break;
      XNextEvent(window_->display, &event);
    }
    Dispatch(&event);
  }
}

void IGraphicsLinux::Dispatch(void* e) {
  XEvent& event = *static_cast<XEvent*>(e);
  // This reference dangles once a call into the editor closes it, so such calls come last in their
  // case.
  Window& w = *window_;
  switch (event.type) {
    case Expose:
      if (event.xexpose.window == w.window)
        ShowRect(IRECT(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                       event.xexpose.y + event.xexpose.height));
      else if (event.xexpose.window == w.entry)
        DrawEntry();
      break;
    case ButtonPress:
      HandlePress(&event.xbutton);
      break;
    case ButtonRelease: {
      const XButtonEvent& b = event.xbutton;
      // Wheel steps also send releases, of buttons 4 and 5; they end here.
      if (b.button != Button1 && b.button != Button3) break;
      IMouseMod mod = ModFromState(b.state);
      OnMouseUp(b.x, b.y, mod);
      break;
    }
    case MotionNotify: {
      const XMotionEvent& m = event.xmotion;
      if (m.state & (Button1Mask | Button3Mask)) OnMouseDrag(m.x, m.y, ModFromState(m.state));
      break;
    }
    case KeyPress:
      HandleKey(&event.xkey);
      break;
    case FocusOut:
      // The box losing the keyboard focus applies it, as Return does. Moves
      // to a child and the pointer-follows-focus notices are no loss.
      if (event.xfocus.window == w.entry && w.entry != 0 && event.xfocus.mode == NotifyNormal &&
          event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer)
        ApplyValueEntry();
      break;
    case DestroyNotify:
      // window_ and the connection live on until CloseWindow; the flag makes the other methods
      // skip requests on the vanished window.
      if (event.xdestroywindow.window == w.window) w.destroyed = true;
      break;
    default:
      break;
  }
}

void IGraphicsLinux::OnTimer() {
  if (!window_) return;
  const IRECT r = DrawDirty();
  if (!r.Empty()) ShowRect(r);
}

void IGraphicsLinux::Idle() {
  // Events first, so the changes they cause are shown in the same call.
  ProcessEvents();
  OnTimer();
}

void IGraphicsLinux::ShowRect(const IRECT& rect) {
  if (!window_ || window_->destroyed || !window_->image) return;
  // Image and window have the same size, so one rectangle serves as source and target. At width
  // 300, a span of 280 to 320 is cut to 280 to 300.
  const IRECT r = rect.Intersect(IRECT(0, 0, Width(), Height()));
  if (r.Empty()) return;
  XPutImage(window_->display, window_->window, window_->gc, window_->image, r.L, r.T, r.L, r.T, r.W(), r.H());
  XSync(window_->display, False);
}

void IGraphicsLinux::ValueEntryOpened() {
  if (!window_ || window_->destroyed) return;
  Window& w = *window_;
  const IRECT r = ToDevice(ValueEntry().Rect());
  const IColor bg = ValueEntry().Style().entry_background;
  // Packs 0x12, 0x34, 0x56 into 0x123456, the layout UsableVisual demanded of the parent.
  const unsigned long pixel = (static_cast<unsigned long>(bg.R) << 16) | (bg.G << 8) | bg.B;
  w.entry = XCreateSimpleWindow(w.display, w.window, r.L, r.T, r.W(), r.H(), 0, pixel, pixel);
  XSelectInput(w.display, w.entry, ExposureMask | KeyPressMask | FocusChangeMask);
  XMapRaised(w.display, w.entry);
  // The server refuses focus for a window that is not viewable; the error guard absorbs that and
  // the box stays open.
  XSetInputFocus(w.display, w.entry, RevertToParent, CurrentTime);
  DrawEntry();
}

void IGraphicsLinux::ValueEntryChanged() { DrawEntry(); }

void IGraphicsLinux::ValueEntryClosed() {
  if (!window_ || window_->entry == 0) return;
  const ::Window entry = window_->entry;
  // With entry at 0, events still queued for the box match nothing in Dispatch, so the FocusOut
  // from its destruction cannot apply a value.
  window_->entry = 0;
  if (!window_->destroyed) {
    XDestroyWindow(window_->display, entry);
    XFlush(window_->display);
  }
}

void IGraphicsLinux::DrawEntry() {
  if (!window_ || window_->entry == 0 || window_->destroyed || !ValueEntry().IsOpen()) return;
  Window& w = *window_;
  const IValueEntry& entry = ValueEntry();
  const IRECT r = ToDevice(entry.Rect());
  // RGB24 still takes 32 bits a pixel, matching the image made from it below.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, r.W(), r.H());
  cairo_t* cr = cairo_create(surface);
  const IText style = ToDevice(entry.Style());
  auto set = [cr](const IColor& c) { cairo_set_source_rgb(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0); };
  set(style.entry_background);
  cairo_paint(cr);
  SelectFont(cr, style);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, entry.Text().c_str(), &extents);
  // Whole pixels keep text and bars sharp: a box 60 wide with text 25 wide gives 17.5, so x is 17.
  // Text wider than the box gets a negative x and is cut at both ends.
  const double x = std::floor((r.W() - extents.x_advance) / 2.0);
  const double top = std::floor((r.H() - (font.ascent + font.descent)) / 2.0);
  const double baseline = top + std::round(font.ascent);
  if (entry.AllSelected() && !entry.Text().empty()) {
    // Selected text: the foreground colour behind, the background colour on top.
    set(style.entry_foreground);
    cairo_rectangle(cr, x - 1, top, extents.x_advance + 2, font.ascent + font.descent);
    cairo_fill(cr);
    set(style.entry_background);
  } else {
    set(style.entry_foreground);
    // The caret, one pixel wide just after the text. Empty text has no advance, so it stands near
    // the middle of the box.
    cairo_rectangle(cr, x + extents.x_advance + 1, top, 1, font.ascent + font.descent);
    cairo_fill(cr);
  }
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, entry.Text().c_str());
  cairo_destroy(cr);
  // Cairo must finish its pending drawing before the pixels are read directly.
  cairo_surface_flush(surface);
  XImage* image = XCreateImage(w.display, w.visual, w.depth, ZPixmap, 0,
                               reinterpret_cast<char*>(cairo_image_surface_get_data(surface)), r.W(), r.H(), 32,
                               cairo_image_surface_get_stride(surface));
  if (image) {
    image->byte_order = LSBFirst;
    XPutImage(w.display, w.entry, w.gc, image, 0, 0, 0, 0, r.W(), r.H());
    image->data = nullptr;
    XDestroyImage(image);
  }
  XSync(w.display, False);
  // Freed last, because the image above used its pixels.
  cairo_surface_destroy(surface);
}

void IGraphicsLinux::HandlePress(const void* e) {
  Window& w = *window_;
  const XButtonEvent& b = *static_cast<const XButtonEvent*>(e);
  // Presses inside the entry box reach its parent with editor coordinates.
  int x = b.x, y = b.y;
  if (b.window != w.window) {
    ::Window child;
    XTranslateCoordinates(w.display, b.window, w.window, b.x, b.y, &x, &y, &child);
  }
  IMouseMod mod = ModFromState(b.state);
  // X11 reports the wheel as buttons: 4 is a step up, 5 a step down.
  if (b.button == Button4 || b.button == Button5) {
    OnMouseWheel(x, y, mod, b.button == Button4 ? 1 : -1);
    return;
  }
  if (b.button != Button1 && b.button != Button3) return;
  // The event's state dates from before the press and lacks the new button. Only that button
  // counts: a left press with the right one held gives L alone.
  mod.L = b.button == Button1;
  mod.R = b.button == Button3;
  // Presses at 1000 and 1300 ms are 300 apart and qualify if the pointer stayed close; at 1500 the
  // second is a new single click.
  const bool double_click = mod.L && w.last_press != 0 && b.time - w.last_press <= kDoubleClickMs &&
                            std::abs(x - w.last_press_x) <= ToDevice(kDoubleClickSlop) &&
                            std::abs(y - w.last_press_y) <= ToDevice(kDoubleClickSlop);
  if (double_click) {
    // Forgets the pair, so a third quick press starts a new click instead of another double-click.
    w.last_press = 0;
    OnMouseDblClick(x, y, mod);
  } else {
    if (mod.L) {
      // Stored before OnMouseDown, which may close the editor and free w.
      w.last_press = b.time;
      w.last_press_x = x;
      w.last_press_y = y;
    }
    OnMouseDown(x, y, mod);
  }
}

// Keys matter only while the box is open. Named keys are tested before the text, since Return,
// Escape and BackSpace also yield one character; keys without text, such as arrows, are dropped.
void IGraphicsLinux::HandleKey(void* e) {
  if (!ValueEntry().IsOpen()) return;
  char text[8] = {};
  KeySym key = 0;
  const int n = XLookupString(static_cast<XKeyEvent*>(e), text, sizeof text, &key, nullptr);
  if (key == XK_Return || key == XK_KP_Enter)
    OnValueEntryKey(IValueEntry::kKeyReturn);
  else if (key == XK_Escape)
    OnValueEntryKey(IValueEntry::kKeyEscape);
  else if (key == XK_BackSpace)
    OnValueEntryKey(IValueEntry::kKeyBackspace);
  else if (n == 1)
    OnValueEntryKey(static_cast<unsigned char>(text[0]));
}
