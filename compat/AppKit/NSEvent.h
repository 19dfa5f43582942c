// Stands in for AppKit's NSEvent: the mouse, scroll-wheel, tracking and key events the user-action
// driver makes.
#pragma once

#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

#include <string>

class NSWindow;

typedef NSUInteger NSEventModifierFlags;
enum : NSEventModifierFlags {
  NSEventModifierFlagCapsLock = 1ul << 16,
  NSEventModifierFlagShift = 1ul << 17,
  NSEventModifierFlagControl = 1ul << 18,
  NSEventModifierFlagOption = 1ul << 19,
  NSEventModifierFlagCommand = 1ul << 20,
  NSEventModifierFlagNumericPad = 1ul << 21,
  NSEventModifierFlagHelp = 1ul << 22,
  NSEventModifierFlagFunction = 1ul << 23,
  NSEventModifierFlagDeviceIndependentFlagsMask = 0xffff0000ul,
};

// Where a scroll or trackpad gesture stands.
typedef NSUInteger NSEventPhase;
enum : NSEventPhase {
  NSEventPhaseNone = 0,
  NSEventPhaseBegan = 1ul << 0,
  NSEventPhaseStationary = 1ul << 1,
  NSEventPhaseChanged = 1ul << 2,
  NSEventPhaseEnded = 1ul << 3,
  NSEventPhaseCancelled = 1ul << 4,
  NSEventPhaseMayBegin = 1ul << 5,
};

// The axis of a gesture, or of a view that floats over a scroll view's document.
enum NSEventGestureAxis : NSInteger {
  NSEventGestureAxisNone = 0,
  NSEventGestureAxisHorizontal = 1,
  NSEventGestureAxisVertical = 2,
};

enum NSEventType : NSUInteger {
  NSEventTypeLeftMouseDown = 1,
  NSEventTypeLeftMouseUp = 2,
  NSEventTypeRightMouseDown = 3,
  NSEventTypeRightMouseUp = 4,
  NSEventTypeMouseMoved = 5,
  NSEventTypeMouseEntered = 8,
  NSEventTypeMouseExited = 9,
  NSEventTypeKeyDown = 10,
  NSEventTypeKeyUp = 11,
  NSEventTypeFlagsChanged = 12,
  NSEventTypeScrollWheel = 22,
};

// The characters keys produce, as AppKit reports them.
enum : char16_t {
  NSTabCharacter = 0x09,
  NSCarriageReturnCharacter = 0x0d,
  NSBackTabCharacter = 0x19,
  NSEscapeCharacter = 0x1b,
  NSDeleteCharacter = 0x7f,
};

// What a scroll-wheel event carries beyond its place: the deltas in points (lines for a wheel that
// is not precise), whether they are precise (a trackpad) and where the gesture and its momentum
// stand.
struct NSScrollWheelDeltas {
  CGFloat deltaX = 0;
  CGFloat deltaY = 0;
  bool precise = false;
  NSEventPhase phase = NSEventPhaseNone;
  NSEventPhase momentumPhase = NSEventPhaseNone;
};

class NSEvent : public NSObject {
public:
  NSEvent(NSEventType type, NSPoint locationInWindow, NSEventModifierFlags modifierFlags,
          NSWindow *window, NSInteger clickCount, std::u16string characters)
      : type_(type), location_(locationInWindow), modifierFlags_(modifierFlags), window_(window),
        clickCount_(clickCount), characters_(std::move(characters)) {}
  // A scroll-wheel event at a time in seconds since the system started.
  NSEvent(NSPoint locationInWindow, NSEventModifierFlags modifierFlags, NSWindow *window,
          const NSScrollWheelDeltas &wheel, double timestamp)
      : type_(NSEventTypeScrollWheel), location_(locationInWindow), modifierFlags_(modifierFlags),
        window_(window), clickCount_(0), wheel_(wheel), timestamp_(timestamp) {}
  // An event with no place, such as the empty one a view makes to pass to its own handlers.
  NSEvent() : NSEvent(NSEventTypeMouseMoved, NSPoint{0, 0}, 0, nullptr, 0, u"") {}

  NSEventType type() const { return type_; }
  NSPoint locationInWindow() const { return location_; }
  NSEventModifierFlags modifierFlags() const { return modifierFlags_; }
  NSWindow *window() const { return window_; }
  NSInteger clickCount() const { return clickCount_; }
  const std::u16string &characters() const { return characters_; }
  const std::u16string &charactersIgnoringModifiers() const { return characters_; }
  double timestamp() const { return timestamp_; }
  CGFloat scrollingDeltaX() const { return wheel_.deltaX; }
  CGFloat scrollingDeltaY() const { return wheel_.deltaY; }
  bool hasPreciseScrollingDeltas() const { return wheel_.precise; }
  NSEventPhase phase() const { return wheel_.phase; }
  NSEventPhase momentumPhase() const { return wheel_.momentumPhase; }

  // The modifier keys held now (the driver's held keys, which the key map reports too).
  static NSEventModifierFlags modifierFlagsNow();
  // Where the pointer is, in screen coordinates (where the driver last moved it).
  static NSPoint mouseLocation();

private:
  NSEventType type_;
  NSPoint location_;
  NSEventModifierFlags modifierFlags_;
  NSWindow *window_;
  NSInteger clickCount_;
  std::u16string characters_;
  NSScrollWheelDeltas wheel_;
  double timestamp_ = 0;
};
