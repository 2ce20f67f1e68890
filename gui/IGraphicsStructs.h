#pragma once
// Plain value types of the editor kit: rectangles, colours, text styles,
// mouse modifiers and blending.

#include <algorithm>

// (left, top, right, bottom), right and bottom exclusive.
struct IRECT {
  int L = 0, T = 0, R = 0, B = 0;

  constexpr IRECT() = default;
  constexpr IRECT(int l, int t, int r, int b) : L(l), T(t), R(r), B(b) {}

  constexpr int W() const { return R - L; }
  constexpr int H() const { return B - T; }
  constexpr bool Empty() const { return L >= R || T >= B; }
  // A rectangle of all zeros contains nothing.
  constexpr bool Contains(int x, int y) const { return !Empty() && x >= L && x < R && y >= T && y < B; }
  constexpr bool Intersects(const IRECT& o) const {
    return !Empty() && !o.Empty() && L < o.R && o.L < R && T < o.B && o.T < B;
  }
  // The smallest rectangle holding both; an empty one adds nothing.
  constexpr IRECT Union(const IRECT& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return IRECT(std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B));
  }
  constexpr IRECT Intersect(const IRECT& o) const {
    if (!Intersects(o)) return IRECT();
    return IRECT(std::max(L, o.L), std::max(T, o.T), std::min(R, o.R), std::min(B, o.B));
  }
  constexpr bool operator==(const IRECT&) const = default;
};

struct IColor {
  int A = 255, R = 0, G = 0, B = 0;
  constexpr bool operator==(const IColor&) const = default;
};

inline constexpr IColor kWhite{255, 255, 255, 255};
inline constexpr IColor kBlack{255, 0, 0, 0};

struct IText {
  enum EStyle { kStyleNormal, kStyleBold, kStyleItalic };
  enum EAlign { kAlignNear, kAlignCenter, kAlignFar };
  enum EQuality { kQualityDefault, kQualityNonAntiAliased, kQualityAntiAliased };

  const char* font = "Verdana";
  int size = 10;  // the font's cell height in pixels
  IColor color = kWhite;
  EStyle style = kStyleBold;
  EAlign align = kAlignCenter;
  int orientation = 0;
  EQuality quality = kQualityDefault;
  IColor entry_background = kWhite;
  IColor entry_foreground = kBlack;
};

struct IMouseMod {
  bool L = false, R = false, S = false, C = false, A = false;
};

struct IChannelBlend {
  enum EBlendMethod { kBlendNone, kBlendClobber, kBlendAdd, kBlendColorDodge };
  EBlendMethod method = kBlendNone;
  float weight = 1.0f;
};
