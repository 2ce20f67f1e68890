/*
 * Turns gain slices from the audio thread into a scrolling band of pixels and two dB readings. The
 * redraw tick drains the ring into a circular history and marks the control dirty if anything
 * arrived; drawing repaints the whole band from that history, then adds the texts. received_ ties
 * the two together: it is the running total and, modulo the history's size, the next slot to
 * write.
 */
#include "gui/GainTraceControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/IGraphicsKit.h"

namespace {

// Premultiplied ARGB of an 0xRRGGBB colour at alpha a.
constexpr uint32_t Premultiplied(uint32_t rgb, uint32_t a) {
  // Adding 127 before dividing rounds to nearest: 0x8A (138) at alpha 235 gives 32557 / 255 = 127.
  auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | mul((rgb >> 16) & 0xFF) << 16 | mul((rgb >> 8) & 0xFF) << 8 | mul(rgb & 0xFF);
}

// The panel's title orange for boost, a cool blue for cut, its light grey for
// the line and the envelope.
constexpr uint32_t kBoostRgb = 0xFF8A1C;
constexpr uint32_t kCutRgb = 0x45A8E0;
constexpr uint32_t kBoost = Premultiplied(kBoostRgb, 235);
constexpr uint32_t kCut = Premultiplied(kCutRgb, 235);
constexpr uint32_t kLine = Premultiplied(0xD8D9DC, 110);
constexpr uint32_t kEnvelope = Premultiplied(0xD8D9DC, 46);

// The envelope's scale: the input's peak from -48 dBFS (nothing) to 0 dBFS
// (the full height).
constexpr double kEnvelopeFloorDb = -48.0;

constexpr const char* kMinus = "\xE2\x88\x92";  // U+2212

double Db(float gain) { return 20.0 * std::log10(static_cast<double>(gain)); }

IText TraceText(uint32_t rgb) {
  IText text;
  text.font = "Verdana";
  text.size = 10;
  text.color =
      IColor{255, static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF)};
  text.style = IText::kStyleBold;
  text.align = IText::kAlignFar;
  return text;
}

// "+3.1 dB", "−4.2 dB", "0.0 dB".
void FormatDb(double db, char* out, size_t size) {
  // Rounded before the sign is chosen, so -0.04 dB reads "0.0 dB" without a minus.
  const double tenths = std::round(std::fabs(db) * 10.0) / 10.0;
  const char* sign = tenths == 0.0 ? "" : db > 0 ? "+" : kMinus;
  std::snprintf(out, size, "%s%.1f dB", sign, tenths);
}

}  // namespace

// Keeps at least one column even for an empty rect, so history_ is never empty and the modulo by
// its size is always defined.
IGainTraceControl::IGainTraceControl(IEditorDelegate* plug, const IRECT& rect, int band_columns,
                                     std::shared_ptr<GainTraceBuffer> ring)
    : IControl(plug, rect),
      band_columns_(std::clamp(band_columns, 1, std::max(1, rect.W()))),
      ring_(std::move(ring)),
      history_(static_cast<size_t>(band_columns_)) {
  band_.width = band_columns_;
  band_.height = 2 * kHalfRows + 1;
  band_.pixels.assign(static_cast<size_t>(band_.width) * band_.height, 0u);
}

// 3.1 dB over 10 rows is 2.58, so row 3. A gain of zero arrives as minus infinity and clamps to
// the bottom edge; NaN has to leave first because clamping would let it through to lround.
int IGainTraceControl::RowsFromLine(double gain_db, int half_rows) {
  if (std::isnan(gain_db)) return 0;
  const double rows = std::clamp(gain_db, -kScaleDb, kScaleDb) * half_rows / kScaleDb;
  return static_cast<int>(std::lround(rows));
}

void IGainTraceControl::OnRedrawTick() {
  if (!ring_) return;
  const uint64_t before = received_;
  // Drain's count of lost slices is ignored, so the trace closes up over them instead of showing a
  // gap.
  ring_->Drain([this](const GainSlice& slice) { history_[received_++ % history_.size()] = slice; });
  if (received_ != before) dirty_ = true;
}

const GainSlice* IGainTraceControl::SliceInColumn(int x) const {
  // With 100 columns and 3 slices received, column 97 has back = 2 and shows the oldest; columns 0
  // to 96 stay empty.
  const uint64_t back = static_cast<uint64_t>(band_columns_ - 1 - x);  // 0 for the newest
  if (back >= received_) return nullptr;
  return &history_[(received_ - 1 - back) % history_.size()];
}

