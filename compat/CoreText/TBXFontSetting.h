// The font settings of the text stand-ins (Core Text's default font, AppKit's system font): a
// family and a size in points, one pixel a point, read from the environment and resolved through
// fontconfig. Not a platform interface.
#pragma once

#include <CoreGraphics/CGBase.h>

#include <string>

struct TBXFontSetting {
  std::string family;
  CGFloat size;
};

// Reads "Family Size" ("DejaVu Sans 13") from the environment variable; the size is the last word
// when it is a positive number. What the variable leaves out comes from fallback.
TBXFontSetting TBXFontSettingFromEnvironment(const char *variable, const TBXFontSetting &fallback);

// Says on stderr when fontconfig gives another family than the setting names, as "<framework>:
// the <role> "<family>" resolves to "<other>" through fontconfig".
void TBXFontSettingReportSubstitution(const char *framework, const char *role,
                                      const TBXFontSetting &setting);
