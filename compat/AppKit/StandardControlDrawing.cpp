// The plain likeness the standard views and controls draw in snapshots: bezels and titles,
// fields and their text (bullets for secure fields), check marks, radio dots, selected rows, tab
// labels, progress fills, box frames and titles.
#include <AppKit/AppKitDrawing.h>
#include <AppKit/NSBezierPath.h>
#include <AppKit/NSBox.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSComboBox.h>
#include <AppKit/NSFont.h>
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSImageView.h>
#include <AppKit/NSMatrix.h>
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSProgressIndicator.h>
#include <AppKit/NSScrollView.h>
#include <AppKit/NSSlider.h>
#include <AppKit/NSTabView.h>
#include <AppKit/NSTableView.h>
#include <AppKit/NSTextField.h>
#include <AppKit/NSTextView.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace {

// Needs a current graphics context, as the window's display pass sets before it draws the view
// tree.
cairo_t *cairoNow() {
  return NSGraphicsContext::currentContext()->cairoContext();
}

// The colour stays set in the context afterwards, as it does after outline, so code that calls
// NSRectFill directly has to set its own colour first.
void fill(NSRect rect, const NSColor *color) {
  color->set();
  NSRectFill(rect);
}

void outline(NSRect rect, const NSColor *color) {
  color->set();
  NSFrameRect(rect);
}

void roundedBezel(NSRect rect, const NSColor *face, const NSColor *edge) {
  cairo_t *cairo = cairoNow();
  // The radius is at most 4 and shrinks to half the shorter side on small bezels: a rectangle 20
  // by 6 gets 3.
  const double radius = std::min<CGFloat>(4, std::min(rect.size.width, rect.size.height) / 2);
  // Moved in by half a point on each side, so that the stroke of width 1 covers whole pixels at
  // one pixel a point instead of straddling two.
  const double x = rect.origin.x + 0.5, y = rect.origin.y + 0.5;
  const double width = rect.size.width - 1, height = rect.size.height - 1;
  // A rectangle no more than one point wide or high has no room for the outline and draws nothing.
  if (width <= 0 || height <= 0)
    return;
  // Starts afresh, so that no line joins an earlier current point to the first arc. Each further
  // arc is joined to the one before by a straight line, which makes the sides.
  cairo_new_sub_path(cairo);
  cairo_arc(cairo, x + width - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cairo, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
  cairo_arc(cairo, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cairo, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cairo);
  face->set();
  // The path is kept for the outline; stroking then clears it. Filling first leaves the edge whole
  // on top of the face.
  cairo_fill_preserve(cairo);
  edge->set();
  cairo_set_line_width(cairo, 1);
  cairo_stroke(cairo);
}

// A rectangle at the vertical middle of `area`, `size` high, from `left`.
NSRect centredSquare(NSRect area, CGFloat left, CGFloat size) {
  // In an area from 0 to 22, a size of 14 gives 11 - 7 = 4 as the lower coordinate. The margins
  // above and below are equal, so the result suits flipped and unflipped views alike.
  return NSMakeRect(left, CGRectGetMidY(area) - size / 2, size, size);
}

void drawRadio(NSRect box, bool on, bool enabled) {
  NSColor::whiteColor()->set();
  NSBezierPath::bezierPathWithOvalInRect(box)->fill();
  (enabled ? NSColor::grayColor() : NSColor::lightGrayColor())->set();
  NSBezierPath::bezierPathWithOvalInRect(box)->stroke();
  if (on) {
    NSColor::keyboardFocusIndicatorColor()->set();
    // Insetting the 14-point box by 4 on each side leaves a dot 6 points across, drawn last so
    // that it lies on the white disc.
    NSBezierPath::bezierPathWithOvalInRect(CGRectInset(box, 4, 4))->fill();
  }
}

void drawCheckBox(NSRect box, bool on, bool enabled) {
  fill(box, NSColor::whiteColor());
  outline(box, enabled ? NSColor::grayColor() : NSColor::lightGrayColor());
  if (!on)
    return;
  NSRef<NSBezierPath *> mark = NSBezierPath::bezierPath();
  const bool flipped = NSGraphicsContext::currentContext()->isFlipped();
  auto point = [&](CGFloat x, CGFloat fromTop) {
    // The mark is laid out from the top of the box, so it stands upright whichever way y grows.
    // For a box from y 4 to 18, 3 from the top is y 7 when flipped and y 15 otherwise. The offsets
    // below suit the 14-point box that both callers pass.
    return NSPoint{box.origin.x + x,
                   flipped ? box.origin.y + fromTop : CGRectGetMaxY(box) - fromTop};
  };
  mark->moveToPoint(point(3, 7));
  mark->lineToPoint(point(6, 11));
  mark->lineToPoint(point(11, 3));
  mark->setLineWidth(2);
  NSColor::blackColor()->set();
  mark->stroke();
}

appkit::TextStyle styleOf(const NSControl *control, const NSColor *color = nullptr) {
  appkit::TextStyle style;
  style.font = control->font();
  // A colour passed in wins even over the disabled look; without one, the enabled state chooses.
  // Callers change alignment and centring afterwards where their control differs.
  style.color = color != nullptr       ? color
                : control->isEnabled() ? NSColor::textColor()
                                       : NSColor::disabledControlTextColor();
  style.alignment = control->alignment();
  style.wraps = control->cell()->wraps();
  style.centredVertically = true;
  return style;
}

} // namespace

