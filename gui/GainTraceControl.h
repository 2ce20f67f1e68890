#pragma once
// A scrolling picture of the gain an effect applies: one pixel column per
// slice of audio, newest at the right, a band from the 0 dB line to each
// slice's largest boost and deepest cut on a fixed ±12 dB scale, the input's
// peak envelope faint behind it, and the extremes of the last second as text
// at the right end. It moves only when slices arrive, so it stands still
// when the host stops processing.

#include <memory>
#include <vector>

#include "gui/GainTraceRing.h"
#include "gui/IControl.h"

class IGainTraceControl : public IControl {
 public:
  // The band takes band_columns columns at the left of rect, the text the
  // rest. rect is 2 · kHalfRows + 1 rows high: the 0 dB line in the middle.
  // A null ring shows an empty trace.
  IGainTraceControl(IEditorDelegate* plug, const IRECT& rect, int band_columns, std::shared_ptr<GainTraceBuffer> ring);

  // Takes in the slices the audio thread has published since the last tick.
  void OnRedrawTick() override;
  bool Draw(IGraphicsKit* graphics) override;

  // Where a gain lands: the first boost row above the line (gain_db > 0) or
  // the last cut row below it (gain_db < 0), as an offset from the line in
  // rows, upwards positive, with half_rows rows to either side; beyond the
  // scale at its edge.
  static int RowsFromLine(double gain_db, int half_rows = kHalfRows);
  static constexpr int kHalfRows = 10;
  static constexpr double kScaleDb = 12.0;

  // Slices taken in so far.
  uint64_t SliceCount() const { return received_; }

 private:
  // The slice shown in column x (0 at the left), null where none is yet.
  const GainSlice* SliceInColumn(int x) const;
  // The band at the device scale: each slice as wide as a column there.
  void PaintBand(double scale);
  // The largest boost (> 0) and deepest cut (< 0) of the last second, in dB.
  void RecentExtremes(double* boost_db, double* cut_db) const;

  int band_columns_;
  std::shared_ptr<GainTraceBuffer> ring_;
  std::vector<GainSlice> history_;  // a circle of band_columns_ slices
  uint64_t received_ = 0;
  DecodedImage band_;
};
