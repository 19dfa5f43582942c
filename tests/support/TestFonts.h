// The test fonts of tests/support/fonts, found by fontconfig beside the system's.
//
// "TBX Fixed Metrics" (made by fonts/make-fixed-metrics-font) gives every character one advance
// of 1 em, an ascent of 0.8 em and a descent of 0.2 em; the space is blank and every other
// character draws a box from 0.1 to 0.9 em across and from the baseline to 0.7 em up. At 10 pixels
// a character is 10 wide, the ascent 8 and the descent 2.
#pragma once

namespace tbx_test {

inline constexpr const char *kFixedMetricsFamily = "TBX Fixed Metrics";

// Points fontconfig at the configuration holding the test fonts; call before the process first
// lays text out (fontconfig reads it once). Peers started later inherit it.
void useTestFonts();

} // namespace tbx_test
