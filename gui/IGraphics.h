#pragma once
// The editor as the plug-in base sees it; IGraphicsKit implements it.

class IGraphics {
 public:
  virtual ~IGraphics() = default;

  // The window's size in device pixels: the layout's times Scale().
  virtual int Width() const = 0;
  virtual int Height() const = 0;

  // The host's screen scale (1, 1.5, 2 …): layout, pictures, texts and input
  // follow it; 1 until a host or the desktop says otherwise. Answers false
  // (and changes nothing) for a factor the editor cannot show. An open
  // window is resized; the host is told by the caller.
  virtual bool SetScale(double) { return false; }
  virtual double Scale() const { return 1.0; }

  // Moves every control bound to parameter index to value, a normalised
  // position or a plain value (converted by the parameter).
  virtual void ShowParameterValue(int index, double value, bool normalized) = 0;

  // Creates the drawing surface of the editor's size (when attached).
  virtual void PrepareDraw() {}

  // Opens the window as a child of the host's parent window (a pointer-sized
  // window id); answers success.
  virtual bool OpenWindow(void* parent) = 0;
  virtual void CloseWindow() = 0;
  virtual bool WindowIsOpen() const = 0;

  // An open window is driven from the host's UI thread: the connection to
  // watch for input (-1 for none), what to run when it has some, and a
  // redraw tick every TimerPeriodMs() (0 for none).
  virtual int EventFd() const { return -1; }
  virtual void ProcessEvents() {}
  virtual void OnTimer() {}
  virtual int TimerPeriodMs() const { return 0; }
};
