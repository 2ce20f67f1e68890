#pragma once
// The Windows hosts' editor mode: the editor opened in a top-level window of
// the host's own, its picture captured, then driven with synthetic input as
// a user would, the parameter read back as the host sees it after each step.
//
// The out directory receives defaults.ppm (the picture before any input),
// after.ppm (the picture after the last step), reopened.ppm (the editor
// closed and opened again) and values.txt ("step value" lines, the step's
// parameter read through the host interface).

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/win/WinCheck.h"

namespace wineditor {

constexpr int kWidth = 1261;
constexpr int kHeight = 155;
constexpr DWORD kTimerPeriodMs = 40;
// The host window sits away from the screen's corner, so editor and screen
// coordinates differ.
constexpr int kHostLeft = 40;
constexpr int kHostTop = 60;

constexpr char kHostClass[] = "RuvoTestHostWindow";
constexpr char kEditorClass[] = "RuvoEditor";

// A borderless top-level window whose client area is the editor's size
// (or another).
class HostWindow {
 public:
  explicit HostWindow(int width = kWidth, int height = kHeight) {
    WNDCLASSEXA window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = kHostClass;
    RegisterClassExA(&window_class);
    hwnd_ = CreateWindowExA(0, kHostClass, "Ruvo test host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, kHostLeft,
                            kHostTop, width, height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (hwnd_ != nullptr) SetForegroundWindow(hwnd_);
  }
  ~HostWindow() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    UnregisterClassA(kHostClass, GetModuleHandleA(nullptr));
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  // The editor's window inside ours (null when there is none).
  HWND Editor() const { return FindWindowExA(hwnd_, nullptr, kEditorClass, nullptr); }

 private:
  HWND hwnd_ = nullptr;
};

// Dispatches this thread's messages for `periods` periods of the editor's
// timer and then until the editor has nothing left to paint.
inline void Pump(HWND editor, int periods = 5) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const DWORD elapsed = GetTickCount() - start;
    const bool painted = editor == nullptr || !IsWindow(editor) || !GetUpdateRect(editor, nullptr, FALSE);
    if (elapsed >= periods * kTimerPeriodMs && painted) return;
    if (elapsed > 10000) {
      CHECK(painted);  // the editor never finished painting
      return;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kTimerPeriodMs / 4, QS_ALLINPUT);
  }
}

// What a window shows: its client area copied with BitBlt into a 32-bit
// top-down DIB, as 0xRRGGBB words; empty when that fails.
inline std::vector<uint32_t> Capture(HWND window, int width, int height) {
  std::vector<uint32_t> pixels;
  HDC source = GetDC(window);
  if (source == nullptr) return pixels;
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = memory != nullptr ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (dib != nullptr && bits != nullptr) {
    HGDIOBJ previous = SelectObject(memory, dib);
    if (BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY)) {
      GdiFlush();
      const auto* words = static_cast<const uint32_t*>(bits);
      pixels.assign(words, words + static_cast<size_t>(width) * height);
      for (uint32_t& p : pixels) p &= 0xFFFFFF;
    }
    SelectObject(memory, previous);
  }
  if (dib != nullptr) DeleteObject(dib);
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(window, source);
  return pixels;
}

// Binary PPM (P6), the Linux side's reading format.
inline bool WritePpm(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height) {
  if (pixels.size() != static_cast<size_t>(width) * height) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  std::vector<unsigned char> rgb;
  rgb.reserve(pixels.size() * 3);
  for (uint32_t p : pixels) {
    rgb.push_back(static_cast<unsigned char>(p >> 16));
    rgb.push_back(static_cast<unsigned char>(p >> 8));
    rgb.push_back(static_cast<unsigned char>(p));
  }
  const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
  return std::fclose(file) == 0 && ok;
}

// Synthetic input as the system delivers a user's: the cursor placed with
// SetCursorPos (which queues the move), buttons, wheel and keys through
// SendInput, all in editor pixels.
class User {
 public:
  explicit User(HWND editor) : editor_(editor) {}

