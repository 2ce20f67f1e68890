#pragma once

// Editor geometry the pictures are drawn for: one row of twelve knob columns.
namespace MakeImages {

constexpr int kPanelWidth = 1261;
constexpr int kPanelHeight = 155;

constexpr int kFrameSize = 78;
constexpr int kUnipolarFrames = 20;
constexpr int kBipolarFrames = 19;

constexpr int kColumnCount = 12;
constexpr int kFirstColumnX = 27;
constexpr int kColumnPitch = 103;
constexpr int kKnobTop = 40;
// Text knobs show their value in rows 119..138; the picture keeps them plain.
constexpr int kValueStripTop = 119;
constexpr int kValueStripBottom = 139;

// The gain trace drawn at run time in the title strip, right of the title:
// the picture keeps a plain, slightly recessed well for it.
constexpr int kTraceLeft = 264;
constexpr int kTraceTop = 6;
constexpr int kTraceRight = 1224;
constexpr int kTraceBottom = 27;

constexpr int ColumnLeft(int column) { return kFirstColumnX + kColumnPitch * column; }

// The pictures are drawn for these screen scales; a length of the layout is
// lround(length · scale) pixels in the picture for a scale.
constexpr double kScales[] = {1.0, 1.5, 2.0};
int ScaledLength(int length, double scale);

// Knob travel, clockwise from straight up, in degrees.
constexpr double kStartAngle = -135.0;
constexpr double kSweepAngle = 270.0;

}  // namespace MakeImages
