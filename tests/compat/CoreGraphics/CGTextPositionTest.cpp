// The text position of a context, which saving and restoring leave alone, and paths made of a
// rectangle.
#include <CoreGraphics/CoreGraphics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The position is set between the save and the restore. If it belonged to the saved state, the
// restore would bring back zero instead of (10, 150.5). The log is attached before the first read
// of the position, and its expected lines hold no entry for reads.
TEST(CGTextPosition, IsKeptOutsideTheSavedStateAndLogged) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context = CGBitmapContextCreate(
      nullptr, 4, 4, 8, 16, space, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGColorSpaceRelease(space);
  std::vector<std::string> log;
  TBXCGContextSetCallLog(context, &log);
  EXPECT_TRUE(CGPointEqualToPoint(CGContextGetTextPosition(context), CGPointZero));
  CGContextSaveGState(context);
  CGContextSetTextPosition(context, 10, 150.5);
  CGContextRestoreGState(context);
  EXPECT_TRUE(CGPointEqualToPoint(CGContextGetTextPosition(context), CGPointMake(10, 150.5)));
  TBXCGContextAppendToCallLog(context, "drawn by another stand-in");
  EXPECT_EQ(
      log, (std::vector<std::string>{"CGContextSaveGState()", "CGContextSetTextPosition(10, 150.5)",
                                     "CGContextRestoreGState()", "drawn by another stand-in"}));
  // The context writes through a pointer to the local vector, so the log is detached before the
  // context is released.
  TBXCGContextSetCallLog(context, nullptr);
  CGContextRelease(context);
  EXPECT_TRUE(CGPointEqualToPoint(CGContextGetTextPosition(nullptr), CGPointZero));
}

TEST(CGTextPosition, APathOfARectangleHoldsItsCornersMappedByTheTransform) {
  CGPathRef plain = CGPathCreateWithRect(CGRectMake(10, 20, 30, 40), nullptr);
  EXPECT_FALSE(CGPathIsEmpty(plain));
  EXPECT_TRUE(CGRectEqualToRect(CGPathGetBoundingBox(plain), CGRectMake(10, 20, 30, 40)));
  // This maps x to 2x + 5 and y to 100 - y. The x range 10 to 40 becomes 25 to 85, and y 20 to 60
  // becomes 80 down to 40, so the box is (25, 40) with size 60 by 40.
  const CGAffineTransform scaled = CGAffineTransformMake(2, 0, 0, -1, 5, 100);
  CGPathRef mapped = CGPathCreateWithRect(CGRectMake(10, 20, 30, 40), &scaled);
  EXPECT_TRUE(CGRectEqualToRect(CGPathGetBoundingBox(mapped), CGRectMake(25, 40, 60, 40)));
  CGPathRelease(mapped);
  CGPathRelease(plain);
}

} // namespace
