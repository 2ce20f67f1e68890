/*
 * Draws a plug-in's controls into a memory image with cairo and routes mouse and text-entry input
 * to them. Parameter values arrive in atomic slots and reach the controls when an input or drawing
 * call applies them. DrawDirty gathers the changed area, and Draw then lets each visible control
 * in it paint through DrawBitmap and DrawIText, which share the clipped context in current_. A
 * mouse press captures a control and opens a host edit for its parameter, which stays open until
 * release. PrepareDraw must have allocated the pixels before a surface can exist.
 */
#include "platform/graphics/IGraphicsCairo.h"

#include <cairo.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>

#include "host/IPlugBase.h"

namespace {

// The drawing libraries allocate when they are loaded (pixman chooses its
// implementations in a load-time constructor) and free nothing when they are
// unloaded, so a host that loads and unloads the module again and again would
// lose that memory each time. Once loaded with the module they stay.
[[maybe_unused]] const bool kDrawingLibrariesPinned =
    dlopen("libcairo.so.2", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;

// Marks a slot with nothing waiting. ShowParameterValue turns NaN away, so a real value can't be
// mistaken for it.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Verdana's wide, open proportions are closest among the freely available
// faces in this one, which every fontconfig installation brings along.
constexpr const char* kFallbackFace = "DejaVu Sans";

void SetColor(cairo_t* cr, const IColor& c) {
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
}

// A cairo context on the surface, or the one of the redraw under way.
class Context {
 public:
  // Taking a reference on the current context lets the destructor call cairo_destroy in both cases
  // without ending the redraw's own context.
  Context(cairo_surface_t* surface, cairo_t* current)
      : cr_(current ? cairo_reference(current) : surface ? cairo_create(surface) : nullptr) {}
  ~Context() {
    if (cr_) cairo_destroy(cr_);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  cairo_t* get() const { return cr_; }

 private:
  cairo_t* cr_;
};

}  // namespace

// The result stays valid after the lock is released: it is either the constant or a key in a map
// whose nodes don't move and are never erased.
const char* ResolvedFontFace(const char* face) {
  static std::mutex mutex;
  static std::map<std::string, bool> installed;
  if (!face || !*face) return kFallbackFace;
  std::lock_guard lock(mutex);
  auto found = installed.find(face);
  if (found == installed.end()) {
    bool have = false;
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(face))) {
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      // Fontconfig answers with its nearest face when the requested one is absent, so a match
      // alone proves nothing; the family name has to agree too, ignoring case.
      if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
          have = strcasecmp(reinterpret_cast<const char*>(family), face) == 0;
        FcPatternDestroy(match);
      }
      FcPatternDestroy(pattern);
    }
    found = installed.emplace(face, have).first;
  }
  return found->second ? found->first.c_str() : kFallbackFace;
}

IGraphicsCairo::IGraphicsCairo(IPlugBase* plug, int width, int height, int fps)
    : plug_(plug), width_(width), height_(height), fps_(fps) {
  n_pending_ = plug ? plug->NParams() : 0;
  pending_ = std::make_unique<std::atomic<double>[]>(n_pending_);
  // Without this the slots would start at zero and the first apply would push 0.0 into the
  // controls.
  for (int i = 0; i < n_pending_; ++i) pending_[i].store(kNoValue);
}

IGraphicsCairo::~IGraphicsCairo() {
  // This body runs before the members are destroyed, so the surface goes before the pixel buffer
  // it points into.
  if (surface_) cairo_surface_destroy(surface_);
}

// Writes just the slot and leaves the controls alone. Of several values sent before the next
// apply, the last one wins. Plain values are normalized here, so slots hold normalized values
// throughout.
void IGraphicsCairo::ShowParameterValue(int index, double value, bool normalized) {
  if (index < 0 || index >= n_pending_ || std::isnan(value)) return;
  if (!normalized) {
    const IPlugParameter* param = plug_->GetParam(index);
    if (!param) return;
    value = param->ToNormalized(value);
  }
  pending_[index].store(value);
}

void IGraphicsCairo::PrepareDraw() {
  ApplyPendingValues();
  // The buffer is allocated once. Resizing it later would leave surface_ pointing at freed memory.
  if (!pixels_.empty() || width_ <= 0 || height_ <= 0 || width_ > 16384 || height_ > 16384) return;
  pixels_.assign(static_cast<size_t>(width_) * height_, 0u);
}

