// Stands in for AppKit's NSFont: the system font, a setting (TBX_SYSTEM_FONT, "Family Size";
// by default DejaVu Sans at 13 points, one pixel a point), resolved through fontconfig and used
// through Pango.
#pragma once

#include <CoreGraphics/CGBase.h>
#include <Foundation/NSObject.h>

#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

enum NSControlSize : NSUInteger {
  NSControlSizeRegular = 0,
  NSControlSizeSmall = 1,
  NSControlSizeMini = 2,
  NSRegularControlSize = NSControlSizeRegular,
  NSSmallControlSize = NSControlSizeSmall,
  NSMiniControlSize = NSControlSizeMini,
};

class NSFont : public NSObject {
public:
  NSFont(std::string family, CGFloat pointSize);
  ~NSFont() override;

  // The system font in that size (the system size when the size is 0 or less).
  static NSFont *systemFontOfSize(CGFloat size);
  static NSFont *boldSystemFontOfSize(CGFloat size);
  static CGFloat systemFontSize();
  // The regular size is the system size; small and mini are 11 and 9 points.
  static CGFloat systemFontSizeForControlSize(NSControlSize size);

  NSRef<CFStringRef> familyName() const;
  const std::string &family() const { return family_; }
  CGFloat pointSize() const { return pointSize_; }
  bool isBold() const { return bold_; }
  // The Pango description: the family, bold when asked, at pointSize pixels.
  const PangoFontDescription *pangoDescription() const { return description_; }

private:
  std::string family_;
  CGFloat pointSize_;
  bool bold_ = false;
  PangoFontDescription *description_;
};