// The dirty rectangle is ignored and the whole button is drawn; during the window's display pass
// the clip set there keeps the drawing within the marked areas. The other controls here work the
// same way.
void NSButton::drawRect(NSRect dirtyRect) {
  (void)dirtyRect;
  const NSRect bounds = this->bounds();
  appkit::TextStyle style = styleOf(this);
  switch (buttonType()) {
  case NSButtonTypeSwitch:
    // The box spans 2 to 16 from the left and the title starts at 20, which leaves a gap of 4. The
    // radio button uses the same layout.
    drawCheckBox(centredSquare(bounds, 2, 14), state() == NSControlStateValueOn, isEnabled());
    appkit::drawText(cell()->titleUnits(),
                     NSMakeRect(20, 0, bounds.size.width - 20, bounds.size.height), style);
    return;
  case NSButtonTypeRadio:
    drawRadio(centredSquare(bounds, 2, 14), state() == NSControlStateValueOn, isEnabled());
    appkit::drawText(cell()->titleUnits(),
                     NSMakeRect(20, 0, bounds.size.width - 20, bounds.size.height), style);
    return;
  default:
    break;
  }
  // An enabled button that answers Return gets the same face as a highlighted one, which marks it
  // as the default; disabling it takes that face away.
  const bool isDefault = keyEquivalent() == u"\r" && isEnabled();
  // The rounded style keeps a wider margin inside its bounds: 80 by 32 leaves a bezel of 68 by 24,
  // while other styles leave 76 by 28.
  const NSRect bezel =
      bezelStyle() == NSBezelStyleRounded ? CGRectInset(bounds, 6, 4) : CGRectInset(bounds, 2, 2);
  roundedBezel(bezel,
               isHighlighted() || isDefault ? NSColor::selectedControlColor()
                                            : NSColor::controlColor(),
               NSColor::grayColor());
  // Push button titles are centred whatever alignment the control has; switches and radio buttons
  // above keep the control's own.
  style.alignment = NSTextAlignmentCenter;
  appkit::drawText(cell()->titleUnits(), bezel, style);
}

void NSPopUpButton::drawRect(NSRect dirtyRect) {
  (void)dirtyRect;
  const NSRect bezel = CGRectInset(bounds(), 3, 3);
  roundedBezel(bezel, NSColor::controlColor(), NSColor::grayColor());
  appkit::TextStyle style = styleOf(this);
  style.alignment = NSTextAlignmentLeft;
  // The title stops short of the arrow: in a bezel 100 wide it takes 8 to 80, and the arrow 82 to
  // 96.
  appkit::drawText(
      stringUnits(),
      NSMakeRect(bezel.origin.x + 8, bezel.origin.y, bezel.size.width - 28, bezel.size.height),
      style);
  appkit::drawText(u"\u2195",
                   NSMakeRect(CGRectGetMaxX(bezel) - 18, bezel.origin.y, 14, bezel.size.height),
                   style);
}

