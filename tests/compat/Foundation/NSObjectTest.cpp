// The ownership rule: NSRef, NSObject subclasses in Core Foundation collections, and the
// bridged classes' methods.
#include <Foundation/Foundation.h>

#include <gtest/gtest.h>

namespace {

// Follows reference counts through NSRef, Core Foundation collections and the bridged number, date
// and string classes. The Widget constructor and destructor move this counter up and down, so a
// test can tell that an object was really destroyed once the last reference went. Tests that read
// it expect to start from 0, so no widget may outlive its test.
int liveWidgets = 0;

class Widget : public NSObject {
public:
  explicit Widget(int number) : number(number) { ++liveWidgets; }
  ~Widget() override { --liveWidgets; }
  int number;
};

class SwiftNamedWidget : public Widget {
public:
  SwiftNamedWidget() : Widget(0) {}
  std::string className() const override { return "Module.SwiftNamedWidget"; }
};

TEST(NSObjectClassName, IsTheClassNameWithoutNamespacesUnlessAClassGivesItsOwn) {
  EXPECT_EQ(NSObject::make<Widget>(1)->className(), "Widget");
  // Held as the base type, so the name must come from the object's own override and not from the
  // static type.
  const NSRef<NSObject *> asBase = NSObject::make<SwiftNamedWidget>();
  EXPECT_EQ(asBase->className(), "Module.SwiftNamedWidget");
  EXPECT_EQ(NSObject::make<NSObject>()->className(), "NSObject");
}

TEST(NSRef, OwnsOneReferenceAndReleasesItAtTheEndOfItsScope) {
  {
    NSRef<Widget *> widget = NSObject::make<Widget>(7);
    EXPECT_EQ(liveWidgets, 1);
    EXPECT_EQ(CFGetRetainCount(widget.get()), 1);
    NSRef<Widget *> second = widget;
    EXPECT_EQ(CFGetRetainCount(widget.get()), 2);
    // Moving into a reference of the base type hands the count over: it stays at 2 and the source
    // becomes empty.
    NSRef<NSObject *> asBase = std::move(second);
    EXPECT_EQ(CFGetRetainCount(widget.get()), 2);
    EXPECT_FALSE(second);
    EXPECT_EQ(widget->number, 7);
  }
  EXPECT_EQ(liveWidgets, 0);
}

TEST(NSRef, AdoptTakesOverACreateResultAndRetainKeepsAGetResult) {
  CFStringRef created = CFStringCreateWithCString(nullptr, "x", kCFStringEncodingUTF8);
  {
    NSRef<CFStringRef> adopted = NSRef<CFStringRef>::adopt(created);
    EXPECT_EQ(CFGetRetainCount(created), 1);
    // retain adds a count of its own, where adopt above left the one from the Create call
    // unchanged.
    NSRef<CFStringRef> kept = NSRef<CFStringRef>::retain(created);
    EXPECT_EQ(CFGetRetainCount(created), 2);
    // release gives up ownership without lowering the count, so whoever receives the pointer owes
    // a CFRelease.
    CFStringRef handedOut = kept.release();
    EXPECT_EQ(CFGetRetainCount(created), 2);
    CFRelease(handedOut);
    EXPECT_EQ(CFGetRetainCount(created), 1);
  }
}

TEST(NSObject, LivesInCoreFoundationCollectionsLikeAnyObject) {
  {
    NSRef<Widget *> widget = NSObject::make<Widget>(1);
    NSRef<CFArrayRef> array = NSArray::arrayWithObjects({widget.get()});
    EXPECT_EQ(CFGetRetainCount(widget.get()), 2);
    // Drops the count from 2 to 1, leaving the array as the only owner.
    widget.reset();
    EXPECT_EQ(liveWidgets, 1) << "the array keeps it";
    EXPECT_EQ(static_cast<const Widget *>(NSArray::objectAtIndex(array.get(), 0))->number, 1);
  }
  EXPECT_EQ(liveWidgets, 0);
}

TEST(NSNumber, AnswersForNumbersAndBooleans) {
  EXPECT_TRUE(NSNumber::boolValue(NSNumber::numberWithBool(YES).get()));
  EXPECT_FALSE(NSNumber::boolValue(kCFBooleanFalse));
  // The value does not fit in 32 bits, so a narrower conversion on the way would change it.
  EXPECT_EQ(NSNumber::longLongValue(NSNumber::numberWithLongLong(-5000000000LL).get()),
            -5000000000LL);
  EXPECT_EQ(NSNumber::longLongValue(CFSTR("12")), 0) << "not a number";
}

TEST(NSDate, CountsFromBothEpochs) {
  // The reference date, 1 January 2001 UTC, lies 978307200 seconds after 1970, which leaves 0.5.
  NSRef<CFDateRef> date = NSDate::dateWithTimeIntervalSince1970(978307200.5);
  EXPECT_DOUBLE_EQ(NSDate::timeIntervalSinceReferenceDate(date.get()), 0.5);
  EXPECT_DOUBLE_EQ(NSDate::timeIntervalSince1970(date.get()), 978307200.5);
}

TEST(NSAutoreleasePool, IsAScopeOnly) {
  NSAutoreleasePool pool;
  NSRef<CFStringRef> string = NSString::stringWithUTF8String("kept");
  // Draining releases nothing the NSRef holds.
  pool.drain();
  EXPECT_EQ(NSString::UTF8String(string.get()), "kept");
}

} // namespace