  void MoveTo(int x, int y) {
    POINT at{x, y};
    ClientToScreen(editor_, &at);
    SetCursorPos(at.x, at.y);
    Pump(editor_, 1);
    POINT now{};
    GetCursorPos(&now);
    CHECK(now.x == at.x && now.y == at.y);
  }
  void Button(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    CHECK_EQ(SendInput(1, &input, sizeof input), 1u);
    Pump(editor_, 1);
  }
  void Click(int x, int y) {
    MoveTo(x, y);
    Button(MOUSEEVENTF_LEFTDOWN);
    Button(MOUSEEVENTF_LEFTUP);
  }
  // Two clicks within the double-click time and distance.
  void DoubleClick(int x, int y) {
    MoveTo(x, y);
    for (DWORD flags : {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}) {
      INPUT input{};
      input.type = INPUT_MOUSE;
      input.mi.dwFlags = flags;
      SendInput(1, &input, sizeof input);
    }
    Pump(editor_, 1);
  }
  // Pressed at the first point, moved through the others, released at the
  // last. The editor holds the mouse from press to release.
  void Drag(const std::vector<POINT>& path) {
    if (path.empty()) return;
    MoveTo(path.front().x, path.front().y);
    Button(MOUSEEVENTF_LEFTDOWN);
    CHECK(GetCapture() == editor_);
    for (size_t i = 1; i < path.size(); ++i) MoveTo(path[i].x, path[i].y);
    Button(MOUSEEVENTF_LEFTUP);
    CHECK(GetCapture() == nullptr);
  }
  // The same drag with modifier keys (MK_SHIFT, MK_CONTROL) held, posted as
  // the editor's mouse messages: under Wine every pointer move takes the
  // modifier state from the X server, where SendInput's keys never arrive.
  void DragHolding(WPARAM keys, const std::vector<POINT>& path) {
    if (path.empty()) return;
    const auto post = [this](UINT message, WPARAM wparam, const POINT& at) {
      PostMessageW(editor_, message, wparam, MAKELPARAM(at.x, at.y));
      Pump(editor_, 1);
    };
    post(WM_LBUTTONDOWN, keys | MK_LBUTTON, path.front());
    CHECK(GetCapture() == editor_);
    for (size_t i = 1; i < path.size(); ++i) post(WM_MOUSEMOVE, keys | MK_LBUTTON, path[i]);
    post(WM_LBUTTONUP, keys, path.back());
    CHECK(GetCapture() == nullptr);
  }
  void Wheel(int x, int y, int notches) {
    MoveTo(x, y);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_WHEEL;
    input.mi.mouseData = static_cast<DWORD>(notches * WHEEL_DELTA);
    CHECK_EQ(SendInput(1, &input, sizeof input), 1u);
    Pump(editor_, 1);
  }
  // Characters as typed text (the keyboard layout plays no part); '\b' is
  // the Backspace key.
  void Type(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
      if (*c == '\b') {
        Key(VK_BACK);
        continue;
      }
      INPUT keys[2] = {};
      for (INPUT& key : keys) {
        key.type = INPUT_KEYBOARD;
        key.ki.wScan = static_cast<WORD>(static_cast<unsigned char>(*c));
        key.ki.dwFlags = KEYEVENTF_UNICODE;
      }
      keys[1].ki.dwFlags |= KEYEVENTF_KEYUP;
      CHECK_EQ(SendInput(2, keys, sizeof(INPUT)), 2u);
    }
    Pump(editor_, 1);
  }
  // A key pressed and released.
  void Key(WORD virtual_key) {
    KeyEvent(virtual_key, 0);
    KeyEvent(virtual_key, KEYEVENTF_KEYUP);
  }

 private:
  void KeyEvent(WORD virtual_key, DWORD flags) {
    INPUT key{};
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = virtual_key;
    key.ki.wScan = static_cast<WORD>(MapVirtualKeyA(virtual_key, MAPVK_VK_TO_VSC));
    key.ki.dwFlags = flags;
    CHECK_EQ(SendInput(1, &key, sizeof key), 1u);
    Pump(editor_, 1);
  }

  HWND editor_;
};

