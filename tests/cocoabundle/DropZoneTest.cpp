// The drop zone laid over fake host windows built from AppKit stand-in classes of the host's
// class names (and of the view library's scroll-view classes, looked up by name only): which
// view carries it, its frame, its settings and drag types, and its removal.
#include "cocoabundle/dropzone/DropZone.h"
#include "cocoabundle/dropzone/DragDropImageView.h"

#include "tests/cocoabundle/HostWindowFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tbx_test;

// Installs zones in fake host windows and checks the view that carries them, their frame,
// settings, drag types and reference counts. A test builds a window, fills a record with
// recordFor, calls installDropZone and finds the new view in the record's dropZoneView, which
// removeDropZone later takes. No drag is played here, so the two callbacks serve only as addresses
// to compare. typesOf turns the registered types into strings in their order, a null array giving
// an empty list.
std::vector<std::string> typesOf(CFArrayRef types) {
  std::vector<std::string> names;
  for (CFIndex index = 0; types != nullptr && index < CFArrayGetCount(types); ++index) {
    char name[256] = {};
    CFStringGetCString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(types, index)), name,
                       sizeof name, kCFStringEncodingUTF8);
    names.emplace_back(name);
  }
  return names;
}

int32_t onDrop(void *, CFStringRef) {
  return 0;
}
int32_t onMailDrag(const char *, void *, CFMutableStringRef, CFStringRef *) {
  return 0;
}

class DropZone : public ::testing::Test {
protected:
  // The host windows are locals of the tests, so by now they should all have gone; one left over
  // could be picked up as the host by the next test.
  void TearDown() override { EXPECT_TRUE(NSApp->windows().empty()); }

  // Flags not set here stay zero, and the result string and track data point at the fixture's own
  // members, so a test can compare them by address.
  varnel::DragHandlerInitRecord recordFor(int32_t code, bool scrolled) {
    varnel::DragHandlerInitRecord record{};
    record.hostVersionCode = code;
    record.resultText = result_.get();
    record.trackData = &trackData_;
    record.insideScrolledContent = scrolled ? 1 : 0;
    return record;
  }
  vn7::DragDropImageView *zoneOf(const varnel::DragHandlerInitRecord &record) {
    return static_cast<vn7::DragDropImageView *>(record.dropZoneView);
  }

  NSRef<CFMutableStringRef> result_ =
      NSRef<CFMutableStringRef>::adopt(CFStringCreateMutable(nullptr, 0));
  int trackData_ = 0;
};

TEST_F(DropZone, TheHostViewDependsOnTheVersionCodeAndTheScrolledContentFlag) {
  for (const int32_t code : {16000, 17000, 18000, 15000}) {
    for (const bool scrolled : {false, true}) {
      SCOPED_TRACE(std::to_string(code) + (scrolled ? " scrolled" : ""));
      // Codes 17000 and 18000 look for the host view in the three-panel layout; a plain one gives
      // 17000 no zone, as the next test shows.
      const Layout layout = code == 17000 || code == 18000 ? Layout::threePanels : Layout::plain;
      // A plain NSWindow is accepted only as the main window, while a TbDocWindowCocoa is found by
      // its class without being main. Both ways must lead to the same view.
      for (const bool asMainWindow : {true, false}) {
        HostWindow host = asMainWindow ? makeHostWindow<NSWindow>(layout, true)
                                       : makeHostWindow<TbDocWindowCocoa>(layout, true);
        // Without a main window, the first window of the host's class is taken.
        NSRef<NSWindow *> other =
            NSObject::make<NSWindow>(NSRect{NSPoint{0, 0}, NSSize{10, 10}}, NSWindowStyleMaskTitled,
                                     NSBackingStoreBuffered, false);
        // Done after the second window exists, so that the host is the main window when the zone
        // is installed.
        if (asMainWindow)
          host.window->makeKeyAndOrderFront(nullptr);
        varnel::DragHandlerInitRecord record = recordFor(code, scrolled);
        // The y of 0 discards the whole rectangle, not just its origin: neither the x of 100 nor
        // the size of 50 by 50 shows up in the frame checked below.
        ASSERT_EQ(vn7::installDropZone(onDrop, &record, {100, 0, 50, 50}), 0);
        // Code 15000 stays on the top-level view even when the scrolled flag is set.
        const bool intoScroll = scrolled && code != 15000;
        NSView *expected = intoScroll ? host.flipped : host.topLevel;
        vn7::DragDropImageView *zone = zoneOf(record);
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(zone->superview(), expected);
        EXPECT_EQ(zone->window(), host.window.get());
        EXPECT_EQ(zone->currentTbsWindow(), host.window.get());
        // Bounds whose origin's y is 0 are ignored: the host view's frame less a margin.
        const double margin = code == 16000 || code == 17000 ? 2 : 16;
        // The margin is 2 for 16000 and 17000 and 16 for 15000 and 18000. It comes off the width
        // and the height, while x stays that of the host view.
        const NSRect hostFrame = intoScroll ? kFlippedFrame : kTopLevelFrame;
        EXPECT_EQ(zone->frame().origin.x, hostFrame.origin.x);
        EXPECT_EQ(zone->frame().size.width, hostFrame.size.width - margin);
        EXPECT_EQ(zone->frame().size.height, hostFrame.size.height - margin);
        // This extra reference keeps the view readable after its removal; a count of 1 at the end
        // then means that nobody else still holds it.
        NSRef<NSView *> watched = NSRef<NSView *>::retain(zone);
        EXPECT_EQ(vn7::removeDropZone(zone), 0);
        EXPECT_EQ(watched->superview(), nullptr);
        EXPECT_EQ(watched->retainCount(), 1);
      }
    }
  }
}

