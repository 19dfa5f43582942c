// The Pasteboard Manager: items, flavours, flags and data read back as put, promises kept at
// once, late within a driven wait, or never, and the paste location.
#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exercises one named pasteboard through two references: put writes through the writer, and copy
// reads through the reader. A flavour put with null data is a promise, and copying it calls the
// keeper, which either puts the data or leaves the promise open. For late delivery a driven tick
// clock calls tickPassed, which finds its keeper through the shared activeKeeper pointer. A test
// therefore sets the keeper and that pointer before it drives the clock, and clears the pointer
// before its local keepers go away. The store is reset before and after each test.
CFStringRef text(const char *utf8) {
  return CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8);
}

// An empty string gives data of length zero, not null, so put can tell an empty flavour from a
// promise.
CFDataRef bytes(const std::string &data) {
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(data.data()),
                      static_cast<CFIndex>(data.size()));
}

std::string contents(CFDataRef data) {
  return std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(data)),
                     static_cast<size_t>(CFDataGetLength(data)));
}

class PasteboardTest : public ::testing::Test {
protected:
  void SetUp() override {
    TBXPasteboardResetStore();
    CFStringRef name = text("drag-test");
    ASSERT_EQ(PasteboardCreate(name, &writer), noErr);
    // The same name as the writer's, so both references reach the same items.
    ASSERT_EQ(PasteboardCreate(name, &reader), noErr);
    CFRelease(name);
  }
  void TearDown() override {
    CFRelease(writer);
    CFRelease(reader);
    // Takes tickPassed off the clock, so no later test is driven by it.
    TBXDriveTickClock(nullptr, nullptr);
    TBXPasteboardResetStore();
  }
  // Null data makes a promise, while "" stores an empty value.
  void put(PasteboardItemID item, const char *type, const char *data,
           PasteboardFlavorFlags flags = kPasteboardFlavorNoFlags) {
    CFStringRef flavor = text(type);
    CFDataRef value = data ? bytes(data) : nullptr;
    EXPECT_EQ(PasteboardPutItemFlavor(writer, item, flavor, value, flags), noErr);
    if (value)
      CFRelease(value);
    CFRelease(flavor);
  }
  // The text in out changes only when data arrives; after an error it still holds what an earlier
  // call left there.
  OSStatus copy(PasteboardItemID item, const char *type, std::string *out) {
    CFStringRef flavor = text(type);
    CFDataRef data = nullptr;
    const OSStatus status = PasteboardCopyItemFlavorData(reader, item, flavor, &data);
    CFRelease(flavor);
    if (data) {
      *out = contents(data);
      CFRelease(data);
    }
    return status;
  }

  PasteboardRef writer = nullptr;
  PasteboardRef reader = nullptr;
};

