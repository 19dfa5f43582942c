// Stands in for AppKit's NSEvent: the mouse and key events the user-action driver makes.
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

class NSEvent : public NSObject {
public:
  NSEvent(NSEventType type, NSPoint locationInWindow, NSEventModifierFlags modifierFlags,
          NSWindow *window, NSInteger clickCount, std::u16string characters)
      : type_(type), location_(locationInWindow), modifierFlags_(modifierFlags), window_(window),
        clickCount_(clickCount), characters_(std::move(characters)) {}

  NSEventType type() const { return type_; }
  NSPoint locationInWindow() const { return location_; }
  NSEventModifierFlags modifierFlags() const { return modifierFlags_; }
  NSWindow *window() const { return window_; }
  NSInteger clickCount() const { return clickCount_; }
  const std::u16string &characters() const { return characters_; }
  const std::u16string &charactersIgnoringModifiers() const { return characters_; }

  // The modifier keys held now (the driver's held keys, which the key map reports too).
  static NSEventModifierFlags modifierFlagsNow();

private:
  NSEventType type_;
  NSPoint location_;
  NSEventModifierFlags modifierFlags_;
  NSWindow *window_;
  NSInteger clickCount_;
  std::u16string characters_;
};
