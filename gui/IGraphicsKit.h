#pragma once
// The editor kit's input and drawing layer, the same on every platform: the
// control list, dirty tracking, mouse routing, the value-entry box's logic
// and an offscreen ARGB surface. A drawing backend supplies the primitives
// the controls call; a platform class adds the window and turns its events
// into the On… calls below.
//
// Two kinds of pixels: the layout (control rectangles, the positions
// controls see) is in editor pixels, as at scale 1; the surface, the window
// and what the platform passes in are device pixels, Scale() times as many.
// Pictures come from the set drawn for the scale, texts are set at it.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/IBitmap.h"
#include "gui/IControl.h"
#include "gui/IGraphics.h"
#include "gui/IGraphicsStructs.h"
#include "gui/IValueEntry.h"

class IEditorDelegate;

class IGraphicsKit : public IGraphics {
 public:
  IGraphicsKit(IEditorDelegate* plug, ResourceLookup pictures, int width, int height, int fps);
  ~IGraphicsKit() override;

  int Width() const override { return ToDevice(width_); }
  int Height() const override { return ToDevice(height_); }

  // ---- the device scale ----
  // From the host: a factor in [kMinScale, kMaxScale]; one within 0.005 of
  // a picture set's is taken as that set's.
  bool SetScale(double scale) override;
  double Scale() const override { return scale_; }
  static constexpr double kMinScale = 0.5;
  static constexpr double kMaxScale = 4.0;
  // Editor pixels to device pixels: a coordinate rounded, a rectangle
  // rounded corner by corner, a text style at the scaled cell height.
  int ToDevice(int v) const;
  IRECT ToDevice(const IRECT& r) const;
  IText ToDevice(const IText& text) const;
  // The device pixels an editor rectangle touches, and what is drawn for
  // it at rounded positions.
  IRECT DeviceCover(const IRECT& r) const;
  // A device position in editor pixels (the pixel it lies in).
  int ToLayout(int device) const;
  // The picture of bitmap drawn for the current scale: the embedded set's
  // own, or one resampled once from the nearest larger set; its frames are
  // the layout's frames at the scale.
  const DecodedImage* PictureAtScale(const IBitmap& bitmap);
  int FPS() const { return fps_; }
  // The redraw period: trunc(1000 / fps) ms.
  int TimerPeriodMs() const override { return fps_ > 0 ? 1000 / fps_ : 0; }
  IEditorDelegate* GetPlug() const { return plug_; }

  // Safe from any thread (hosts call it from their audio thread as well): the
  // value is parked and reaches the controls on the editor's thread, at the
  // next redraw or input event.
  void ShowParameterValue(int index, double value, bool normalized) override;
  void PrepareDraw() override;

  // No window of its own: a platform class provides one.
  bool OpenWindow(void*) override { return false; }
  void CloseWindow() override {}
  bool WindowIsOpen() const override { return false; }

  // ---- building ----
  // Takes ownership; answers the control's index.
  int AttachControl(IControl* control);
  // The background: a picture with no parameter at the front of the list.
  void AttachBackground(int id, const char* name);
  IBitmap LoadIBitmap(int id, const char* name, int n = 1);
  int NControls() const { return static_cast<int>(controls_.size()); }
  IControl* GetControl(int i) const;

  // ---- input from the platform, in device pixels ----
  // Controls get editor-pixel positions; drags keep their movement in
  // device pixels, so a knob turns by the same screen distance whatever
  // the scale.
  void OnMouseDown(int x, int y, const IMouseMod& mod);
  void OnMouseUp(int x, int y, const IMouseMod& mod);
  void OnMouseDrag(int x, int y, const IMouseMod& mod);
  void OnMouseDblClick(int x, int y, const IMouseMod& mod);
  // d in notches.
  void OnMouseWheel(int x, int y, const IMouseMod& mod, int d);
  // The topmost control under (x, y) (editor pixels) that is neither hidden
  // nor greyed out.
  int GetMouseControlIdx(int x, int y) const;
  int MouseCapture() const { return mouse_capture_; }

  // ---- the value-entry box ----
  // Opens the box for a control; a request while one is open is ignored.
  bool PromptUserInput(IControl* control, int param_idx, const IRECT& rect);
  const IValueEntry& ValueEntry() const { return entry_; }
  // A key typed into the box: a character, or one of IValueEntry's keys.
  void OnValueEntryKey(int key);
  // The text of a platform's own edit field, before it is applied.
  void SetValueEntryText(const std::string& text) { entry_.SetText(text); }
  // Return and the box losing the focus.
  void ApplyValueEntry();
  void CancelValueEntry();