void NSTextField::drawRect(NSRect dirtyRect) {
  (void)dirtyRect;
  const NSRect bounds = this->bounds();
  // A bezel brings its own background even when drawsBackground is off; a plain field that draws
  // one takes the window's colour.
  if (drawsBackground() || isBezeled())
    fill(bounds, isBezeled() ? NSColor::textBackgroundColor() : NSColor::windowBackgroundColor());
  if (isBezeled())
    outline(bounds, NSColor::grayColor());
  std::u16string text = stringUnits();
  // One bullet for each UTF-16 unit, so a character stored as a surrogate pair shows two. The text
  // is replaced before anything is drawn.
  if (isSecure())
    text.assign(text.size(), u'\u2022');
  // The field's own text colour, when it has one, also holds while the field is disabled.
  appkit::TextStyle style = styleOf(this, textColor());
  style.underline = underlineStyle() != 0;
  // Wrapping text is not centred vertically, unlike a single line, which sits in the middle of the
  // field.
  style.centredVertically = !cell()->wraps();
  appkit::drawText(text, isBezeled() ? CGRectInset(bounds, 3, 1) : bounds, style);
  // The ring shows only while the field has an editor. The ring-only style makes the fill draw
  // just the ring and leave the text visible; the saved state is restored so that the style does
  // not reach later drawing.
  if (currentEditor() != nullptr) {
    NSGraphicsContext::saveGraphicsState();
    NSSetFocusRingStyle(NSFocusRingOnly);
    NSRectFill(bounds);
    NSGraphicsContext::restoreGraphicsState();
  }
}

void NSComboBox::drawRect(NSRect dirtyRect) {
  const NSRect bounds = this->bounds();
  // The field is drawn first, over its full width, and the arrow box then covers its rightmost 18
  // points; in the other order the field's background would hide the arrow.
  NSTextField::drawRect(dirtyRect);
  const NSRect arrow = NSMakeRect(bounds.size.width - 18, 0, 18, bounds.size.height);
  fill(arrow, NSColor::controlColor());
  outline(arrow, NSColor::grayColor());
  // Taken without the field's text colour, so the arrow follows the enabled state alone.
  appkit::TextStyle style = styleOf(this);
  style.alignment = NSTextAlignmentCenter;
  appkit::drawText(u"\u25BE", arrow, style);
}

void NSTextView::drawRect(NSRect dirtyRect) {
  (void)dirtyRect;
  fill(bounds(), NSColor::textBackgroundColor());
  appkit::TextStyle style;
  style.wraps = true;
  // A secure view passes only bullets to the drawing, one for each UTF-16 unit, so the length of
  // the text still shows.
  appkit::drawText(secure_ ? std::u16string(text_.size(), u'\u2022') : text_,
                   CGRectInset(bounds(), 3, 2), style);
}

void NSScrollView::drawRect(NSRect dirtyRect) {
  (void)dirtyRect;
  if (drawsBackground_)
    fill(bounds(), backgroundColor());
  if (borderType_ != NSNoBorder)
    outline(bounds(), NSColor::grayColor());
  // A plain strip without a knob, 15 wide at the right edge: 185 to 200 in a view 200 wide. It is
  // drawn after the border and covers the border's right side.
  if (hasVerticalScroller_)
    fill(NSMakeRect(bounds().size.width - 15, 0, 15, bounds().size.height),
         NSColor::controlColor());
}

