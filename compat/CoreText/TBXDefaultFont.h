// The font the Core Text stand-in sets all text in: the setting TBX_CORE_TEXT_FONT ("Family
// Size", by default DejaVu Sans at 12 points, one pixel a point), read the way AppKit's system font
// is (TBXFontSetting.h) whenever text is laid out, so that a change takes effect at the next
// layout. Not a platform interface.
#pragma once

#include <CoreText/TBXFontSetting.h>

TBXFontSetting TBXCTDefaultFont();