// Creates the surface on first use over pixels_ without copying, and returns nullptr while no
// pixels are allocated. A failed creation isn't stored, so the next call tries again.
cairo_surface_t* IGraphicsCairo::Surface() {
  if (surface_ || pixels_.empty()) return surface_;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels_.data()),
                                                                 CAIRO_FORMAT_ARGB32, width_, height_, width_ * 4);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  surface_ = surface;
  return surface_;
}

// Takes ownership of the control. The returned index is also its place in the drawing order, later
// ones lying on top.
int IGraphicsCairo::AttachControl(IControl* control) {
  control->SetGraphics(this);
  controls_.emplace_back(control);
  return NControls() - 1;
}

IBitmap IGraphicsCairo::LoadIBitmap(int id, const char*, int n) { return ::LoadIBitmap(id, n); }

void IGraphicsCairo::AttachBackground(int id, const char* name) {
  const IBitmap bitmap = LoadIBitmap(id, name, 1);
  auto* control = new IBitmapControl(plug_, 0, 0, -1, bitmap, IChannelBlend{IChannelBlend::kBlendClobber, 1.0f});
  control->SetGraphics(this);
  // At the front it is drawn first and hit last. Indices AttachControl returned earlier move up by
  // one.
  controls_.emplace(controls_.begin(), control);
}

IControl* IGraphicsCairo::GetControl(int i) const {
  return i >= 0 && i < NControls() ? controls_[i].get() : nullptr;
}

// ---- input ----

int IGraphicsCairo::GetMouseControlIdx(int x, int y) const {
  // Searching from the end finds the topmost control first. Hidden and grayed controls let the
  // click through to whatever lies beneath.
  for (int i = NControls() - 1; i >= 0; --i) {
    const IControl& c = *controls_[i];
    if (!c.IsHidden() && !c.IsGrayed() && c.IsHit(x, y)) return i;
  }
  return -1;
}

// Resetting to -1 makes a repeated call do nothing, so a BeginHostEdit gets a single matching end.
void IGraphicsCairo::EndGesture() {
  if (gesture_param_ >= 0 && plug_) plug_->EndHostEdit(gesture_param_);
  gesture_param_ = -1;
}

// Pending values go in first so that the control starts the gesture from the latest state. A false
// return means the press is finished: it fell inside the entry box or on no control.
bool IGraphicsCairo::PressTarget(int x, int y, int* control) {
  ApplyPendingValues();
  if (entry_.IsOpen()) {
    if (entry_.Rect().Contains(x, y)) return false;  // a click inside the box stays in it
    ApplyValueEntry();                               // elsewhere it takes the focus away
  }
  *control = GetMouseControlIdx(x, y);
  return *control >= 0;
}