// Threshold's value strip, where a click opens the value-entry box.
constexpr RECT kThresholdStrip = {542, 119, 620, 139};

// The box a click at x in Threshold's strip opens: a real EDIT control over
// the strip, showing `shown` all selected, focused, at most 7 characters.
// Successive clicks land 10 pixels apart, so none makes a double-click.
inline HWND OpenThresholdEntry(User& user, HWND editor, int x, const char* shown) {
  user.Click(x, (kThresholdStrip.top + kThresholdStrip.bottom) / 2);
  HWND box = FindWindowExA(editor, nullptr, "Edit", nullptr);
  if (!CHECK(box != nullptr)) return nullptr;
  char text[32] = {};
  GetWindowTextA(box, text, sizeof text);
  CHECK_EQ(std::string(text), shown);
  DWORD first = 1, last = 0;
  SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&first), reinterpret_cast<LPARAM>(&last));
  CHECK_EQ(first, 0u);
  CHECK_EQ(last, static_cast<DWORD>(std::strlen(shown)));
  CHECK(GetFocus() == box);
  CHECK_EQ(static_cast<int>(SendMessageA(box, EM_GETLIMITTEXT, 0, 0)), 7);
  RECT r{};
  GetWindowRect(box, &r);
  MapWindowPoints(nullptr, editor, reinterpret_cast<POINT*>(&r), 2);
  CHECK_EQ(r.left, kThresholdStrip.left);
  CHECK_EQ(r.right, kThresholdStrip.right);
  CHECK(r.top >= kThresholdStrip.top && r.bottom <= kThresholdStrip.bottom && r.bottom > r.top);
  return box;
}

// Parameter indexes as both interfaces number them.
constexpr int kAttack = 1;
constexpr int kThreshold = 5;
constexpr int kDryWet = 11;

// A value typed into Threshold's box: opened by a click at x, showing
// `shown`, then `typed` and the key that ends it, or a wheel notch (0) or a
// press on the background instead.
constexpr WORD kPressBackground = 0xFFFF;

struct Entry {
  int x;
  const char* shown;
  const char* typed;
  WORD finish;
};

inline void EnterThreshold(User& user, HWND editor, const Entry& entry) {
  if (!OpenThresholdEntry(user, editor, entry.x, entry.shown)) return;
  user.Type(entry.typed);
  if (entry.finish == 0)
    user.Wheel(entry.x, (kThresholdStrip.top + kThresholdStrip.bottom) / 2, 1);
  else if (entry.finish == kPressBackground)
    user.Click(700, 20);
  else
    user.Key(entry.finish);
}

// One user action, or a value entry, and the parameter it is meant to change.
struct Step {
  const char* name;
  int param;
  void (*act)(User& user);
  Entry entry;
};

// The whole session, in order; the Linux side knows what each step must give.
inline const Step kSteps[] = {
    // On the knob picture, 99 pixels up in two moves.
    {"drag-attack-up-99",
     kAttack,
     [](User& u) {
       u.Drag({{169, 110}, {169, 60}, {169, 11}});
     },
     {}},
    // Shift gears the drag down tenfold.
    {"shift-drag-attack-up-99",
     kAttack,
     [](User& u) {
       u.DragHolding(MK_SHIFT, {{179, 110}, {179, 11}});
     },
     {}},
    {"entry-threshold-minus-25", kThreshold, nullptr, {552, "-30.0", "-25", VK_RETURN}},
    // The plus sign is taken, the letter refused; 10 dB lies above the range.
    {"entry-threshold-10-clamps", kThreshold, nullptr, {562, "-25.0", "+1x0", VK_RETURN}},
    // The eighth character is refused.
    {"entry-threshold-keeps-seven-characters", kThreshold, nullptr, {572, "-20.0", "-40.0009", VK_RETURN}},
    {"entry-threshold-escape-cancels", kThreshold, nullptr, {582, "-40.0", "-50", VK_ESCAPE}},
    {"entry-threshold-wheel-cancels", kThreshold, nullptr, {592, "-40.0", "-50", 0}},
    // Backspace takes back the last digit; pressing the background takes the
    // focus from the box, which applies it.
    {"entry-threshold-focus-loss-applies", kThreshold, nullptr, {602, "-40.0", "-355\b", kPressBackground}},
    {"wheel-down-on-dry-wet", kDryWet, [](User& u) { u.Wheel(1199, 79, -1); }, {}},
    {"double-click-restores-attack", kAttack, [](User& u) { u.DoubleClick(169, 79); }, {}},
};