void NSBox::drawRect(NSRect dirtyRect) {
  (void)dirtyRect;
  const NSRect bounds = this->bounds();
  if (boxType_ == NSBoxSeparator) {
    // The longer side gives the direction of the line, and a square box counts as horizontal. The
    // line is 1 thick through the middle, however thick the box is.
    const bool horizontal = bounds.size.width >= bounds.size.height;
    fill(horizontal ? NSMakeRect(0, CGRectGetMidY(bounds), bounds.size.width, 1)
                    : NSMakeRect(CGRectGetMidX(bounds), 0, 1, bounds.size.height),
         NSColor::grayColor());
    return;
  }
  const NSRect content = contentRect();
  // The frame runs from the bottom of the box to 5 above the content, then moves in by 1: content
  // that ends at 80 gives a frame from 1 to 84. What lies above it is left for the title.
  const NSRect border =
      CGRectInset(NSMakeRect(0, 0, bounds.size.width, CGRectGetMaxY(content) + 5), 1, 1);
  outline(border, NSColor::lightGrayColor());
  // Every position other than NSNoTitle draws the title in the same place, the 16-point strip at
  // the high end of y.
  if (titlePosition_ != NSNoTitle && !title_.empty()) {
    appkit::TextStyle style;
    style.font = NSFont::systemFontOfSize(11);
    appkit::drawText(title_, NSMakeRect(6, bounds.size.height - 16, bounds.size.width - 12, 16),
                     style);
  }
}

void NSTabView::drawRect(NSRect dirtyRect) {
  (void)dirtyRect;
  // One point larger than the content on each side, so that the line runs just outside the content
  // area and the content does not cover it.
  outline(CGRectInset(contentRect(), -1, -1), NSColor::lightGrayColor());
  appkit::TextStyle style;
  style.alignment = NSTextAlignmentCenter;
  style.centredVertically = true;
  // The tabs come after the frame, so that they lie over it where the two meet.
  for (NSInteger index = 0; index < numberOfTabViewItems(); ++index) {
    const NSRect tab = rectOfTabAtIndex(index);
    roundedBezel(
        tab, index == selectedIndex_ ? NSColor::selectedControlColor() : NSColor::controlColor(),
        NSColor::grayColor());
    appkit::drawText(items_[static_cast<std::size_t>(index)]->labelUnits(), tab, style);
  }
}

void NSProgressIndicator::drawRect(NSRect dirtyRect) {
  (void)dirtyRect;
  if (!animating_ && !displayedWhenStopped_)
    return;
  // The track is 6 high in the middle of the bounds: a height of 20 is inset by 7 on both sides.
  // Bounds lower than 6 are used whole, since a negative inset would make the track larger than
  // the view.
  const NSRect track =
      CGRectInset(bounds(), 0, std::max<CGFloat>(0, (bounds().size.height - 6) / 2));
  fill(track, NSColor::lightGrayColor());
  if (indeterminate_) {
    NSColor::keyboardFocusIndicatorColor()->set();
    // Stripes 8 wide with gaps of 8, the last cut at the end of the track: a track 100 wide starts
    // its last stripe at 96 and gives it 4. The pattern depends on the track alone and so stays
    // still between passes.
    for (CGFloat x = track.origin.x; x < CGRectGetMaxX(track); x += 16)
      NSRectFill(NSMakeRect(x, track.origin.y, std::min<CGFloat>(8, CGRectGetMaxX(track) - x),
                            track.size.height));
    return;
  }
  const double span = maxValue_ - minValue_;
  // A value of 30 between 0 and 120 fills a quarter of the track. An empty or reversed range fills
  // nothing, which also keeps the division from meeting zero.
  const double fraction = span > 0 ? (value_ - minValue_) / span : 0;
  fill(NSMakeRect(track.origin.x, track.origin.y, track.size.width * fraction, track.size.height),
       NSColor::keyboardFocusIndicatorColor());
}

