/*
 * Keeps the editor's controls, feeds them input and parameter values, and has a backend draw them
 * into an offscreen buffer. Values from the plug-in are parked in one atomic slot per parameter,
 * and ApplyPendingValues moves them into the controls before presses, drags, wheel turns and
 * redraws. A press captures a control and opens a host edit, which the release closes. DrawDirty
 * lets the controls tick, unites their dirty rectangles and passes the result to Draw, which
 * brackets the controls' drawing with BeginDraw and EndDraw. Mouse positions arrive in device
 * pixels and are converted for the controls; a scale change rebuilds whatever depends on the
 * scale.
 */
#include "gui/IGraphicsKit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gui/IEditorDelegate.h"

namespace {
// Marks an empty slot. NaN equals nothing, not even itself, so it is tested with isnan.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
}  // namespace

IGraphicsKit::IGraphicsKit(IEditorDelegate* plug, ResourceLookup pictures, int width, int height, int fps)
    : plug_(plug), pictures_(pictures), width_(width), height_(height), fps_(fps) {
  // The count is read once, here. Without a plug-in it is 0, and ShowParameterValue then refuses
  // every index before it could use plug_.
  n_pending_ = plug ? plug->EditorParamCount() : 0;
  pending_ = std::make_unique<std::atomic<double>[]>(n_pending_);
  // Zero would not do as the empty mark, since it is a real normalised position.
  for (int i = 0; i < n_pending_; ++i) pending_[i].store(kNoValue);
}

IGraphicsKit::~IGraphicsKit() = default;

void IGraphicsKit::ShowParameterValue(int index, double value, bool normalized) {
  if (index < 0 || index >= n_pending_ || std::isnan(value)) return;
  if (!normalized) {
    if (!plug_->EditorToNormalized(index, value, &value)) return;
  }
  // A value not yet fetched is overwritten, so the controls see the latest one only.
  pending_[index].store(value);
}

void IGraphicsKit::PrepareDraw() {
  ApplyPendingValues();
  const int w = Width(), h = Height();
  // An existing buffer is kept. A side of 0 or above 16384 leaves the buffer empty, and Draw then
  // answers false.
  if (!pixels_.empty() || w <= 0 || h <= 0 || w > 16384 || h > 16384) return;
  pixels_.assign(static_cast<size_t>(w) * h, 0u);
}

// ---- the device scale ----

bool IGraphicsKit::SetScale(double scale) {
  if (!ApplyScale(scale)) return false;
  // Set only for an accepted factor, even an unchanged one. From then on AdoptDesktopScale is
  // refused.
  scale_set_by_host_ = true;
  return true;
}

bool IGraphicsKit::AdoptDesktopScale(double scale) { return !scale_set_by_host_ && ApplyScale(scale); }

bool IGraphicsKit::ApplyScale(double scale) {
  if (!(scale >= kMinScale && scale <= kMaxScale)) return false;  // false for NaN
  // Snapping matters because PictureAtScale compares scales exactly: a host's 1.499 would
  // otherwise have a set drawn for 1.5 resampled.
  for (double set : kPictureSetScales)
    if (std::fabs(scale - set) < 0.005) scale = set;
  if (scale == scale_) return true;
  // The box sits at old device positions; a drag's last position too.
  CancelValueEntry();
  // Keeps a drag under way from jumping: position 300 at scale 1 becomes 450 at 1.5, so the next
  // movement is measured from the same spot. This needs the old scale_ and must come before it is
  // replaced.
  mouse_x_ = static_cast<int>(std::lround(mouse_x_ * scale / scale_));
  mouse_y_ = static_cast<int>(std::lround(mouse_y_ * scale / scale_));
  scale_ = scale;
  // These pointers may lead into resampled_, so both are emptied together.
  pictures_at_scale_.clear();
  resampled_.clear();
  // PrepareDraw allocates only when the buffer is empty, and by now Width() and Height() give the
  // new size. An editor that had no buffer still gets none.
  if (!pixels_.empty()) {
    pixels_.clear();
    PrepareDraw();
  }
  for (auto& control : controls_) control->SetDirty(false);
  ScaleChanged();
  return true;
}

int IGraphicsKit::ToDevice(int v) const { return scale_ == 1.0 ? v : static_cast<int>(std::lround(v * scale_)); }

// Rounding corners rather than sizes lets rectangles that share an edge still share it. At 1.5,
// columns 1 to 2 and 2 to 3 become 2 to 3 and 3 to 5.
IRECT IGraphicsKit::ToDevice(const IRECT& r) const {
  return IRECT(ToDevice(r.L), ToDevice(r.T), ToDevice(r.R), ToDevice(r.B));
}

