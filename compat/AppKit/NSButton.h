// Stands in for AppKit's NSButton: push buttons, check boxes and radio buttons, with key
// equivalents.
#pragma once

#include <AppKit/NSControl.h>

enum NSBezelStyle : NSUInteger {
  NSBezelStyleRounded = 1,
  NSBezelStyleSmallSquare = 10,
  NSRoundedBezelStyle = NSBezelStyleRounded,
  NSSmallSquareBezelStyle = NSBezelStyleSmallSquare,
};

class NSButton : public NSControl {
public:
  explicit NSButton(NSRect frame = NSRect{}) : NSControl(frame) {}

  NSRef<CFStringRef> title() const { return cell()->title(); }
  void setTitle(CFStringRef title) { setStringValue(title); }
  NSButtonType buttonType() const { return cell()->buttonType(); }
  void setButtonType(NSButtonType type) { cell()->setButtonType(type); }
  NSBezelStyle bezelStyle() const { return bezelStyle_; }
  void setBezelStyle(NSBezelStyle style) { bezelStyle_ = style; }
  NSControlStateValue state() const { return cell()->state(); }
  void setState(NSControlStateValue state);
  // "\r" makes the default button, "\x1b" the cancel button.
  const std::u16string &keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(CFStringRef key);
  NSEventModifierFlags keyEquivalentModifierMask() const { return keyEquivalentModifierMask_; }
  void setKeyEquivalentModifierMask(NSEventModifierFlags mask) {
    keyEquivalentModifierMask_ = mask;
  }
  bool isHighlighted() const { return highlighted_; }

  // Check boxes toggle, radio buttons turn on, then the action is sent.
  void performClick(NSObject *sender) override;
  void mouseDown(NSEvent *event) override;
  void mouseUp(NSEvent *event) override;
  bool performKeyEquivalent(NSEvent *event) override;
  bool locatePartTitled(const std::u16string &title, NSPoint *point) const override;
  void drawRect(NSRect dirtyRect) override;

private:
  NSBezelStyle bezelStyle_ = NSBezelStyleRounded;
  std::u16string keyEquivalent_;
  NSEventModifierFlags keyEquivalentModifierMask_ = 0;
  bool highlighted_ = false;
};
