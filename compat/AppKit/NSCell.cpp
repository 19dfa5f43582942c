// Cells.
#include <AppKit/NSCell.h>

#include <AppKit/AppKitText.h>

// Converts titles between CFStringRef and the stored UTF-16 units, and copies cells.
NSCell::NSCell(CFStringRef title) : title_(appkit::unitsOf(title)) {}

NSRef<CFStringRef> NSCell::title() const {
  return appkit::stringOf(title_);
}

void NSCell::setTitle(CFStringRef title) {
  title_ = appkit::unitsOf(title);
}

NSRef<NSCell *> NSCell::copy() const {
  NSRef<NSCell *> cell = NSObject::make<NSCell>();
  cell->title_ = title_;
  cell->state_ = state_;
  cell->tag_ = tag_;
  cell->enabled_ = enabled_;
  cell->wraps_ = wraps_;
  cell->usesSingleLineMode_ = usesSingleLineMode_;
  cell->buttonType_ = buttonType_;
  // The copy refers to the same formatter object. A setting added to the class needs its own line
  // here.
  cell->formatter_ = formatter_;
  return cell;
}