void NSSlider::drawRect(NSRect dirtyRect) {
  (void)dirtyRect;
  const NSRect bounds = this->bounds();
  fill(NSMakeRect(0, CGRectGetMidY(bounds) - 2, bounds.size.width, 4), NSColor::lightGrayColor());
  // Five ticks in a slider 114 wide stand at 7, 32, 57, 82 and 107, in line with the knob's centre
  // at those values. A single tick is not drawn, as its spacing would divide by zero.
  for (NSInteger tick = 0; tick < tickMarks_ && tickMarks_ > 1; ++tick)
    fill(NSMakeRect(7 + (bounds.size.width - 14) * tick / (tickMarks_ - 1), 0, 1, 4),
         NSColor::grayColor());
  const double span = maxValue_ - minValue_;
  // The knob is 14 wide, so its centre travels from 7 to the width less 7 and the knob stays
  // inside at both ends. In a width of 114, 25 between 0 and 100 gives 32. Equal limits put it at
  // the left end.
  const CGFloat x = span != 0 ? 7 + (bounds.size.width - 14) * (value_ - minValue_) / span : 7;
  NSColor::whiteColor()->set();
  NSBezierPath::bezierPathWithOvalInRect(NSMakeRect(x - 7, CGRectGetMidY(bounds) - 7, 14, 14))
      ->fill();
  NSColor::grayColor()->set();
  NSBezierPath::bezierPathWithOvalInRect(NSMakeRect(x - 7, CGRectGetMidY(bounds) - 7, 14, 14))
      ->stroke();
}

void NSTableView::drawRect(NSRect dirtyRect) {
  (void)dirtyRect;
  fill(bounds(), backgroundColor());
  appkit::TextStyle style;
  style.centredVertically = true;
  // Goes through all rows, not just those in the dirty rectangle, so the cost of a pass grows with
  // the table. The selection is filled before the text, which would otherwise be covered.
  for (NSInteger row = 0; row < numberOfRows_; ++row) {
    const NSRect rect = rectOfRow(row);
    if (isRowSelected(row))
      fill(rect, NSColor::selectedControlColor());
    appkit::drawText(textAtRow(row), CGRectInset(rect, 4, 0), style);
  }
}

void NSMatrix::drawRect(NSRect dirtyRect) {
  (void)dirtyRect;
  // One style serves all the titles, so their colour follows the matrix's enabled state, while
  // each mark follows its own cell's.
  appkit::TextStyle style = styleOf(this);
  for (NSInteger row = 0; row < rows_; ++row) {
    for (NSInteger column = 0; column < columns_; ++column) {
      NSCell *cell = cellAtRowColumn(row, column);
      const NSRect rect = cellFrameAtRowColumn(row, column);
      const bool on = cell->state() == NSControlStateValueOn;
      // Cells of any type but switch are drawn as radio buttons. The offsets are those of a single
      // button, counted from the cell's left edge.
      if (cell->buttonType() == NSButtonTypeSwitch)
        drawCheckBox(centredSquare(rect, rect.origin.x + 2, 14), on, cell->isEnabled());
      else
        drawRadio(centredSquare(rect, rect.origin.x + 2, 14), on, cell->isEnabled());
      appkit::drawText(
          cell->titleUnits(),
          NSMakeRect(rect.origin.x + 20, rect.origin.y, rect.size.width - 20, rect.size.height),
          style);
    }
  }
}

void NSImageView::drawRect(NSRect dirtyRect) {
  (void)dirtyRect;
  if (!image_)
    return;
  const NSRect bounds = this->bounds();
  const NSSize size = image_->size();
  NSRect target = bounds;
  // Scaling the axes independently fills the whole bounds. An image without width or height does
  // so too, which keeps the divisions below from meeting zero.
  if (scaling_ != NSImageScaleAxesIndependently && size.width > 0 && size.height > 0) {
    // The smaller ratio fits the whole image: 200 by 100 in bounds of 100 by 100 gives 0.5, so it
    // is drawn 100 by 50 with 25 free above and below.
    double scale = std::min(bounds.size.width / size.width, bounds.size.height / size.height);
    // Without scaling, a larger image keeps its size and gets a negative origin, so that its
    // middle stays in the middle of the view. Scaling down only stops small images from growing.
    if (scaling_ == NSImageScaleNone || (scaling_ == NSImageScaleProportionallyDown && scale > 1))
      scale = 1;
    target.size = NSSize{size.width * scale, size.height * scale};
    target.origin = NSPoint{(bounds.size.width - target.size.width) / 2,
                            (bounds.size.height - target.size.height) / 2};
  }
  image_->drawInRect(target);
}
