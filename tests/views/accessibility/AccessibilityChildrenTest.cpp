// The child lists of the accessibility bridge and what host views tell assistive clients: lists
// that keep their element objects while the views stay the same, tab groups, and a host view's
// label, children and hit tests.
#include "AccessibilityTestSupport.h"
#include "tests/support/hostviews/HostViewTestSupport.h"

#include "views/accessibility/AccessibilityObject.h"
#include "views/accessibility/AccessibilityWrapper.h"
#include "views/accessibility/LayoutObjectViewAccessibilityElement.h"

#include <gtest/gtest.h>

namespace {

// Builds small view trees, asks the bridge for their child arrays and checks these by view id, by
// element pointer or by the identity of the array itself. childrenOf can hand an earlier array
// back to the wrapper, so a test can tell whether that array was reused or replaced. The host view
// tests put a NativeView_Mac over the same parent node and read labels, children and hits through
// it. A null string becomes "(nil)" here, so a missing label can't pass for an empty one.
std::string text(CFTypeRef string) {
  return string ? NSString::UTF8String(static_cast<CFStringRef>(string)) : "(nil)";
}

std::vector<NSObject *> entriesOf(CFArrayRef array) {
  std::vector<NSObject *> entries;
  for (CFIndex index = 0; array != nullptr && index < CFArrayGetCount(array); ++index)
    entries.push_back(NSAccessibilityObjectOf(CFArrayGetValueAtIndex(array, index)));
  return entries;
}

// Writes 0 for an entry that is not a view element, such as a hosted NSView, so positions and
// length still match the array.
std::vector<unsigned long long> viewIdsOf(CFArrayRef array) {
  std::vector<unsigned long long> ids;
  for (NSObject *entry : entriesOf(array)) {
    auto *element = dynamic_cast<LayoutObjectViewAccessibilityElement *>(entry);
    ids.push_back(element != nullptr ? element->viewID() : 0);
  }
  return ids;
}

class AccessibilityChildrenTest : public ::testing::Test {
protected:
  void SetUp() override { top->AddChild(parent); }
  NSRef<CFArrayRef> childrenOf(IView *view, CFArrayRef previous) {
    return AccessibilityWrapper::accessibilityChildrenOfIView(view, axParent.get(), previous);
  }
  std::shared_ptr<HostedTopLevelView> top = HostedTopLevelView::Make(200, 100);
  std::shared_ptr<AutomationView> parent = AutomationView::Make();
  NSRef<NSAccessibilityElement *> axParent = NSObject::make<NSAccessibilityElement>();
};

TEST_F(AccessibilityChildrenTest, AListKeepsItsElementsUntilTheViewsChange) {
  auto first = AutomationView::Make(), second = AutomationView::Make(IView::kViewTypeStaticText);
  parent->AddChild(first);
  parent->AddChild(second);
  EXPECT_EQ(childrenOf(nullptr, nullptr).get(), nullptr);

  NSRef<CFArrayRef> list = childrenOf(parent.get(), nullptr);
  EXPECT_EQ(viewIdsOf(list.get()), (std::vector<unsigned long long>{first->ID(), second->ID()}));
  EXPECT_EQ(entriesOf(list.get())[1]->className(),
            "NavigableStaticTextLayoutObjectViewAccessibilityElement");
  auto *firstElement =
      dynamic_cast<LayoutObjectViewAccessibilityElement *>(entriesOf(list.get())[0]);
  EXPECT_EQ(firstElement->accessibilityParent().get(), axParent.get());

  // The same views: the same list and element objects, though new elements were made.
  NSRef<CFArrayRef> again = childrenOf(parent.get(), list.get());
  EXPECT_EQ(again.get(), list.get());
  EXPECT_EQ(entriesOf(again.get()), entriesOf(list.get()));

  auto inserted = AutomationView::Make();
  parent->AddChild(inserted);
  NSRef<CFArrayRef> grown = childrenOf(parent.get(), again.get());
  EXPECT_EQ(viewIdsOf(grown.get()),
            (std::vector<unsigned long long>{first->ID(), second->ID(), inserted->ID()}));
  // The first view has not moved, yet it has a new element: a changed list is replaced whole. The
  // old list is still held here, so its element's address cannot have been reused.
  EXPECT_NE(entriesOf(grown.get())[0], entriesOf(list.get())[0]);

  // The view being edited stays out of the list.
  second->activeInteractive = true;
  EXPECT_EQ(viewIdsOf(childrenOf(parent.get(), grown.get()).get()),
            (std::vector<unsigned long long>{first->ID(), inserted->ID()}));
}

TEST_F(AccessibilityChildrenTest, AnAppKitViewThatLeftItsSuperviewRenewsTheList) {
  // A browser view stands in the list as the AppKit view it hosts, whose id reads as 0.
  auto browser = AutomationView::Make(IView::kViewTypeBrowser);
  auto hosting = PlatformHostingView::Make();
  browser->AddChild(hosting);
  parent->AddChild(browser);
  NSRef<NSView *> container = NSObject::make<NSView>();
  // Gives the hosted view a superview, so that removing it below is a real change.
  container->addSubview(hosting->HostedView());

  NSRef<CFArrayRef> list = childrenOf(parent.get(), nullptr);
  EXPECT_EQ(entriesOf(list.get()),
            std::vector<NSObject *>{static_cast<NSObject *>(hosting->HostedView())});
  EXPECT_EQ(childrenOf(parent.get(), list.get()).get(), list.get());
  hosting->HostedView()->removeFromSuperview();
  NSRef<CFArrayRef> renewed = childrenOf(parent.get(), list.get());
  EXPECT_NE(renewed.get(), list.get());
  // Both lists read as {0}, since the hosted view has no view id. The ids alone can't reveal the
  // change, so the check above compares the arrays.
  EXPECT_EQ(viewIdsOf(renewed.get()), viewIdsOf(list.get()));
}

TEST_F(AccessibilityChildrenTest, ATabGroupListsItsTabsThenTheActivePanelsOtherChildren) {
  auto tabs = AutomationView::Make(IView::kViewTypeTabGroupWithOwnDescription);
  auto firstTab = AutomationView::Make(IView::kViewTypeTabButton),
       secondTab = AutomationView::Make(IView::kViewTypeTabButton);
  auto panel = AutomationView::Make(), field = AutomationView::Make(IView::kViewTypeTextField);
  parent->AddChild(tabs);
  for (const auto &child : {firstTab, secondTab, panel})
    tabs->AddChild(child);
  // The panel lists one of the tabs among its children too.
  panel->AddChild(field);
  // The labels are in the opposite order to the children, so the result shows that the labels set
  // the order.
  tabs->tabLabels = std::vector<IView *>{secondTab.get(), firstTab.get()};
  EXPECT_EQ(viewIdsOf(childrenOf(tabs.get(), nullptr).get()),
            (std::vector<unsigned long long>{secondTab->ID(), firstTab->ID()}));

  // With the group as its own active panel, the panel's children are the first tab, the second tab
  // and the panel view. The tabs are already listed, so only the panel view is added.
  tabs->activePanel = tabs.get();
  EXPECT_EQ(viewIdsOf(childrenOf(tabs.get(), nullptr).get()),
            (std::vector<unsigned long long>{secondTab->ID(), firstTab->ID(), panel->ID()}));
  tabs->activePanel = panel.get();
  EXPECT_EQ(viewIdsOf(childrenOf(tabs.get(), nullptr).get()),
            (std::vector<unsigned long long>{secondTab->ID(), firstTab->ID(), field->ID()}));
}

// A host view over the parent node, with the parent's accessible children as its own.
class HostViewAccessibilityTest : public AccessibilityChildrenTest {
protected:
  void SetUp() override {
    AccessibilityChildrenTest::SetUp();
    hostView = NSObject::make<NativeView_Mac>(parent.get());
  }
  // Unlinks the host view while the parent still exists, as fixture members are destroyed only
  // after TearDown. A test may have unlinked it already, so this must also work a second time.
  void TearDown() override { hostView->setBaseview(nullptr); }
  NSRef<NativeView_Mac *> hostView;
};

TEST_F(HostViewAccessibilityTest, TheLabelIsTheGenericContentLabelForAnEmptyOrContainedTitle) {
  // A title that occurs inside "Content" gives that label: the empty string does, and "tent"
  // matches its last four letters. "Generic IView" does not occur in it, so the label is empty.
  const std::pair<const char *, const char *> cases[] = {
      {"", "Content"}, {"Content", "Content"}, {"tent", "Content"}, {"Generic IView", ""}};
  for (const auto &[title, label] : cases) {
    SCOPED_TRACE(title);
    parent->title = title;
    EXPECT_EQ(text(hostView->accessibilityLabel().get()), label);
  }
  parent->title.reset();
  EXPECT_EQ(text(hostView->accessibilityLabel().get()), "") << "the library's own title";
  // With a node, this title gives "Content" as in the first case, so the empty label below comes
  // from the missing node.
  parent->title = "";
  hostView->setBaseview(nullptr);
  EXPECT_EQ(text(hostView->accessibilityLabel().get()), "");
}

TEST_F(HostViewAccessibilityTest, ChildrenAreKeptWhenTheNodeHasGone) {
  auto child = AutomationView::Make();
  parent->AddChild(child);
  NSRef<CFArrayRef> children = hostView->accessibilityChildren();
  EXPECT_EQ(viewIdsOf(children.get()), std::vector<unsigned long long>{child->ID()});
  auto *element =
      dynamic_cast<LayoutObjectViewAccessibilityElement *>(entriesOf(children.get())[0]);
  EXPECT_EQ(element->accessibilityParent().get(), static_cast<NSObject *>(hostView.get()));
  hostView->setBaseview(nullptr);
  EXPECT_EQ(entriesOf(hostView->accessibilityChildren().get()), entriesOf(children.get()));
}

// Web views of either name, which answer for their own content.
class WKWebView : public NSView {
public:
  using NSView::NSView;
};
class WebView : public NSView {
public:
  using NSView::NSView;
};

TEST_F(HostViewAccessibilityTest, HitsGoToTheFrontMostChildOrAWebViewOrUpTheHostViews) {
  auto back = AutomationView::Make(), front = AutomationView::Make();
  back->boundingRect = Zenth::CoordRect{0, 0, 100, 100};
  front->boundingRect = Zenth::CoordRect{50, 50, 100, 100};
  parent->AddChild(back);
  parent->AddChild(front);
  NSRef<CFArrayRef> children = hostView->accessibilityChildren();
  NSObject *backElement = entriesOf(children.get())[0];
  NSObject *frontElement = entriesOf(children.get())[1];
  // (75, 75) lies in both rectangles and the later child wins; (25, 25) lies only in the back one.
  EXPECT_EQ(hostView->accessibilityHitTest(NSMakePoint(75, 75)).get(), frontElement);
  EXPECT_EQ(hostView->accessibilityHitTest(NSMakePoint(25, 25)).get(), backElement);
  // The order of the views decides, not that of the list.
  back->RemoveFromParent();
  // Adding it again puts it last among the parent's children, which makes it the front-most view.
  // The stored list still has it first.
  parent->AddChild(back);
  EXPECT_EQ(hostView->accessibilityHitTest(NSMakePoint(75, 75)).get(), backElement)
      << "the list, not recomputed by a hit test, is searched in the views' new order";
  hostView->accessibilityChildren();
  // The qualified call skips the host view's override and reads the stored list, which the call
  // above has just rebuilt in the new order.
  EXPECT_EQ(viewIdsOf(hostView->NSAccessibility::accessibilityChildren().get()),
            (std::vector<unsigned long long>{front->ID(), back->ID()}));
  EXPECT_EQ(hostView->accessibilityHitTest(NSMakePoint(75, 75)).get(),
            entriesOf(hostView->NSAccessibility::accessibilityChildren().get())[1]);

  // A web view answers for itself.
  NSRef<WKWebView *> webView = NSObject::make<WKWebView>(NSMakeRect(300, 300, 10, 10));
  NSRef<WebView *> olderWebView = NSObject::make<WebView>(NSMakeRect(400, 300, 10, 10));
  NSRef<CFMutableArrayRef> withWebView =
      NSRef<CFMutableArrayRef>::adopt(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  CFArrayAppendValue(withWebView.get(), static_cast<NSObject *>(webView.get()));
  CFArrayAppendValue(withWebView.get(), static_cast<NSObject *>(olderWebView.get()));
  // Replaces the stored list, so the hits below are looked up among the two web views. Their
  // rectangles span 300 to 310 and 400 to 410 across, so 305 and 405 each fall in one.
  hostView->setAccessibilityChildren(withWebView.get());
  EXPECT_EQ(hostView->accessibilityHitTest(NSMakePoint(305, 305)).get(),
            static_cast<NSObject *>(webView.get()));
  EXPECT_EQ(hostView->accessibilityHitTest(NSMakePoint(405, 305)).get(),
            static_cast<NSObject *>(olderWebView.get()));

  // Nothing hit: the host view above answers, and when nothing answers there either, the
  // nearest unignored ancestor does.
  NSRef<NativeView_Mac *> outer = NSObject::make<NativeView_Mac>(parent.get());
  outer->addSubview(hostView.get());
  // This is the first list taken, with the back view's original element in it. The inner host view
  // still holds the web views, neither of which covers (25, 25), so the hit has to come from the
  // outer one.
  outer->setAccessibilityChildren(children.get());
  EXPECT_EQ(hostView->accessibilityHitTest(NSMakePoint(25, 25)).get(), backElement);
  EXPECT_EQ(hostView->accessibilityHitTest(NSMakePoint(500, 500)).get(), nullptr);
  // The host view now counts as an accessibility element, so the search for an unignored ancestor
  // can stop at the host view itself instead of ending in null.
  hostView->setAccessibilityElement(true);
  EXPECT_EQ(hostView->accessibilityHitTest(NSMakePoint(500, 500)).get(),
            static_cast<NSObject *>(hostView.get()));
  // TearDown unlinks only hostView, so this local one is unlinked here.
  outer->setBaseview(nullptr);
}

} // namespace