// How a host opens and closes its editor and reads a parameter.
struct EditorHost {
  bool (*open)(void* context, HWND parent);
  void (*close)(void* context);
  double (*normalized)(void* context, int param);
  void* context;
};

// Opens the editor in a window of our own, captures it, runs the steps,
// captures again and closes it, recording into the tally.
inline void RunEditorSession(const EditorHost& host, const std::string& out_dir) {
  wincheck::Counts().current_case = "editor";
  HostWindow window;
  if (!CHECK(window.hwnd() != nullptr)) return;
  if (!CHECK(host.open(host.context, window.hwnd()))) return;
  HWND editor = window.Editor();
  if (CHECK(editor != nullptr)) {
    CHECK(GetParent(editor) == window.hwnd());
    CHECK(FindWindowExA(window.hwnd(), editor, nullptr, nullptr) == nullptr);  // the only child
    RECT client{};
    GetClientRect(editor, &client);
    CHECK_EQ(client.right - client.left, kWidth);
    CHECK_EQ(client.bottom - client.top, kHeight);
    POINT origin{0, 0};
    MapWindowPoints(editor, window.hwnd(), &origin, 1);
    CHECK(origin.x == 0 && origin.y == 0);
    CHECK(GetClassLongA(editor, GCL_STYLE) & CS_DBLCLKS);
    Pump(editor, 25);
    CHECK(WritePpm(out_dir + "/defaults.ppm", Capture(editor, kWidth, kHeight), kWidth, kHeight));

    FILE* values = std::fopen((out_dir + "/values.txt").c_str(), "w");
    if (CHECK(values != nullptr)) {
      User user(editor);
      for (const Step& step : kSteps) {
        wincheck::Counts().current_case = step.name;
        if (step.act != nullptr)
          step.act(user);
        else
          EnterThreshold(user, editor, step.entry);
        Pump(editor);
        CHECK(FindWindowExA(editor, nullptr, "Edit", nullptr) == nullptr);
        std::fprintf(values, "%s %.17g\n", step.name, host.normalized(host.context, step.param));
      }
      std::fclose(values);
    }
    wincheck::Counts().current_case = "editor";
    // Redrawn by the editor's own timer: the host calls nothing.
    Pump(editor, 10);
    CHECK(WritePpm(out_dir + "/after.ppm", Capture(editor, kWidth, kHeight), kWidth, kHeight));
  }
  host.close(host.context);
  Pump(nullptr, 2);
  CHECK(window.Editor() == nullptr);

  // Opened again, it shows where the session left the knobs.
  wincheck::Counts().current_case = "reopened";
  if (!CHECK(host.open(host.context, window.hwnd()))) return;
  if (HWND again = window.Editor(); CHECK(again != nullptr)) {
    Pump(again, 25);
    CHECK(WritePpm(out_dir + "/reopened.ppm", Capture(again, kWidth, kHeight), kWidth, kHeight));
  }
  host.close(host.context);
  Pump(nullptr, 2);
  CHECK(window.Editor() == nullptr);
}

// Prints the tally; the exit code says whether every check held.
inline int Verdict() {
  std::printf("%d passed, %d failed\n", wincheck::Counts().passed, wincheck::Counts().failed);
  std::fflush(stdout);
  return wincheck::Counts().failed == 0 && wincheck::Counts().passed > 0 ? 0 : 1;
}

}  // namespace wineditor