  // ---- drawing ----
  // Moves parked plug-in values into the controls.
  void ApplyPendingValues();
  // The union of the rectangles of the controls marked for redraw (editor
  // pixels).
  IRECT DirtyRect() const;
  // Draws the dirty controls' union and marks every control clean; answers
  // the device rectangle drawn (empty when nothing was dirty).
  IRECT DrawDirty();
  // Draws every control that meets rect (editor pixels), clipped to it.
  bool Draw(const IRECT& rect);
  bool DrawAll() { return Draw(IRECT(0, 0, width_, height_)); }

  // Primitives for the controls, in editor pixels, drawn at the device
  // scale within the clip of the redraw under way. A frame of a strip at
  // dest's top-left corner; a bitmap with pixels of its own is taken as
  // painted at the device scale already.
  bool DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int frame, const IChannelBlend& blend);
  // One line of text, aligned horizontally in rect, its cell's top at
  // rect.T, not clipped to rect. Answers false when it could not be drawn.
  bool DrawIText(const IText& text, const char* str, const IRECT& rect);

  // The drawing surface (premultiplied ARGB words, Stride() bytes a row,
  // Width() × Height() device pixels); null before PrepareDraw.
  const uint32_t* Pixels() const { return pixels_.empty() ? nullptr : pixels_.data(); }
  int Stride() const { return pixels_.empty() ? 0 : Width() * 4; }

 protected:
  uint32_t* MutablePixels() { return pixels_.empty() ? nullptr : pixels_.data(); }
  // The backend's primitives, in device pixels: the w × h pixels of image
  // at (sx, sy) onto the surface at (dx, dy); a text in a style whose size
  // is already the device's.
  virtual bool DrawDeviceImage(const DecodedImage& image, int sx, int sy, int w, int h, int dx, int dy,
                               const IChannelBlend& blend) = 0;
  virtual bool DrawDeviceText(const IText& text, const char* str, const IRECT& rect) = 0;
  // Around every redraw: the backend prepares drawing clipped to rect
  // (device pixels) and finishes it. BeginDraw answers false when nothing
  // can be drawn.
  virtual bool BeginDraw(const IRECT&) { return true; }
  virtual void EndDraw() {}
  // The device clip of the redraw under way (empty outside one).
  const IRECT& DrawClip() const { return clip_; }
  // The scale as a platform reads it off the desktop, when no host set one.
  bool AdoptDesktopScale(double scale);
  // After the scale changed: the surface has its new size (every control is
  // marked for redraw); backends and platforms drop what wrapped the old
  // one and resize their window.
  virtual void ScaleChanged() {}

  // The platform shows, updates and removes the box's own window here.
  virtual void ValueEntryOpened() {}
  virtual void ValueEntryChanged() {}
  virtual void ValueEntryClosed() {}

 private:
  // A press: the value-entry box gets it or loses the focus first; answers
  // the control under the mouse.
  bool PressTarget(int x, int y, int* control);
  // Captures the mouse for control c and begins its parameter's gesture.
  void CaptureMouse(int c, int x, int y);
  void EndGesture();

  bool ApplyScale(double scale);

  IEditorDelegate* plug_;
  ResourceLookup pictures_;
  int width_;
  int height_;
  int fps_;
  double scale_ = 1.0;
  bool scale_set_by_host_ = false;
  std::vector<uint32_t> pixels_;
  IRECT clip_;
  // Pictures for the current scale by resource id: the set's own, or the
  // resampled ones this editor owns.
  std::map<int, const DecodedImage*> pictures_at_scale_;
  std::map<int, std::unique_ptr<DecodedImage>> resampled_;
  std::vector<std::unique_ptr<IControl>> controls_;
  // One slot per parameter, NaN when empty.
  std::unique_ptr<std::atomic<double>[]> pending_;
  int n_pending_ = 0;
  int mouse_capture_ = -1;
  int gesture_param_ = -1;
  int mouse_x_ = 0;
  int mouse_y_ = 0;
  IValueEntry entry_;
};

// The platform's editor for plug, showing the pictures lookup finds, with no
// window until OpenWindow; defined by the platform library the module links.
IGraphicsKit* MakeGraphics(IEditorDelegate* plug, ResourceLookup pictures, int width, int height, int fps);