IText IGraphicsKit::ToDevice(const IText& text) const {
  IText scaled = text;
  scaled.size = std::max(1, ToDevice(text.size));
  return scaled;
}

// Rounds outwards: at 1.5, 3 to 5 becomes 4 to 9, that is floor(4.5) to ceil(7.5) + 1. The result
// can pass the window's edge, so DrawDirty and Draw intersect it with the window.
IRECT IGraphicsKit::DeviceCover(const IRECT& r) const {
  if (scale_ == 1.0 || r.Empty()) return r;
  auto down = [this](int v) { return static_cast<int>(std::floor(v * scale_)); };
  // A picture placed at a rounded corner with a rounded size may end one
  // device pixel further.
  auto up = [this](int v) { return static_cast<int>(std::ceil(v * scale_)) + 1; };
  return IRECT(down(r.L), down(r.T), up(r.R), up(r.B));
}

// Floor also keeps positions left of or above the window negative: at 1.5, device 4 gives 2 and
// device -1 gives -1, not 0.
int IGraphicsKit::ToLayout(int device) const {
  return scale_ == 1.0 ? device : static_cast<int>(std::floor(device / scale_));
}

const DecodedImage* IGraphicsKit::PictureAtScale(const IBitmap& bitmap) {
  if (bitmap.pixels || !bitmap.id || scale_ == 1.0) return bitmap.Image();
  const auto chosen = pictures_at_scale_.find(bitmap.id);
  if (chosen != pictures_at_scale_.end()) return chosen->second;
  // The smallest set at least as fine as the scale, else the finest there is.
  const DecodedImage* source = bitmap.Image();
  double source_scale = 1.0;
  // Relies on the sets being listed from coarse to fine. A set that lacks this picture is passed
  // over. At scale 1.25 a set for 1.5 ends the search; if none is fine enough, the last one found
  // is enlarged.
  for (int k = 1; k < kPictureSetCount; ++k) {
    const DecodedImage* set = CachedImage(bitmap.lookup, bitmap.id + k * kPictureSetIdStep);
    if (!set) continue;
    source = set;
    source_scale = kPictureSetScales[k];
    if (source_scale >= scale_) break;
  }
  const DecodedImage* picture = source;
  // The frame's size is rounded, not the strip's, so that DrawBitmap can divide the strip evenly.
  // Three frames 25 high at 1.5 are asked for at 38 each, whereas the whole strip would round to
  // 113.
  if (source && source_scale != scale_) {
    auto resampled =
        std::make_unique<DecodedImage>(ResampleStrip(*source, bitmap.N, bitmap.frames_are_horizontal,
                                                     ToDevice(bitmap.FrameWidth()), ToDevice(bitmap.FrameHeight())));
    picture = resampled->pixels.empty() ? nullptr : resampled.get();
    resampled_[bitmap.id] = std::move(resampled);
  }
  // A null result is remembered too, so a picture that cannot be had is not searched for again at
  // this scale.
  pictures_at_scale_[bitmap.id] = picture;
  return picture;
}

int IGraphicsKit::AttachControl(IControl* control) {
  control->SetGraphics(this);
  controls_.emplace_back(control);
  return NControls() - 1;
}

// The name is not used. The :: reaches the free function, which this member would otherwise hide.
IBitmap IGraphicsKit::LoadIBitmap(int id, const char*, int n) { return ::LoadIBitmap(pictures_, id, n); }

void IGraphicsKit::AttachBackground(int id, const char* name) {
  const IBitmap bitmap = LoadIBitmap(id, name, 1);
  auto* control = new IBitmapControl(plug_, 0, 0, -1, bitmap, IChannelBlend{IChannelBlend::kBlendClobber, 1.0f});
  control->SetGraphics(this);
  // Goes in front so that it is drawn first and hit last. Controls attached earlier move up by
  // one, so indices AttachControl gave out before this no longer fit.
  controls_.emplace(controls_.begin(), control);
}

IControl* IGraphicsKit::GetControl(int i) const { return i >= 0 && i < NControls() ? controls_[i].get() : nullptr; }

// ---- input ----

int IGraphicsKit::GetMouseControlIdx(int x, int y) const {
  // Runs backwards because later controls are drawn over earlier ones.
  for (int i = NControls() - 1; i >= 0; --i) {
    const IControl& c = *controls_[i];
    if (!c.IsHidden() && !c.IsGrayed() && c.IsHit(x, y)) return i;
  }
  return -1;
}

void IGraphicsKit::EndGesture() {
  if (gesture_param_ >= 0 && plug_) plug_->EndHostEdit(gesture_param_);
  gesture_param_ = -1;
}

