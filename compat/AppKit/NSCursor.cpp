// The named cursors, one object each for the life of the process.
#include <AppKit/NSCursor.h>

NSCursor *NSCursor::arrowCursor() {
  static NSCursor *cursor = NSObject::make<NSCursor>("arrow").release();
  return cursor;
}

NSCursor *NSCursor::pointingHandCursor() {
  static NSCursor *cursor = NSObject::make<NSCursor>("pointingHand").release();
  return cursor;
}

NSCursor *NSCursor::IBeamCursor() {
  static NSCursor *cursor = NSObject::make<NSCursor>("IBeam").release();
  return cursor;
}