TEST_F(PasteboardTest, ItemsFlavoursFlagsAndDataReadBackThroughAnotherReference) {
  // Item identifiers are plain numbers cast to the pointer type; the test only compares them.
  auto *first = reinterpret_cast<PasteboardItemID>(11);
  auto *second = reinterpret_cast<PasteboardItemID>(22);
  put(first, "public.utf8-plain-text", "hello", kPasteboardFlavorSenderOnly);
  put(first, "public.data", "");
  put(second, "public.file-url", "file:///tmp/x");
  // The first call reports the puts made through the writer; the second finds nothing new since
  // and answers 0.
  EXPECT_EQ(PasteboardSynchronize(reader), kPasteboardModified);
  EXPECT_EQ(PasteboardSynchronize(reader), 0u);
  ItemCount count = 0;
  EXPECT_EQ(PasteboardGetItemCount(reader, &count), noErr);
  EXPECT_EQ(count, 2u);
  PasteboardItemID identifier = nullptr;
  EXPECT_EQ(PasteboardGetItemIdentifier(reader, 1, &identifier), noErr);
  EXPECT_EQ(identifier, first);
  // Indexes run from 1 to the item count, so with two items both 3 and 0 are out of range.
  EXPECT_EQ(PasteboardGetItemIdentifier(reader, 3, &identifier), badPasteboardIndexErr);
  EXPECT_EQ(PasteboardGetItemIdentifier(reader, 0, &identifier), badPasteboardIndexErr);
  CFArrayRef flavors = nullptr;
  ASSERT_EQ(PasteboardCopyItemFlavors(reader, first, &flavors), noErr);
  ASSERT_EQ(CFArrayGetCount(flavors), 2);
  // Flavours come back in the order they were put.
  EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(flavors, 0), CFSTR("public.utf8-plain-text")));
  EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(flavors, 1), CFSTR("public.data")));
  CFRelease(flavors);
  PasteboardFlavorFlags flags = 0;
  EXPECT_EQ(PasteboardGetItemFlavorFlags(reader, first, CFSTR("public.utf8-plain-text"), &flags),
            noErr);
  EXPECT_EQ(flags, static_cast<PasteboardFlavorFlags>(kPasteboardFlavorSenderOnly));
  std::string data;
  EXPECT_EQ(copy(first, "public.utf8-plain-text", &data), noErr);
  EXPECT_EQ(data, "hello");
  // A known item without the flavour and an unknown item give different errors.
  EXPECT_EQ(copy(second, "public.utf8-plain-text", &data), badPasteboardFlavorErr);
  EXPECT_EQ(copy(reinterpret_cast<PasteboardItemID>(33), "public.data", &data),
            badPasteboardItemErr);
  // The item already holds data for this flavour, so a second put is refused, even one that only
  // promises.
  CFStringRef flavor = text("public.data");
  EXPECT_EQ(PasteboardPutItemFlavor(writer, first, flavor, nullptr, 0),
            duplicatePasteboardFlavorErr);
  CFRelease(flavor);
  EXPECT_EQ(PasteboardClear(writer), noErr);
  EXPECT_EQ(PasteboardGetItemCount(reader, &count), noErr);
  EXPECT_EQ(count, 0u);
}

// A keeper that delivers after a number of driven ticks, or never.
struct Keeper {
  int askedTimes = 0;
  int deliverAfterTicks = 0; // 0 at once, < 0 never
  PasteboardRef pasteboard = nullptr;
  PasteboardItemID item = nullptr;
  // The tick of the first request, from which deliverAfterTicks is counted.
  UInt32 askedAt = 0;
};
// The tick callback is registered with a null context and finds the keeper here. It points to a
// local of the running test.
Keeper *activeKeeper = nullptr;

void deliver(Keeper &keeper) {
  CFDataRef data = bytes("file:///tmp/drop/Report.pdf");
  PasteboardPutItemFlavor(keeper.pasteboard, keeper.item,
                          CFSTR("com.apple.pasteboard.promised-file-url"), data, 0);
  CFRelease(data);
}

// Answers noErr even when it delivers nothing; the copy that asked then still ends in
// badPasteboardFlavorErr.
OSStatus keepPromise(PasteboardRef pasteboard, PasteboardItemID item, CFStringRef, void *context) {
  auto &keeper = *static_cast<Keeper *>(context);
  // Only the first request sets the start. Repeated requests would otherwise push the delivery
  // back each time.
  if (keeper.askedTimes++ == 0)
    keeper.askedAt = TickCount();
  keeper.pasteboard = pasteboard;
  keeper.item = item;
  if (keeper.deliverAfterTicks == 0)
    deliver(keeper);
  return noErr;
}

void tickPassed(UInt32 tickCount, void *) {
  // Equality lets the delivery happen on one tick only: asked at 1000 with 120 to wait, it comes
  // at 1120. The unsigned difference also holds when the counter wraps. The keeper must be asked
  // before the clock is driven, as askedAt is 0 until then.
  if (activeKeeper && activeKeeper->deliverAfterTicks > 0 &&
      tickCount - activeKeeper->askedAt == static_cast<UInt32>(activeKeeper->deliverAfterTicks))
    deliver(*activeKeeper);
}