bool IGraphicsKit::PressTarget(int x, int y, int* control) {
  // The control must start from the plug-in's current value, not from one a parked value is about
  // to replace.
  ApplyPendingValues();
  if (entry_.IsOpen()) {
    if (entry_.Rect().Contains(x, y)) return false;  // a click inside the box stays in it
    ApplyValueEntry();                               // elsewhere it takes the focus away
  }
  *control = GetMouseControlIdx(x, y);
  return *control >= 0;
}

void IGraphicsKit::CaptureMouse(int c, int x, int y) {
  // A press can arrive while an earlier gesture is still open, for instance from a second button.
  // Ending that one first keeps the host's begin and end calls paired.
  EndGesture();
  mouse_capture_ = c;
  mouse_x_ = x;
  mouse_y_ = y;
  const int param = controls_[c]->ParamIdx();
  if (param >= 0 && plug_) {
    plug_->BeginHostEdit(param);
    gesture_param_ = param;
  }
}

// Hit-testing and the control work in layout positions, while the capture keeps device ones for
// measuring drags. If the host's menu opens, the press ends there, with no capture and no host
// edit begun.
void IGraphicsKit::OnMouseDown(int x, int y, const IMouseMod& mod) {
  const int lx = ToLayout(x), ly = ToLayout(y);
  int c = -1;
  if (!PressTarget(lx, ly, &c)) return;
  IControl* control = controls_[c].get();
  const int param = control->ParamIdx();
  // The host's menu opens at the window's own (device) position.
  if (mod.R && param >= 0 && plug_ && plug_->PopupHostContextMenuForParam(param, x, y)) return;
  CaptureMouse(c, x, y);
  control->OnMouseDown(lx, ly, mod);
}

void IGraphicsKit::OnMouseDblClick(int x, int y, const IMouseMod& mod) {
  int c = -1;
  if (!PressTarget(ToLayout(x), ToLayout(y), &c)) return;
  CaptureMouse(c, x, y);
  controls_[c]->OnMouseDblClick(ToLayout(x), ToLayout(y), mod);
}

void IGraphicsKit::OnMouseUp(int x, int y, const IMouseMod& mod) {
  if (mouse_capture_ < 0) return;
  IControl* control = controls_[mouse_capture_].get();
  mouse_capture_ = -1;
  // The host edit is still open here, so a last change made on release belongs to it.
  control->OnMouseUp(ToLayout(x), ToLayout(y), mod);
  EndGesture();
}

void IGraphicsKit::OnMouseDrag(int x, int y, const IMouseMod& mod) {
  if (mouse_capture_ < 0) return;
  ApplyPendingValues();
  // Movement since the previous event, in device pixels. At scale 2, going from 100 to 103 gives
  // dX = 3 while the control sees position 51.
  const int dX = x - mouse_x_;
  const int dY = y - mouse_y_;
  mouse_x_ = x;
  mouse_y_ = y;
  if (dX == 0 && dY == 0) return;
  controls_[mouse_capture_]->OnMouseDrag(ToLayout(x), ToLayout(y), dX, dY, mod);
}

void IGraphicsKit::OnMouseWheel(int x, int y, const IMouseMod& mod, int d) {
  ApplyPendingValues();
  if (entry_.IsOpen()) {
    CancelValueEntry();
    return;
  }
  if (d == 0) return;
  const int c = GetMouseControlIdx(ToLayout(x), ToLayout(y));
  if (c < 0) return;
  IControl* control = controls_[c].get();
  // A wheel turn is a gesture of its own, so hosts record it like a drag.
  const int param = mouse_capture_ < 0 && plug_ ? control->ParamIdx() : -1;
  // While a control is captured its own host edit may be open, so param is -1 then and no second
  // edit is begun around the wheel turn.
  if (param >= 0) plug_->BeginHostEdit(param);
  control->OnMouseWheel(ToLayout(x), ToLayout(y), mod, d);
  if (param >= 0) plug_->EndHostEdit(param);
}

// ---- value entry ----

bool IGraphicsKit::PromptUserInput(IControl* control, int param_idx, const IRECT& rect) {
  if (entry_.IsOpen() || !control || !plug_) return false;
  ParamEntryFormat format;
  if (!plug_->EditorEntryFormat(param_idx, &format)) return false;
  entry_.Open(control, param_idx, format, rect);
  ValueEntryOpened();
  return true;
}

void IGraphicsKit::OnValueEntryKey(int key) {
  switch (entry_.Key(key)) {
    case IValueEntry::kApply:
      ApplyValueEntry();
      break;
    case IValueEntry::kCancel:
      CancelValueEntry();
      break;
    case IValueEntry::kKeep:
      ValueEntryChanged();
      break;
  }
}