void IGraphicsCairo::CaptureMouse(int c, int x, int y) {
  // A second press can arrive before the first is released; closing the earlier edit here keeps
  // begin and end paired.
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

void IGraphicsCairo::OnMouseDown(int x, int y, const IMouseMod& mod) {
  int c = -1;
  if (!PressTarget(x, y, &c)) return;
  IControl* control = controls_[c].get();
  const int param = control->ParamIdx();
  // When the host shows its menu, nothing is captured and no edit begins, so the later mouse up is
  // ignored.
  if (mod.R && param >= 0 && plug_ && plug_->PopupHostContextMenuForParam(param, x, y)) return;
  CaptureMouse(c, x, y);
  control->OnMouseDown(x, y, mod);
}

void IGraphicsCairo::OnMouseDblClick(int x, int y, const IMouseMod& mod) {
  int c = -1;
  if (!PressTarget(x, y, &c)) return;
  CaptureMouse(c, x, y);
  controls_[c]->OnMouseDblClick(x, y, mod);
}

void IGraphicsCairo::OnMouseUp(int x, int y, const IMouseMod& mod) {
  if (mouse_capture_ < 0) return;
  IControl* control = controls_[mouse_capture_].get();
  mouse_capture_ = -1;
  control->OnMouseUp(x, y, mod);
  // The edit ends after the control's handler, so a last change made on release still falls inside
  // it.
  EndGesture();
}

void IGraphicsCairo::OnMouseDrag(int x, int y, const IMouseMod& mod) {
  if (mouse_capture_ < 0) return;
  ApplyPendingValues();
  // Deltas count from the previous event, not from the press: a press at x = 100 followed by drags
  // to 103 and 110 gives 3 and then 7.
  const int dX = x - mouse_x_;
  const int dY = y - mouse_y_;
  mouse_x_ = x;
  mouse_y_ = y;
  if (dX == 0 && dY == 0) return;
  controls_[mouse_capture_]->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphicsCairo::OnMouseWheel(int x, int y, const IMouseMod& mod, int d) {
  ApplyPendingValues();
  if (entry_.IsOpen()) {
    // A turn that closes the entry box changes no value.
    CancelValueEntry();
    return;
  }
  if (d == 0) return;
  const int c = GetMouseControlIdx(x, y);
  if (c < 0) return;
  IControl* control = controls_[c].get();
  // A wheel turn is a gesture of its own, so hosts record it like a drag.
  const int param = mouse_capture_ < 0 && plug_ ? control->ParamIdx() : -1;
  // While a control is captured param is -1, so the wheel opens no second edit alongside the
  // drag's.
  if (param >= 0) plug_->BeginHostEdit(param);
  control->OnMouseWheel(x, y, mod, d);
  if (param >= 0) plug_->EndHostEdit(param);
}

// ---- value entry ----

bool IGraphicsCairo::PromptUserInput(IControl* control, int param_idx, const IRECT& rect) {
  // One entry can be open at a time. The control comes back out of entry_ when the text is applied
  // or cancelled, so it must live until then.
  if (entry_.IsOpen() || !control || !plug_) return false;
  const IPlugParameter* param = plug_->GetParam(param_idx);
  if (!param) return false;
  entry_.Open(control, param_idx, *param, rect);
  ValueEntryOpened();
  return true;
}

void IGraphicsCairo::OnValueEntryKey(int key) {
  switch (entry_.Key(key)) {
    case IValueEntry::kApply: ApplyValueEntry(); break;
    case IValueEntry::kCancel: CancelValueEntry(); break;
    case IValueEntry::kKeep: ValueEntryChanged(); break;
  }
}

void IGraphicsCairo::ApplyValueEntry() {
  if (!entry_.IsOpen()) return;
  // The control, the index and the value are read before Close ends the entry.
  IControl* control = entry_.Control();
  const int param_idx = entry_.ParamIdx();
  double value = 0.0;
  // A text with no number in it changes nothing.
  const bool have = entry_.ParsedValue(&value);
  entry_.Close();
  ValueEntryClosed();
  // Happens even when no value is taken, so that the control is redrawn after the box disappears.
  control->SetDirty(false);
  const IPlugParameter* param = plug_->GetParam(param_idx);
  if (!have || !param) return;
  const double normalized = param->ToNormalized(value);
  if (std::isnan(normalized)) return;
  // A host value still waiting would otherwise overwrite the typed one at the next apply.
  ApplyPendingValues();
  plug_->BeginHostEdit(param_idx);
  control->SetValueFromUserInput(normalized);
  plug_->EndHostEdit(param_idx);
}

void IGraphicsCairo::CancelValueEntry() {
  if (!entry_.IsOpen()) return;
  IControl* control = entry_.Control();
  entry_.Close();
  ValueEntryClosed();
  control->SetDirty(false);
}

// ---- drawing ----

void IGraphicsCairo::ApplyPendingValues() {
  for (int i = 0; i < n_pending_; ++i) {
    // Reading and emptying the slot is one atomic step, so a value stored meanwhile is either
    // taken now or kept for the next pass.
    const double v = pending_[i].exchange(kNoValue);
    if (std::isnan(v)) continue;
    for (auto& control : controls_)
      if (control->ParamIdx() == i) control->SetValueFromPlug(v);
  }
}

// The result is one bounding box: two dirty controls in opposite corners give nearly the whole
// window.
IRECT IGraphicsCairo::DirtyRect() const {
  IRECT r;
  for (const auto& control : controls_)
    if (control->IsDirty()) r = r.Union(control->GetRECT());
  return r.Intersect(IRECT(0, 0, width_, height_));
}

// Returns the area that was due for redrawing, clipped to the window, and empty when nothing had
// changed.
IRECT IGraphicsCairo::DrawDirty() {
  ApplyPendingValues();
  if (pixels_.empty()) PrepareDraw();
  const IRECT r = DirtyRect();
  if (!r.Empty()) Draw(r);
  for (auto& control : controls_) control->SetClean();
  return r;
}

// Repaints each visible control that touches the rectangle, dirty or not, because overlapping
// controls have to be built up again from the bottom.
bool IGraphicsCairo::Draw(const IRECT& rect) {
  cairo_surface_t* surface = Surface();
  if (!surface) return false;
  cairo_t* cr = cairo_create(surface);
  cairo_rectangle(cr, rect.L, rect.T, rect.W(), rect.H());
  cairo_clip(cr);
  // While this is set, the drawing calls made by the controls use this context and so stay within
  // its clip.
  current_ = cr;
  bool ok = true;
  for (auto& control : controls_) {
    if (control->IsHidden() || !control->GetRECT().Intersects(rect)) continue;
    // The call stands before ok so that a failed control doesn't keep the following ones from
    // being drawn.
    ok = control->Draw(this) && ok;
  }
  current_ = nullptr;
  cairo_destroy(cr);
  // Makes cairo complete its drawing before pixels_ is read directly.
  cairo_surface_flush(surface);
  return ok;
}

// Paints one frame at its natural size; dest supplies the top left corner, and its width and
// height are not used.
bool IGraphicsCairo::DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int frame, const IChannelBlend& blend) {
  const DecodedImage* image = bitmap.Image();
  if (!image || !Surface() || image->pixels.empty()) return false;
  Context context(surface_, current_);
  cairo_t* cr = context.get();
  const int fw = bitmap.FrameWidth();
  const int fh = bitmap.FrameHeight();
  int sx = 0, sy = 0;
  if (bitmap.frames_are_horizontal)
    sx = FrameOffset(bitmap.W, frame, bitmap.N);
  else
    sy = FrameOffset(bitmap.H, frame, bitmap.N);
  // The cached pixels are only read.
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image->pixels.data())), CAIRO_FORMAT_ARGB32,
      image->width, image->height, image->width * 4);
  cairo_save(cr);
  cairo_rectangle(cr, dest.L, dest.T, fw, fh);
  cairo_clip(cr);
  // Shifts the whole strip so that the frame lands on dest. For frame 3 of 5 in a vertical strip
  // 200 high, sy is 80; with dest.T = 10 the strip starts at -70 and row 80 appears at 10.
  cairo_set_source_surface(cr, source, dest.L - sx, dest.T - sy);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  if (blend.method == IChannelBlend::kBlendClobber) {
    // Replaces what is there, alpha included, and ignores the weight. The clip above confines it
    // to the frame.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
  } else {
    cairo_paint_with_alpha(cr, blend.weight);
  }
  cairo_restore(cr);
  cairo_surface_destroy(source);
  return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

