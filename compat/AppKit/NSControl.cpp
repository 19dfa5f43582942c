// Controls.
#include <AppKit/NSControl.h>

#include <AppKit/AppKitText.h>
#include <AppKit/NSApplication.h>
#include <AppKit/NSFont.h>
#include <AppKit/NSTextView.h>
#include <AppKit/NSWindow.h>

#include <cmath>
#include <cstdlib>

NSControl::NSControl(NSRect frame) : NSView(frame), cell_(NSObject::make<NSCell>()) {}

void NSControl::setEnabled(bool enabled) {
  // The enabled state lives in the cell, so replacing the cell with setCell replaces the state
  // too.
  cell_->setEnabled(enabled);
  setNeedsDisplay(true);
}

NSFont *NSControl::font() const {
  // Without a font of its own the control uses the system font, looked up at each call; setting a
  // null font returns to it.
  return font_ ? font_.get() : NSFont::systemFontOfSize(NSFont::systemFontSize());
}

void NSControl::setFont(NSFont *font) {
  font_ = NSRef<NSFont *>::retain(font);
}

NSRef<CFStringRef> NSControl::stringValue() const {
  return appkit::stringOf(stringUnits());
}

void NSControl::setStringValue(CFStringRef value) {
  // Goes through the virtual setStringUnits, so a subclass that overrides that one also handles
  // this call and setDoubleValue.
  setStringUnits(appkit::unitsOf(value));
}

void NSControl::setStringUnits(const std::u16string &value) {
  cell_->setTitleUnits(value);
  setNeedsDisplay(true);
}

NSInteger NSControl::integerValue() const {
  // Rounds towards zero: "2.7" gives 2 and "-2.7" gives -2.
  return static_cast<NSInteger>(std::trunc(doubleValue()));
}

double NSControl::doubleValue() const {
  // Reads the number at the start of the text and ignores the rest: "12 pt" gives 12, and text
  // with no leading number gives 0.
  return std::strtod(appkit::utf8Of(stringUnits()).c_str(), nullptr);
}

void NSControl::setDoubleValue(double value) {
  char text[64];
  // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 is shown as "0.3". Whole numbers
  // over fifteen digits switch to exponent form and may lose digits; setIntegerValue comes through
  // here too.
  std::snprintf(text, sizeof text, "%.15g", value);
  setStringUnits(appkit::unitsOfUtf8(text));
}

bool NSControl::sendAction(const SEL &action, NSActionTarget *target) {
  return NSApp->sendAction(action, target, this);
}

void NSControl::performClick(NSObject *sender) {
  (void)sender;
  if (isEnabled())
    sendAction(action_, target_);
}

NSTextView *NSControl::currentEditor() const {
  NSWindow *owner = window();
  if (owner == nullptr)
    return nullptr;
  NSTextView *editor = owner->fieldEditor(false, nullptr);
  // The editor belongs to the window, so its existence proves nothing. It is editing this control
  // only while it has the focus and its next responder is this control.
  if (editor == nullptr || owner->firstResponder() != editor || editor->nextResponder() != this)
    return nullptr;
  return editor;
}

bool NSControl::canBecomeKeyView() const {
  return isEnabled() && NSView::canBecomeKeyView();
}
