// The fixed metrics and spacings of dialog layout, and the sizes of texts and controls in the
// system font.
#pragma once

#include <cstdint>

#include "mailplugin/gui/DW_LayoutObject.h"
#include "mailplugin/text/ucstring.h"

struct DWLOMetrics {
  bool sizeToText;    // the control's size follows its text
  int32_t baseHeight; // its height, and least height when it follows its text
  int32_t rowGap;     // gap between the rows of a radio group
  int32_t minimumWidth;
  int32_t textPadding; // added to the measured text width
  bool expandRight;    // takes spare width by default
  bool expandDown;     // takes spare height by default
};

enum DWLOSpaceType : int32_t {
  dwSpaceWindowTopLeft = 0,
  dwSpaceWindowBottomRight = 1,
  dwSpaceBorderTopLeft = 2,
  dwSpaceBorderBottomRight = 3,
  dwSpaceBase = 4,
  dwSpaceBox = 5,
  dwSpaceButtons = 6,
  dwSpaceSmallButtons = 7,
  dwSpaceRadios = 8,
  dwSpaceCheckBoxes = 9,
  dwSpaceEdits = 10,
  dwSpaceUnused = 11,
  dwSpaceTabTopLeft = 12,
  dwSpaceTabBottomRight = 13,
};

// Insets of a box around its children.
struct DWLOInsets {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Fills the record for a kind; nothing when metrics is null.
void getLayoutObjectMetrics(DWLOType type, DWLOMetrics *metrics);
// Writes the horizontal and vertical amounts of a spacing; nothing when either pointer is null or
// the spacing is not one of the types above.
void getLayoutObjectSpacing(DWLOSpaceType space, int32_t *horizontal, int32_t *vertical);
// A bordered box's insets (bottom larger when it has a title) and a tab control's; zero for any
// other node.
DWLOInsets layoutObjectInsets(const DWLayoutObject &node);

// The whole-pixel size of a text drawn in the system font, wrapped at *width (none when it is 0 or
// less); both are in-out and either may be null. When the text cannot be measured they stay as
// they came in.
void getTextDimensions(const ucstring &text, int32_t *width, int32_t *height);
// The size a control of that kind needs for the text, measured at the incoming *width; in-out,
// either may be null.
void calculateLayoutObjectSize(DWLOType type, const ucstring &text, int32_t *width,
                               int32_t *height);

// Measures a text: the width limit is none when 0 or less; false when it cannot be measured.
typedef bool (*DWTextMeasurer)(const ucstring &text, int32_t widthLimit, int32_t *width,
                               int32_t *height);
// Puts another measurer in place of the system font's (null restores it); returns the previous
// one. Tests of the layout arithmetic give fixed metrics this way.
DWTextMeasurer setDWTextMeasurer(DWTextMeasurer measurer);
