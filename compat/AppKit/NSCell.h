// Stands in for AppKit's NSCell and NSButtonCell: the title, state, tag and formatter of a
// control or of one cell of a matrix.
#pragma once

#include <AppKit/NSFormatter.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

#include <string>

// Defines the plain values behind a control: its cell holds title, state, tag, button type and
// formatter, and the enumerations give the values these take. The setters only store, so redrawing
// and the effect of a click are left to the control, as in NSButton.
typedef NSInteger NSControlStateValue;
constexpr NSControlStateValue NSControlStateValueOff = 0;
constexpr NSControlStateValue NSControlStateValueOn = 1;
constexpr NSControlStateValue NSOffState = NSControlStateValueOff;
constexpr NSControlStateValue NSOnState = NSControlStateValueOn;

enum NSTextAlignment : NSInteger {
  NSTextAlignmentLeft = 0,
  NSTextAlignmentRight = 1,
  NSTextAlignmentCenter = 2,
  // The value 3 is skipped, so these values do not form an unbroken range.
  NSTextAlignmentNatural = 4,
  NSLeftTextAlignment = NSTextAlignmentLeft,
  NSRightTextAlignment = NSTextAlignmentRight,
  NSCenterTextAlignment = NSTextAlignmentCenter,
};

// NSButton::performClick chooses by these values: 1, 2, 3 and 6 toggle the state, 4 only turns it
// on, and the rest leave it alone.
enum NSButtonType : NSUInteger {
  NSButtonTypeMomentaryLight = 0,
  NSButtonTypePushOnPushOff = 1,
  NSButtonTypeToggle = 2,
  NSButtonTypeSwitch = 3,
  NSButtonTypeRadio = 4,
  NSButtonTypeMomentaryChange = 5,
  NSButtonTypeOnOff = 6,
  NSButtonTypeMomentaryPushIn = 7,
  NSMomentaryPushInButton = NSButtonTypeMomentaryPushIn,
  NSSwitchButton = NSButtonTypeSwitch,
  NSRadioButton = NSButtonTypeRadio,
};

class NSCell : public NSObject {
public:
  NSCell() = default;
  explicit NSCell(CFStringRef title);

  NSRef<CFStringRef> title() const;
  void setTitle(CFStringRef title);
  const std::u16string &titleUnits() const { return title_; }
  // Takes the string by value and moves it in, so a caller passing a temporary avoids a copy.
  void setTitleUnits(std::u16string title) { title_ = std::move(title); }
  NSControlStateValue state() const { return state_; }
  // Stores the value without a range check or a redraw; NSButton::setState adds the redraw.
  void setState(NSControlStateValue state) { state_ = state; }
  NSInteger tag() const { return tag_; }
  void setTag(NSInteger tag) { tag_ = tag; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  NSButtonType buttonType() const { return buttonType_; }
  void setButtonType(NSButtonType type) { buttonType_ = type; }
  NSFormatter *formatter() const { return formatter_.get(); }
  void setFormatter(NSFormatter *formatter) {
    // Retained, so the cell keeps the formatter alive for as long as it refers to it.
    formatter_ = NSRef<NSFormatter *>::retain(formatter);
  }
  bool wraps() const { return wraps_; }
  void setWraps(bool flag) { wraps_ = flag; }
  bool usesSingleLineMode() const { return usesSingleLineMode_; }
  void setUsesSingleLineMode(bool flag) { usesSingleLineMode_ = flag; }
  // A copy with the same settings, as a matrix makes its cells from its prototype.
  NSRef<NSCell *> copy() const;

private:
  std::u16string title_;
  NSControlStateValue state_ = NSControlStateValueOff;
  NSInteger tag_ = 0;
  bool enabled_ = true;
  bool wraps_ = false;
  bool usesSingleLineMode_ = false;
  // With this default a click leaves the state unchanged until another button type is set.
  NSButtonType buttonType_ = NSButtonTypeMomentaryPushIn;
  NSRef<NSFormatter *> formatter_;
};

// The same type under a second name, so a cast or an overload cannot tell the two apart.
typedef NSCell NSButtonCell;