void IGraphicsCairo::SelectFont(_cairo* cr, const IText& text) {
  cairo_select_font_face(cr, ResolvedFontFace(text.font),
                         text.style == IText::kStyleItalic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         text.style == IText::kStyleBold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  // The size is the cell height (ascent plus descent), not the em size.
  cairo_set_font_size(cr, 100.0);
  cairo_font_extents_t extents;
  cairo_font_extents(cr, &extents);
  const double cell = extents.ascent + extents.descent;
  // The trial size of 100 gives the ratio. If ascent and descent add up to 117 there, a text size
  // of 14 selects 100 * 14 / 117, about 12.
  cairo_set_font_size(cr, cell > 0 ? 100.0 * text.size / cell : text.size);
  if (text.quality != IText::kQualityDefault) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(
        options, text.quality == IText::kQualityNonAntiAliased ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
  }
}

bool IGraphicsCairo::DrawIText(const IText& text, const char* str, const IRECT& rect) {
  if (!str || !Surface()) return false;
  if (!*str) return true;
  Context context(surface_, current_);
  cairo_t* cr = context.get();
  cairo_save(cr);
  SelectFont(cr, text);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, str, &extents);
  // Placement uses the advance width, so trailing spaces count. Centred text wider than the
  // rectangle sticks out on both sides: width 50 and advance 61 start it 6 pixels to the left.
  double x = rect.L;
  if (text.align == IText::kAlignCenter)
    x = rect.L + std::floor((rect.W() - extents.x_advance) / 2.0);
  else if (text.align == IText::kAlignFar)
    x = rect.R - std::ceil(extents.x_advance);
  SetColor(cr, text.color);
  // Cairo positions text by its baseline, so the ascent is added to bring the top of the cell to
  // rect.T.
  cairo_move_to(cr, x, rect.T + std::round(font.ascent));
  cairo_show_text(cr, str);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_restore(cr);
  return ok;
}

// Measures on a throwaway surface of one pixel, so it works before the window's pixels exist.
double IGraphicsCairo::TextWidth(const IText& text, const char* str) {
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  SelectFont(cr, text);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, str ? str : "", &extents);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  return extents.x_advance;
}

bool IGraphicsCairo::WritePNG(const char* path) {
  cairo_surface_t* surface = Surface();
  return surface && path && cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
}