TEST_F(PasteboardTest, PromisesAreKeptAtOnceLateOrNever) {
  auto *item = reinterpret_cast<PasteboardItemID>(5);
  put(item, "com.apple.pasteboard.promised-file-url", nullptr);
  PasteboardFlavorFlags flags = 0;
  EXPECT_EQ(PasteboardGetItemFlavorFlags(reader, item,
                                         CFSTR("com.apple.pasteboard.promised-file-url"), &flags),
            noErr);
  // put passed no flags, so the promised flag comes from the null data.
  EXPECT_TRUE(flags & kPasteboardFlavorPromised);
  std::string data;
  // No keeper is set yet, so nobody can supply the data.
  EXPECT_EQ(copy(item, "com.apple.pasteboard.promised-file-url", &data), badPasteboardFlavorErr);

  Keeper never;
  never.deliverAfterTicks = -1;
  PasteboardSetPromiseKeeper(writer, keepPromise, &never);
  activeKeeper = &never;
  TBXDriveTickClock(tickPassed, nullptr);
  EXPECT_EQ(copy(item, "com.apple.pasteboard.promised-file-url", &data), badPasteboardFlavorErr);
  const UInt32 start = TickCount();
  // Each Delay(1) moves the driven clock by one tick, which makes the difference exactly 300.
  for (int tick = 0; tick < 300; ++tick)
    Delay(1, nullptr);
  EXPECT_EQ(TickCount() - start, 300u);
  EXPECT_EQ(copy(item, "com.apple.pasteboard.promised-file-url", &data), badPasteboardFlavorErr);

  Keeper late;
  late.deliverAfterTicks = 120;
  PasteboardSetPromiseKeeper(writer, keepPromise, &late);
  activeKeeper = &late;
  // This first request fixes askedAt, so the 120 ticks start before the loop does.
  EXPECT_EQ(copy(item, "com.apple.pasteboard.promised-file-url", &data), badPasteboardFlavorErr);
  int waited = 0;
  // The limit of 300 ends the loop if the data never comes.
  while (copy(item, "com.apple.pasteboard.promised-file-url", &data) != noErr && waited < 300) {
    Delay(1, nullptr);
    ++waited;
  }
  EXPECT_EQ(waited, 120);
  EXPECT_EQ(data, "file:///tmp/drop/Report.pdf");
  // One request before the loop and one for each of the 120 failed copies in it make 121; the copy
  // that succeeds finds the data and does not ask.
  EXPECT_EQ(late.askedTimes, 121);
  const int askedBefore = late.askedTimes;
  EXPECT_EQ(copy(item, "com.apple.pasteboard.promised-file-url", &data), noErr);
  EXPECT_EQ(late.askedTimes, askedBefore) << "a kept promise is not asked for again";
  // The keepers are locals and end with this test, while the clock is still driven until TearDown.
  activeKeeper = nullptr;
}

TEST_F(PasteboardTest, ThePasteLocationIsSharedByTheNamedPasteboard) {
  CFURLRef location = CFURLCreateWithString(nullptr, CFSTR("file:///tmp/paste/"), nullptr);
  EXPECT_EQ(PasteboardSetPasteLocation(writer, location), noErr);
  // The reader still gets the location after this release, so the pasteboard does not depend on
  // the caller's reference.
  CFRelease(location);
  CFURLRef read = nullptr;
  EXPECT_EQ(PasteboardCopyPasteLocation(reader, &read), noErr);
  // Stops here on null, since CFURLGetString and CFRelease below need a real URL.
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(CFEqual(CFURLGetString(read), CFSTR("file:///tmp/paste/")));
  CFRelease(read);
}

} // namespace