void IGainTraceControl::PaintBand(double scale) {
  // The line as thick as one editor pixel is on the screen, the halves above
  // and below it scaled alike.
  const int line = std::max(1, static_cast<int>(std::lround(scale)));
  // At scale 1.5 the line is 2 rows and each half 15, so the band is 32 rows high.
  const int half = static_cast<int>(std::lround(kHalfRows * scale));
  const int w = std::max(1, static_cast<int>(std::lround(band_columns_ * scale)));
  const int h = 2 * half + line;
  if (band_.width != w || band_.height != h) {
    band_.width = w;
    band_.height = h;
    band_.pixels.assign(static_cast<size_t>(w) * h, 0u);
  }
  std::fill(band_.pixels.begin(), band_.pixels.end(), 0u);
  auto put = [&](int x, int row, uint32_t p) { band_.pixels[static_cast<size_t>(row) * w + x] = p; };
  const int below = half + line - 1;  // the line's last row
  for (int x = 0; x < w; ++x) {
    for (int k = 0; k < line; ++k) put(x, half + k, kLine);
    const int column = std::min(band_columns_ - 1, static_cast<int>(std::floor(x / scale)));
    const GainSlice* s = SliceInColumn(column);
    if (!s) continue;
    const double peak_db = s->input_peak > 0 ? Db(s->input_peak) : kEnvelopeFloorDb;
    // A peak of -12 dBFS reaches 0.75 of the half, 8 rows out of 10; peaks above 0 dBFS stop at
    // the edge.
    const double reach = std::clamp(1.0 - peak_db / kEnvelopeFloorDb, 0.0, 1.0);
    const int envelope = static_cast<int>(std::lround(reach * half));
    for (int k = 1; k <= envelope; ++k) {
      put(x, half - k, kEnvelope);
      put(x, below + k, kEnvelope);
    }
    // Painted after the envelope because put overwrites instead of blending. A slice that only
    // cuts has a negative count here, so the loop draws no boost.
    const int up = RowsFromLine(Db(s->max_gain), half);
    for (int k = 1; k <= up; ++k) put(x, half - k, kBoost);
    const int down = -RowsFromLine(Db(s->min_gain), half);
    for (int k = 1; k <= down; ++k) put(x, below + k, kCut);
  }
}

void IGainTraceControl::RecentExtremes(double* boost_db, double* cut_db) const {
  *boost_db = 0.0;
  *cut_db = 0.0;
  // Limited to what has arrived and what the history holds, so unfilled slots are not read; a band
  // under 220 columns covers less than a second.
  const uint64_t n = std::min<uint64_t>(
      {received_, static_cast<uint64_t>(kGainTraceSlicesPerSecond), static_cast<uint64_t>(history_.size())});
  for (uint64_t back = 0; back < n; ++back) {
    const GainSlice& s = history_[(received_ - 1 - back) % history_.size()];
    *boost_db = std::max(*boost_db, Db(s.max_gain));  // NaN keeps the first
    *cut_db = std::min(*cut_db, Db(s.min_gain));
  }
}

bool IGainTraceControl::Draw(IGraphicsKit* graphics) {
  PaintBand(graphics->Scale());
  IBitmap bitmap;
  bitmap.W = band_.width;
  bitmap.H = band_.height;
  bitmap.pixels = &band_;
  const IRECT band_rect(rect_.L, rect_.T, rect_.L + band_columns_, rect_.T + 2 * kHalfRows + 1);
  bool ok = graphics->DrawBitmap(bitmap, band_rect, 1, IChannelBlend{IChannelBlend::kBlendNone, 1.0f});
  if (received_ == 0) return ok;
  double boost = 0.0, cut = 0.0;
  RecentExtremes(&boost, &cut);
  char text[32];
  const IRECT text_rect(band_rect.R, rect_.T, rect_.R, rect_.B);
  FormatDb(boost, text, sizeof text);
  // The draw call stands before "&& ok" so that a failed band or text does not keep the later ones
  // from being drawn.
  ok = graphics->DrawIText(TraceText(kBoostRgb), text, text_rect) && ok;
  FormatDb(cut, text, sizeof text);
  const IRECT lower(text_rect.L, rect_.B - 10, text_rect.R, rect_.B);
  ok = graphics->DrawIText(TraceText(kCutRgb), text, lower) && ok;
  return ok;
}