TEST_F(DropZone, NamedClassesMatchExactlyAndMissingViewsGiveNoZone) {
  {
    // Only the class of the top-level view differs from a set-up that works with 16000, so the
    // failure comes from the class name not matching. The y of 10 keeps the bounds fallback out of
    // it.
    HostWindow host = makeHostWindow<TbDocWindowCocoa, CustomTopLevelView>(Layout::plain, false);
    varnel::DragHandlerInitRecord record = recordFor(16000, false);
    EXPECT_EQ(vn7::installDropZone(onDrop, &record, {0, 10, 20, 20}), -5600);
    EXPECT_EQ(record.dropZoneView, nullptr);
  }
  {
    // A window of another class that is not the main window is not the host's.
    HostWindow host = makeHostWindow<NSWindow>(Layout::plain, false);
    varnel::DragHandlerInitRecord record = recordFor(16000, false);
    EXPECT_EQ(vn7::installDropZone(onDrop, &record, {0, 10, 20, 20}), -5600);
  }
  {
    HostWindow host = makeHostWindow<TbDocWindowCocoa>(Layout::plain, true);
    varnel::DragHandlerInitRecord record = recordFor(17000, false);
    EXPECT_EQ(vn7::installDropZone(onDrop, &record, {0, 10, 20, 20}), -5600);
  }
  {
    // With the scrolled flag set and no scrolled content to go into, the install fails instead of
    // falling back to the top-level view.
    HostWindow host = makeHostWindow<TbDocWindowCocoa>(Layout::threePanels, false);
    varnel::DragHandlerInitRecord record = recordFor(18000, true);
    EXPECT_EQ(vn7::installDropZone(onDrop, &record, {0, 10, 20, 20}), -5600);
  }
  // The windows above went with their blocks, so this install finds no window at all.
  varnel::DragHandlerInitRecord record = recordFor(16000, false);
  EXPECT_EQ(vn7::installDropZone(onDrop, &record, {0, 10, 20, 20}), -5600);
}

