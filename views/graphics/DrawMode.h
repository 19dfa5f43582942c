// The draw-mode bits that DrawRect, DrawPoly, DrawPath and the gradient rects take. The modes used
// are 1, 2, 3 (fill and stroke), 4 and 5 (even-odd fill and stroke); a mode with none of the bits
// draws nothing.
#pragma once

enum DrawMode : int {
  kDrawModeStroke = 1,
  kDrawModeFillNonZero = 2,
  kDrawModeFillEvenOdd = 4,
};

// Whether a mode asks for any drawing at all.
constexpr bool DrawModeDraws(int mode) {
  return (mode & (kDrawModeStroke | kDrawModeFillNonZero | kDrawModeFillEvenOdd)) != 0;
}

// The values cross the library's boundary as they are.
static_assert(sizeof(DrawMode) == sizeof(int) && kDrawModeStroke == 1 &&
              kDrawModeFillNonZero == 2 && kDrawModeFillEvenOdd == 4);
