/*
 * Routes window events, value-entry keys and parked parameter values to one ordered list of
 * controls, and redraws the area of those that went dirty. Values given to ShowParameterValue wait
 * in atomic slots until ApplyPendingValues runs, which redraws, presses, captured drags and wheel
 * turns do before acting. A press captures a control and opens a host edit; drags then go to that
 * control wherever the mouse is, and the release closes the edit. The list order is the paint
 * order from back to front, and hit testing reads it backwards.
 */
#include "gui/IGraphicsKit.h"

#include <cmath>
#include <limits>

#include "gui/IEditorDelegate.h"

namespace {
// NaN compares unequal even to itself, so an empty slot is recognised with std::isnan.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
}  // namespace

IGraphicsKit::IGraphicsKit(IEditorDelegate* plug, ResourceLookup pictures, int width, int height, int fps)
    : plug_(plug), pictures_(pictures), width_(width), height_(height), fps_(fps) {
  // Without a plug-in there are no slots, so ShowParameterValue returns at its range check before
  // it would use plug_.
  n_pending_ = plug ? plug->EditorParamCount() : 0;
  pending_ = std::make_unique<std::atomic<double>[]>(n_pending_);
  // make_unique leaves the slots at 0.0, which would be delivered to the controls as a real value.
  for (int i = 0; i < n_pending_; ++i) pending_[i].store(kNoValue);
}

IGraphicsKit::~IGraphicsKit() = default;

void IGraphicsKit::ShowParameterValue(int index, double value, bool normalized) {
  if (index < 0 || index >= n_pending_ || std::isnan(value)) return;
  if (!normalized) {
    // The conversion overwrites the local value; when it fails nothing is parked and an earlier
    // parked value stays.
    if (!plug_->EditorToNormalized(index, value, &value)) return;
  }
  // A newer value replaces one not yet taken, so the controls see just the latest.
  pending_[index].store(value);
}

void IGraphicsKit::PrepareDraw() {
  ApplyPendingValues();
  // The surface is allocated once and later calls keep it. With a size out of range pixels_ stays
  // empty, and Draw answers false.
  if (!pixels_.empty() || width_ <= 0 || height_ <= 0 || width_ > 16384 || height_ > 16384) return;
  pixels_.assign(static_cast<size_t>(width_) * height_, 0u);
}

int IGraphicsKit::AttachControl(IControl* control) {
  control->SetGraphics(this);
  controls_.emplace_back(control);
  return NControls() - 1;
}

IBitmap IGraphicsKit::LoadIBitmap(int id, const char*, int n) { return ::LoadIBitmap(pictures_, id, n); }

void IGraphicsKit::AttachBackground(int id, const char* name) {
  const IBitmap bitmap = LoadIBitmap(id, name, 1);
  auto* control = new IBitmapControl(plug_, 0, 0, -1, bitmap, IChannelBlend{IChannelBlend::kBlendClobber, 1.0f});
  control->SetGraphics(this);
  // Inserting at the front moves every control attached earlier up by one, so indexes
  // AttachControl gave out before this call no longer match.
  controls_.emplace(controls_.begin(), control);
}

IControl* IGraphicsKit::GetControl(int i) const { return i >= 0 && i < NControls() ? controls_[i].get() : nullptr; }

// ---- input ----

int IGraphicsKit::GetMouseControlIdx(int x, int y) const {
  // Backwards, because a later control is painted over an earlier one.
  for (int i = NControls() - 1; i >= 0; --i) {
    const IControl& c = *controls_[i];
    if (!c.IsHidden() && !c.IsGrayed() && c.IsHit(x, y)) return i;
  }
  return -1;
}

void IGraphicsKit::EndGesture() {
  if (gesture_param_ >= 0 && plug_) plug_->EndHostEdit(gesture_param_);
  // Resetting the index makes a second call harmless and keeps host begin and end calls paired.
  gesture_param_ = -1;
}

bool IGraphicsKit::PressTarget(int x, int y, int* control) {
  // Parked values go in first, so the pressed control starts from the host's latest value.
  ApplyPendingValues();
  if (entry_.IsOpen()) {
    if (entry_.Rect().Contains(x, y)) return false;  // a click inside the box stays in it
    ApplyValueEntry();                               // elsewhere it takes the focus away
  }
  *control = GetMouseControlIdx(x, y);
  return *control >= 0;
}