TEST_F(DropZone, TheZoneKeepsTheRecordsSettingsAndRegistersItsDragTypes) {
  HostWindow host = makeHostWindow<TbDocWindowCocoa>(Layout::plain, false);
  // Both passes share one window, which works because each removes its zone before the next
  // install.
  for (const bool more : {false, true}) {
    varnel::DragHandlerInitRecord record = recordFor(16000, false);
    // The two flags are set to opposite values, so a zone that mixed them up would fail in both
    // passes.
    record.useCopyCursor = more ? 0 : 1;
    record.allowMoreDragTypes = more ? 1 : 0;
    record.readDropPasteboard = onMailDrag;
    ASSERT_EQ(vn7::installDropZone(onDrop, &record, {10, 20, 30, 40}), 0);
    vn7::DragDropImageView *zone = zoneOf(record);
    // With a y other than 0 the rectangle is used exactly as given, without a margin.
    EXPECT_EQ(zone->frame().origin.x, 10);
    EXPECT_EQ(zone->frame().origin.y, 20);
    EXPECT_EQ(zone->frame().size.width, 30);
    EXPECT_EQ(zone->frame().size.height, 40);
    EXPECT_TRUE(zone->isAlive());
    EXPECT_FALSE(zone->isHighlighted());
    EXPECT_EQ(zone->useCopyCursor(), !more);
    EXPECT_EQ(zone->allowMoreDragTypes(), more);
    EXPECT_EQ(zone->trackData(), &trackData_);
    // Compared by pointer: the zone writes to the caller's own string, not to a copy.
    EXPECT_EQ(zone->resultString(), result_.get());
    EXPECT_EQ(zone->dropCallback(), &onDrop);
    EXPECT_EQ(zone->mailDragCallback(), &onMailDrag);
    // The order counts, since whole lists are compared: two types without the flag, four with it.
    std::vector<std::string> expected{"NSFilenamesPboardType", "public.folder"};
    if (more) {
      expected.emplace_back("com.apple.pasteboard.promised-file-url");
      expected.emplace_back("public.data");
    }
    EXPECT_EQ(typesOf(zone->registeredDraggedTypes()), expected);
    vn7::removeDropZone(zone);
  }
}

TEST_F(DropZone, RemovingTheZoneTakesItDownOrOnlyMarksItDeadOnceItsWindowHasGone) {
  // Removing nothing counts as success.
  EXPECT_EQ(vn7::removeDropZone(nullptr), 0);
  HostWindow host = makeHostWindow<TbDocWindowCocoa>(Layout::plain, false);
  varnel::DragHandlerInitRecord record = recordFor(16000, false);
  ASSERT_EQ(vn7::installDropZone(onDrop, &record, {0, 10, 20, 20}), 0);
  NSRef<NSView *> watched = NSRef<NSView *>::retain(zoneOf(record));
  // Three references: this one, the superview's, and the one the install holds until
  // removeDropZone gives it up.
  EXPECT_EQ(watched->retainCount(), 3);
  EXPECT_EQ(vn7::removeDropZone(record.dropZoneView), 0);
  EXPECT_EQ(watched->superview(), nullptr);
  EXPECT_EQ(watched->registeredDraggedTypes(), nullptr);
  EXPECT_FALSE(static_cast<vn7::DragDropImageView *>(watched.get())->isAlive());
  EXPECT_EQ(watched->retainCount(), 1);

  // Its window gone, the view is only unregistered and marked dead where it is.
  record = recordFor(16000, false);
  ASSERT_EQ(vn7::installDropZone(onDrop, &record, {0, 10, 20, 20}), 0);
  watched = NSRef<NSView *>::retain(zoneOf(record));
  // Keeps the host view, and with it the zone's superview, alive when the window is destroyed on
  // the next line.
  NSRef<NSView *> keptHostView = NSRef<NSView *>::retain(host.topLevel);
  host.window.reset();
  EXPECT_EQ(watched->window(), nullptr);
  EXPECT_EQ(static_cast<vn7::DragDropImageView *>(watched.get())->currentTbsWindow(), nullptr);
  EXPECT_EQ(vn7::removeDropZone(record.dropZoneView), 0);
  EXPECT_EQ(watched->superview(), keptHostView.get());
  EXPECT_EQ(watched->registeredDraggedTypes(), nullptr);
  EXPECT_FALSE(static_cast<vn7::DragDropImageView *>(watched.get())->isAlive());
  // One fewer than after the install: removal gave up the install's reference, but the host view
  // still holds the zone as a subview, next to the reference here.
  EXPECT_EQ(watched->retainCount(), 2);
}

} // namespace
