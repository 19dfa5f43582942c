// The accessibility model: walking past ignored objects to ancestors and children, a view's
// unignored children and hit tests, stored attributes, role descriptions, and the log of posted
// notifications and unregistered ids.
#include "AppKitTestSupport.h"

#include <AppKit/NSAccessibilityElement.h>

namespace appkit_test {
namespace {

// Builds small trees of views and bare accessibility elements, then checks what the accessibility
// calls answer about them. Parents, children and hit tests depend on whether an object is ignored,
// so the tests switch that on one object at a time and ask again. Results are compared by object
// address, with lists flattened to plain pointers first. The log of notifications and unregistered
// ids is shared by the whole process, so the fixture empties it before each test, once the base
// set-up has run.
class Accessibility : public AppKitTest {
protected:
  void SetUp() override {
    AppKitTest::SetUp();
    TBXClearAccessibilityLog();
  }
};

// Entries are stored as NSObject pointers, so later comparisons must use the NSObject address of
// an object too. The array retains what it holds.
NSRef<CFMutableArrayRef> arrayOf(std::initializer_list<NSObject *> objects) {
  NSRef<CFMutableArrayRef> array =
      NSRef<CFMutableArrayRef>::adopt(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  for (NSObject *object : objects)
    CFArrayAppendValue(array.get(), object);
  return array;
}

// A null array gives an empty list. The pointers are not retained, so the objects must be kept
// alive elsewhere while they are compared.
std::vector<const void *> entriesOf(CFArrayRef array) {
  std::vector<const void *> entries;
  for (CFIndex index = 0; array != nullptr && index < CFArrayGetCount(array); ++index)
    entries.push_back(CFArrayGetValueAtIndex(array, index));
  return entries;
}

// Shows a missing string as "(nil)", so that it cannot be mistaken for an empty one.
std::string text(const NSRef<CFStringRef> &string) {
  return string ? NSString::UTF8String(string.get()) : "(nil)";
}

TEST_F(Accessibility, IgnoredObjectsArePassedOverForTheirAncestorsAndChildren) {
  NSRef<NSAccessibilityElement *> outer = NSObject::make<NSAccessibilityElement>();
  NSRef<NSView *> ignored = NSObject::make<NSView>();
  NSRef<NSView *> nested = NSObject::make<NSView>();
  // This view has no superview, so the way up to outer is the accessibility parent set here, while
  // nested gets to this view as its subview.
  ignored->setAccessibilityParent(outer.get());
  ignored->addSubview(nested.get());
  EXPECT_FALSE(ignored->isAccessibilityElement()) << "a view is ignored until told otherwise";
  EXPECT_TRUE(outer->isAccessibilityElement());

  // The search starts at nested and passes two ignored views before it reaches outer.
  EXPECT_EQ(NSAccessibilityUnignoredAncestor(nested.get()).get(), outer.get());
  // An object that is not ignored is its own answer.
  EXPECT_EQ(NSAccessibilityUnignoredAncestor(outer.get()).get(), outer.get());
  // With outer ignored as well, nothing is left on the way up and the result is null.
  outer->setAccessibilityElement(false);
  EXPECT_EQ(NSAccessibilityUnignoredAncestor(nested.get()).get(), nullptr);

  // An ignored entry gives way to its own unignored children, in place and in order.
  NSRef<NSAccessibilityElement *> first = NSObject::make<NSAccessibilityElement>();
  NSRef<NSAccessibilityElement *> inner = NSObject::make<NSAccessibilityElement>();
  NSRef<NSAccessibilityElement *> last = NSObject::make<NSAccessibilityElement>();
  NSRef<NSView *> shown = NSObject::make<NSView>();
  shown->setAccessibilityElement(true);
  nested->setAccessibilityChildren(arrayOf({inner.get()}).get());
  ignored->addSubview(shown.get());
  // The ignored view is replaced by what its subviews yield: nested is ignored too and gives
  // inner, then shown stands for itself. The result is first, inner, shown, last.
  NSRef<CFArrayRef> flat =
      NSAccessibilityUnignoredChildren(arrayOf({first.get(), ignored.get(), last.get()}).get());
  // The view is cast to NSObject before it becomes a plain pointer, because its own address need
  // not be the same as that of its NSObject part.
  EXPECT_EQ(entriesOf(flat.get()),
            (std::vector<const void *>{first.get(), inner.get(),
                                       static_cast<NSObject *>(shown.get()), last.get()}));
}

TEST_F(Accessibility, AViewAnswersForItsSubviewsUntilItsChildrenAreSet) {
  NSRef<NSWindow *> window = NSObject::make<NSWindow>(
      NSMakeRect(100, 200, 300, 200), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, false);
  NSRef<NSView *> content = NSObject::make<NSView>(NSMakeRect(0, 0, 300, 200));
  window->setContentView(content.get());
  NSRef<NSView *> back = NSObject::make<NSView>(NSMakeRect(10, 10, 100, 100));
  NSRef<NSView *> front = NSObject::make<NSView>(NSMakeRect(50, 50, 100, 100));
  back->setAccessibilityElement(true);
  front->setAccessibilityElement(true);
  content->addSubview(back.get());
  content->addSubview(front.get());

  // Accessibility frames are in screen coordinates: the window's origin (100, 200) plus the view's
  // (50, 50) gives (150, 250).
  EXPECT_TRUE(NSEqualRects(front->accessibilityFrame(), NSMakeRect(150, 250, 100, 100)));
  // Children are listed in the order they were added, so the frontmost comes last.
  EXPECT_EQ(entriesOf(content->accessibilityChildren().get()),
            (std::vector<const void *>{static_cast<NSObject *>(back.get()),
                                       static_cast<NSObject *>(front.get())}));
  EXPECT_EQ(front->accessibilityParent().get(), nullptr) << "the content view is ignored";
  content->setAccessibilityElement(true);
  EXPECT_EQ(front->accessibilityParent().get(), static_cast<NSObject *>(content.get()));

  // Where the two overlap, the front one answers; outside both, the content view does.
  EXPECT_EQ(content->accessibilityHitTest(NSMakePoint(170, 270)).get(),
            static_cast<NSObject *>(front.get()));
  EXPECT_EQ(content->accessibilityHitTest(NSMakePoint(115, 215)).get(),
            static_cast<NSObject *>(back.get()));
  EXPECT_EQ(content->accessibilityHitTest(NSMakePoint(390, 390)).get(),
            static_cast<NSObject *>(content.get()));
  // A hidden view takes no part in the hit test, so the same point now falls through to the one
  // behind.
  front->setHidden(true);
  EXPECT_EQ(content->accessibilityHitTest(NSMakePoint(170, 270)).get(),
            static_cast<NSObject *>(back.get()));

  // Set children are a copy of the list given.
  NSRef<NSAccessibilityElement *> element = NSObject::make<NSAccessibilityElement>();
  NSRef<CFMutableArrayRef> children = arrayOf({element.get()});
  content->setAccessibilityChildren(children.get());
  CFArrayRemoveValueAtIndex(children.get(), 0);
  // The list that was set replaces the subviews entirely: back and front are no longer reported.
  EXPECT_EQ(entriesOf(content->accessibilityChildren().get()),
            std::vector<const void *>{element.get()});
}

TEST_F(Accessibility, AttributesKeepWhatIsSetAndRolesAreDescribedAsAppKitDoes) {
  NSRef<NSAccessibilityElement *> element = NSObject::make<NSAccessibilityElement>();
  EXPECT_EQ(element->accessibilityRole().get(), nullptr);
  EXPECT_TRUE(element->isAccessibilityEnabled());
  EXPECT_TRUE(element->isAccessibilitySelectorAllowed("accessibilityPerformPress"));
  element->setAccessibilityRole(NSAccessibilityGroupRole);
  EXPECT_EQ(text(element->accessibilityRoleDescription()), "group");
  element->setAccessibilityRole(NSAccessibilityTextFieldRole);
  // The subrole decides the description when there is one, and a description set by hand wins over
  // both.
  element->setAccessibilitySubrole(NSAccessibilitySecureTextFieldSubrole);
  EXPECT_EQ(text(element->accessibilityRoleDescription()), "secure text field");
  element->setAccessibilityRoleDescription(CFSTR("password"));
  EXPECT_EQ(text(element->accessibilityRoleDescription()), "password");
  // A role that is not known has no description, which is null and not an empty string.
  EXPECT_EQ(text(NSAccessibilityRoleDescription(CFSTR("Shape"), nullptr)), "(nil)");

  element->setAccessibilityFrame(NSMakeRect(1, 2, 3, 4));
  EXPECT_TRUE(NSEqualRects(element->accessibilityFrame(), NSMakeRect(1, 2, 3, 4)));
  NSRef<CFStringRef> value = NSString::stringWithUTF8String("42");
  element->setAccessibilityValue(value.get());
  // Compares addresses: the very object that was set comes back, not an equal copy.
  EXPECT_EQ(element->accessibilityValue().get(), static_cast<CFTypeRef>(value.get()));
  // The point (0, 0) is outside the frame set above, and an element without children still answers
  // with itself.
  EXPECT_EQ(element->accessibilityHitTest(NSMakePoint(0, 0)).get(), element.get());

  // The parent is kept weakly.
  {
    // This is the one strong reference to the parent. It goes at the closing brace, after which
    // the element must report null and not a dangling pointer.
    NSRef<NSAccessibilityElement *> parent = NSObject::make<NSAccessibilityElement>();
    element->setAccessibilityParent(parent.get());
    EXPECT_EQ(element->accessibilityParent().get(), parent.get());
  }
  EXPECT_EQ(element->accessibilityParent().get(), nullptr);
}

TEST_F(Accessibility, NotificationsAndUnregisteredIdsAreLoggedInOrder) {
  NSRef<NSAccessibilityElement *> first = NSObject::make<NSAccessibilityElement>();
  NSRef<NSAccessibilityElement *> second = NSObject::make<NSAccessibilityElement>();
  NSAccessibilityPostNotification(first.get(), NSAccessibilityResizedNotification);
  // A post on a null element leaves no entry, so the post on second becomes entry 1 of the log.
  NSAccessibilityPostNotification(nullptr, NSAccessibilityMovedNotification);
  NSAccessibilityPostNotification(second.get(), NSAccessibilityValueChangedNotification);
  NSAccessibilityUnregisterUniqueIdForUIElement(second.get());

  const auto posted = TBXPostedAccessibilityNotifications();
  ASSERT_EQ(posted.size(), 2u) << "posting on no element tells nobody";
  EXPECT_EQ(posted[0].element, first.get());
  EXPECT_EQ(posted[0].name, "AXResized");
  EXPECT_EQ(posted[1].element, second.get());
  EXPECT_EQ(posted[1].name, "AXValueChanged");
  // Unregistered ids are kept in a list of their own and do not show up among the notifications.
  EXPECT_EQ(TBXUnregisteredAccessibilityElements(), std::vector<const NSObject *>{second.get()});
  TBXClearAccessibilityLog();
  EXPECT_TRUE(TBXPostedAccessibilityNotifications().empty());
}

} // namespace
} // namespace appkit_test