void IGraphicsKit::CaptureMouse(int c, int x, int y) {
  // A second press can arrive before the release; its predecessor's host edit is closed before a
  // new one begins.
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

void IGraphicsKit::OnMouseDown(int x, int y, const IMouseMod& mod) {
  int c = -1;
  if (!PressTarget(x, y, &c)) return;
  IControl* control = controls_[c].get();
  const int param = control->ParamIdx();
  // Asked before the capture, so a menu the host takes over leaves neither a captured mouse nor an
  // open host edit behind. When the host declines, the press continues as an ordinary one.
  if (mod.R && param >= 0 && plug_ && plug_->PopupHostContextMenuForParam(param, x, y)) return;
  CaptureMouse(c, x, y);
  control->OnMouseDown(x, y, mod);
}

void IGraphicsKit::OnMouseDblClick(int x, int y, const IMouseMod& mod) {
  int c = -1;
  if (!PressTarget(x, y, &c)) return;
  CaptureMouse(c, x, y);
  controls_[c]->OnMouseDblClick(x, y, mod);
}

void IGraphicsKit::OnMouseUp(int x, int y, const IMouseMod& mod) {
  if (mouse_capture_ < 0) return;
  IControl* control = controls_[mouse_capture_].get();
  // The capture ends before the control's handler runs, but the host edit ends after it, so a
  // value set on release still belongs to the gesture.
  mouse_capture_ = -1;
  control->OnMouseUp(x, y, mod);
  EndGesture();
}

void IGraphicsKit::OnMouseDrag(int x, int y, const IMouseMod& mod) {
  if (mouse_capture_ < 0) return;
  ApplyPendingValues();
  // Deltas count from the previous event, not from the press: after a press at x 10, events at 14,
  // 14 and 9 give 4, no call, and -5.
  const int dX = x - mouse_x_;
  const int dY = y - mouse_y_;
  mouse_x_ = x;
  mouse_y_ = y;
  if (dX == 0 && dY == 0) return;
  controls_[mouse_capture_]->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphicsKit::OnMouseWheel(int x, int y, const IMouseMod& mod, int d) {
  ApplyPendingValues();
  if (entry_.IsOpen()) {
    // The turn that closes the box is used up by that and changes no value.
    CancelValueEntry();
    return;
  }
  if (d == 0) return;
  const int c = GetMouseControlIdx(x, y);
  if (c < 0) return;
  IControl* control = controls_[c].get();
  // A wheel turn is a gesture of its own, so hosts record it like a drag.
  const int param = mouse_capture_ < 0 && plug_ ? control->ParamIdx() : -1;
  // While a press holds the mouse param is -1, so the wheel opens no second host edit inside the
  // running one.
  if (param >= 0) plug_->BeginHostEdit(param);
  control->OnMouseWheel(x, y, mod, d);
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
      // Refused keys also come here, so the text may be unchanged.
      ValueEntryChanged();
      break;
  }
}

void IGraphicsKit::ApplyValueEntry() {
  if (!entry_.IsOpen()) return;
  // Close clears the control, the index and the text, so all three are read before it.
  IControl* control = entry_.Control();
  const int param_idx = entry_.ParamIdx();
  double value = 0.0;
  // A text with no number in it changes nothing.
  const bool have = entry_.ParsedValue(&value);
  entry_.Close();
  ValueEntryClosed();
  control->SetDirty(false);
  double normalized = 0.0;
  if (!have || !plug_->EditorToNormalized(param_idx, value, &normalized)) return;
  if (std::isnan(normalized)) return;
  // A host value still parked would otherwise overwrite the typed one at the next redraw.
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
    // Taking and emptying is one atomic step, so a value stored by another thread meanwhile is not
    // lost.
    const double v = pending_[i].exchange(kNoValue);
    if (std::isnan(v)) continue;
    for (auto& control : controls_)
      if (control->ParamIdx() == i) control->SetValueFromPlug(v);
  }
}

IRECT IGraphicsKit::DirtyRect() const {
  IRECT r;
  for (const auto& control : controls_)
    if (control->IsDirty()) r = r.Union(control->GetRECT());
  // The union is a bounding box: dirty corners (0,0,10,10) and (90,90,100,100) give (0,0,100,100),
  // so clean controls between them are drawn again too.
  return r.Intersect(IRECT(0, 0, width_, height_));
}

IRECT IGraphicsKit::DrawDirty() {
  ApplyPendingValues();
  // Ticks come before DirtyRect, so a control that becomes dirty in its tick is drawn in this
  // pass.
  for (auto& control : controls_) control->OnRedrawTick();
  if (pixels_.empty()) PrepareDraw();
  const IRECT r = DirtyRect();
  if (!r.Empty()) Draw(r);
  for (auto& control : controls_) control->SetClean();
  return r;
}

bool IGraphicsKit::Draw(const IRECT& rect) {
  const IRECT clip = rect.Intersect(IRECT(0, 0, width_, height_));
  if (pixels_.empty()) return false;
  if (clip.Empty()) return true;
  if (!BeginDraw(clip)) return false;
  clip_ = clip;
  bool ok = true;
  for (auto& control : controls_) {
    if (control->IsHidden() || !control->GetRECT().Intersects(clip)) continue;
    // Draw stands before ok, so one control's failure does not stop the others from being drawn.
    ok = control->Draw(this) && ok;
  }
  clip_ = IRECT();
  EndDraw();
  return ok;
}