void IGraphicsKit::ApplyValueEntry() {
  if (!entry_.IsOpen()) return;
  IControl* control = entry_.Control();
  const int param_idx = entry_.ParamIdx();
  double value = 0.0;
  // A text with no number in it changes nothing.
  const bool have = entry_.ParsedValue(&value);
  // Everything needed has been read from the entry by now. Closing it before the platform and the
  // control are called means that a call coming back in, such as one for lost focus, finds no open
  // box and does nothing.
  entry_.Close();
  ValueEntryClosed();
  control->SetDirty(false);
  double normalized = 0.0;
  // plug_ is not null here, since PromptUserInput opens no box without it.
  if (!have || !plug_->EditorToNormalized(param_idx, value, &normalized)) return;
  if (std::isnan(normalized)) return;
  // An older parked value would otherwise overwrite the typed one at the next redraw.
  ApplyPendingValues();
  plug_->BeginHostEdit(param_idx);
  control->SetValueFromUserInput(normalized);
  plug_->EndHostEdit(param_idx);
}

void IGraphicsKit::CancelValueEntry() {
  if (!entry_.IsOpen()) return;
  IControl* control = entry_.Control();
  entry_.Close();
  ValueEntryClosed();
  control->SetDirty(false);
}

// ---- drawing ----

void IGraphicsKit::ApplyPendingValues() {
  for (int i = 0; i < n_pending_; ++i) {
    // Takes the value and empties the slot in one step, so a value stored by another thread
    // meanwhile is either taken now or left for the next call.
    const double v = pending_[i].exchange(kNoValue);
    if (std::isnan(v)) continue;
    for (auto& control : controls_)
      if (control->ParamIdx() == i) control->SetValueFromPlug(v);
  }
}

IRECT IGraphicsKit::DirtyRect() const {
  IRECT r;
  // The result is one rectangle: two dirty controls in opposite corners cause everything between
  // them to be redrawn.
  for (const auto& control : controls_)
    if (control->IsDirty()) r = r.Union(control->GetRECT());
  return r.Intersect(IRECT(0, 0, width_, height_));
}

IRECT IGraphicsKit::DrawDirty() {
  ApplyPendingValues();
  // Comes before DirtyRect so that a control that marks itself dirty in its tick is drawn in this
  // same pass.
  for (auto& control : controls_) control->OnRedrawTick();
  if (pixels_.empty()) PrepareDraw();
  const IRECT r = DirtyRect();
  if (!r.Empty()) Draw(r);
  for (auto& control : controls_) control->SetClean();
  return DeviceCover(r).Intersect(IRECT(0, 0, Width(), Height()));
}

bool IGraphicsKit::Draw(const IRECT& rect) {
  const IRECT clip = rect.Intersect(IRECT(0, 0, width_, height_));
  if (pixels_.empty()) return false;
  if (clip.Empty()) return true;
  const IRECT device_clip = DeviceCover(clip).Intersect(IRECT(0, 0, Width(), Height()));
  if (!BeginDraw(device_clip)) return false;
  clip_ = device_clip;
  // The controls that reach into the device clip.
  const IRECT reach = scale_ == 1.0 ? clip : IRECT(clip.L - 1, clip.T - 1, clip.R + 1, clip.B + 1);
  bool ok = true;
  // List order paints from the background up. The wider reach brings in neighbours whose edge
  // pixels lie in the outward-rounded clip; the background would paint over those edges and
  // nothing would restore them.
  for (auto& control : controls_) {
    if (control->IsHidden() || !control->GetRECT().Intersects(reach)) continue;
    // Draw stands before ok, so one control's failure does not keep the rest from being drawn.
    ok = control->Draw(this) && ok;
  }
  clip_ = IRECT();
  EndDraw();
  return ok;
}

bool IGraphicsKit::DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int frame, const IChannelBlend& blend) {
  const DecodedImage* image = PictureAtScale(bitmap);
  if (!image || image->pixels.empty() || pixels_.empty()) return false;
  // A count of 0 is treated as a single frame. A vertical strip of 64 × 640 with N = 10 gives w =
  // 64 and h = 64; dest supplies only the corner, not the size.
  const int n = std::max(1, bitmap.N);
  int sx = 0, sy = 0, w = image->width, h = image->height;
  if (bitmap.frames_are_horizontal) {
    sx = FrameOffset(image->width, frame, n);
    w = image->width / n;
  } else {
    sy = FrameOffset(image->height, frame, n);
    h = image->height / n;
  }
  return DrawDeviceImage(*image, sx, sy, w, h, ToDevice(dest.L), ToDevice(dest.T), blend);
}

bool IGraphicsKit::DrawIText(const IText& text, const char* str, const IRECT& rect) {
  return DrawDeviceText(ToDevice(text), str, ToDevice(rect));
}
