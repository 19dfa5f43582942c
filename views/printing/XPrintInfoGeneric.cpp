// Print settings in plain fields.
#include "views/printing/XPrintInfoGeneric.h"

// Holds the paper size as two plain numbers and derives the printable area from them on request,
// so a changed margin shows at once.
XPrintInfoGeneric::XPrintInfoGeneric(const Zenth::CoordSize &paperSize)
    : paperWidth_(paperSize.width.Value()), paperHeight_(paperSize.height.Value()) {}

Zenth::CoordSize XPrintInfoGeneric::GetPaperSize() const {
  return Zenth::CoordSize(paperWidth_, paperHeight_);
}

void XPrintInfoGeneric::SetPaperSize(const Zenth::CoordSize &size) {
  paperWidth_ = size.width.Value();
  paperHeight_ = size.height.Value();
}

// Paper 600 wide with effective side margins of 50 and 30 leaves 520; nothing stops a negative
// result.
Zenth::CoordSize XPrintInfoGeneric::GetPrintableAreaSize() const {
  return Zenth::CoordSize(paperWidth_ - (effectiveLeftMargin_ + effectiveRightMargin_),
                          paperHeight_ - (topMargin_ + bottomMargin_));
}
