// The element factory and the roles of view types: every type gets its role and its element
// class, with the initialiser that class is made with, and a browser view is seen through the
// platform view hosted below it.
#include "AccessibilityTestSupport.h"
#include "tests/support/hostviews/HostViewTestSupport.h"

#include "views/accessibility/AccessibilityWrapper.h"
#include "views/accessibility/LayoutObjectViewAccessibilityElement.h"
#include "views/hostviews/LegacyNativeView.h"

#include <gtest/gtest.h>

namespace {

// Runs one view through a table of types, then changes what hangs below a browser view and looks
// at the element that results. A wrapper is made from a view id and a type and builds its element
// as it is initialised, so the browser tests make a new wrapper after each change to the tree.
// elementForViewID is asked for an element under a parent given by the caller, and the table test
// follows the links from that element back to its view, wrapper and parent.
std::string text(const NSRef<CFStringRef> &string) {
  return string ? NSString::UTF8String(string.get()) : "(nil)";
}

// Role and element class are separate fields, as neither follows from the other: a table cell has
// the role AXCell but a row's element class, and AXTextField goes with two different classes.
struct TypeCase {
  IView::ViewType type;
  const char *role;
  const char *elementClass;
  // Whether the element's initialiser stores the wrapper's role as its role property.
  bool storesRole;
};

// storesRole is true just for the group and image element classes. The last two rows, 32 and -1,
// are written as bare numbers and expect the same result as a plain group.
const TypeCase kTypeCases[] = {
    {IView::kViewTypeGroup, "AXGroup", "GroupLayoutObjectViewAccessibilityElement", true},
    {IView::kViewTypeStaticText, "AXStaticText",
     "NavigableStaticTextLayoutObjectViewAccessibilityElement", false},
    {IView::kViewTypeButton, "AXButton", "ButtonLayoutObjectViewAccessibilityElement", false},
    {IView::kViewTypeTabView, "AXTabGroup", "TabLayoutObjectViewAccessibilityElement", false},
    {IView::kViewTypeRadioButton, "AXRadioButton",
     "RadioButtonLayoutObjectViewAccessibilityElement", false},
    {IView::kViewTypeImage, "AXImage", "ImageLayoutObjectViewAccessibilityElement", true},
    {IView::kViewTypeTextField, "AXTextField",
     "NavigableStaticTextLayoutObjectViewAccessibilityElement", false},
    {IView::kViewTypeComboBox, "AXComboBox", "ButtonLayoutObjectViewAccessibilityElement", false},
    {IView::kViewTypePopUpButton, "AXPopUpButton", "ButtonLayoutObjectViewAccessibilityElement",
     false},
    {IView::kViewTypeHostGroup9, "AXGroup", "GroupLayoutObjectViewAccessibilityElement", true},
    {IView::kViewTypeCheckBox, "AXCheckBox", "CheckBoxLayoutObjectViewAccessibilityElement", false},
    {IView::kViewTypeRadioGroup, "AXRadioGroup", "GroupLayoutObjectViewAccessibilityElement", true},
    {IView::kViewTypeInvokedRadioButton, "AXRadioButton",
     "RadioButtonLayoutObjectViewAccessibilityElement", false},
    {IView::kViewTypeList, "AXList", "ListLayoutObjectViewAccessibilityElement", false},
    {IView::kViewTypeTextFieldButton, "AXTextField", "ButtonLayoutObjectViewAccessibilityElement",
     false},
    {IView::kViewTypeHostGroup15, "AXGroup", "GroupLayoutObjectViewAccessibilityElement", true},
    {IView::kViewTypeTable, "AXTable", "TableLayoutObjectViewAccessibilityElement", false},
    {IView::kViewTypeTableRow, "AXRow", "TableRowLayoutObjectViewAccessibilityElement", false},
    {IView::kViewTypeTableCell, "AXCell", "TableRowLayoutObjectViewAccessibilityElement", false},
    {IView::kViewTypeTableHeader, "AXGroup", "TableHeaderLayoutObjectViewAccessibilityElement",
     false},
    {IView::kViewTypePushButton, "AXButton", "ButtonLayoutObjectViewAccessibilityElement", false},
    {IView::kViewTypeBrowser, "AXBrowser", "GroupLayoutObjectViewAccessibilityElement", true},
    {IView::kViewTypeHostGroup22, "AXGroup", "GroupLayoutObjectViewAccessibilityElement", true},
    {IView::kViewTypeHostGroup23, "AXGroup", "GroupLayoutObjectViewAccessibilityElement", true},
    {IView::kViewTypeToolbar, "AXToolbar", "GroupLayoutObjectViewAccessibilityElement", true},
    {IView::kViewTypeShape, "Shape", "ImageLayoutObjectViewAccessibilityElement", true},
    {IView::kViewTypeContainer, "Container", "GroupLayoutObjectViewAccessibilityElement", true},
    {IView::kViewTypeTabGroupWithOwnDescription, "AXTabGroup",
     "TabLayoutObjectViewAccessibilityElement", false},
    {IView::kViewTypeTabButton, "AXRadioButton", "RadioButtonLayoutObjectViewAccessibilityElement",
     false},
    {IView::kViewTypeHostGroup29, "AXGroup", "GroupLayoutObjectViewAccessibilityElement", true},
    {IView::kViewTypeScrollArea, "AXScrollArea", "GroupLayoutObjectViewAccessibilityElement", true},
    {IView::kViewTypeProgressIndicator, "AXProgressIndicator",
     "ProgressIndicatorAccessibilityElement", false},
    {32, "AXGroup", "GroupLayoutObjectViewAccessibilityElement", true},
    {-1, "AXGroup", "GroupLayoutObjectViewAccessibilityElement", true},
};

TEST(AccessibilityElementFactoryTest, EachViewTypeGetsItsRoleAndElementClass) {
  auto top = HostedTopLevelView::Make(200, 100);
  auto view = AutomationView::Make();
  top->AddChild(view);
  NSRef<NSAccessibilityElement *> parent = NSObject::make<NSAccessibilityElement>();
  for (const TypeCase &typeCase : kTypeCases) {
    SCOPED_TRACE(typeCase.type);
    // Keeps the view's own type in step with the type passed to the wrapper, as one view serves
    // all rows.
    view->type = typeCase.type;
    EXPECT_EQ(text(AccessibilityWrapper::computeAccessibilityRoleFromViewType(typeCase.type)),
              typeCase.role);

    NSRef<AccessibilityWrapper *> wrapper =
        AccessibilityWrapper::initWithViewId(view->ID(), typeCase.type, nullptr);
    EXPECT_EQ(text(wrapper->role()), typeCase.role);
    NSRef<NSObject *> element = wrapper->elementForViewID(view->ID(), typeCase.type, parent.get());
    ASSERT_TRUE(element);
    EXPECT_EQ(element->className(), typeCase.elementClass);
    auto *layoutElement = dynamic_cast<LayoutObjectViewAccessibilityElement *>(element.get());
    ASSERT_NE(layoutElement, nullptr);
    EXPECT_EQ(layoutElement->viewID(), view->ID());
    EXPECT_EQ(layoutElement->mAxWrapper().get(), wrapper.get());
    EXPECT_EQ(layoutElement->mAxParent().get(), parent.get());
    // The qualified call reads the stored property and not what an override would answer. A
    // button's wrapper has the role AXButton, for instance, yet the property is null and reads as
    // "(nil)".
    EXPECT_EQ(text(layoutElement->NSAccessibility::accessibilityRole()),
              typeCase.storesRole ? typeCase.role : "(nil)");
    // The wrapper built its own element at initialisation, of the same class.
    ASSERT_TRUE(wrapper->accessibilityElement());
    EXPECT_EQ(wrapper->accessibilityElement()->className(), typeCase.elementClass);
  }
}

TEST(AccessibilityElementFactoryTest, ABrowserViewIsSeenThroughTheLastPlatformViewBelowIt) {
  auto top = HostedTopLevelView::Make(200, 100);
  auto browser = AutomationView::Make(IView::kViewTypeBrowser);
  top->AddChild(browser);
  // Makes a new wrapper on each call, so the element is chosen from the tree as it stands at that
  // moment.
  auto element = [&] {
    NSRef<AccessibilityWrapper *> wrapper =
        AccessibilityWrapper::initWithViewId(browser->ID(), 21, nullptr);
    return wrapper->accessibilityElement();
  };
  // No platform view is below the browser yet, so the ordinary group element is used.
  EXPECT_EQ(element()->className(), "GroupLayoutObjectViewAccessibilityElement");

  // Collected depth first, each view before its children: the nested host comes after its
  // ancestor host, and the later sibling's host after both.
  auto outer = PlatformHostingView::Make();
  auto nested = PlatformHostingView::Make();
  auto panel = AutomationView::Make();
  auto later = PlatformHostingView::Make();
  browser->AddChild(panel);
  panel->AddChild(outer);
  outer->AddChild(nested);
  // The order is panel, outer, nested. The panel hosts nothing and is passed over, and nested
  // comes last, so its view wins over that of its ancestor.
  EXPECT_EQ(element().get(), static_cast<NSObject *>(nested->HostedView()));
  browser->AddChild(later);
  // This host follows the panel's whole subtree, so it is last although it sits less deep than
  // nested.
  EXPECT_EQ(element().get(), static_cast<NSObject *>(later->HostedView()));

  // The last one decides even when it hosts nothing yet.
  auto empty = IView::Create<PlatformHostingView>();
  // The empty host comes from Create and not Make, so it has no hosted view. As a child of later
  // it is collected last, and the result falls back to the group element instead of searching back
  // to later's view.
  later->AddChild(empty);
  EXPECT_EQ(element()->className(), "GroupLayoutObjectViewAccessibilityElement");
}

TEST(AccessibilityElementFactoryTest, ABrowserViewIsSeenThroughItsPlatformViewNodesHostView) {
  auto top = HostedTopLevelView::Make(200, 100);
  auto browser = AutomationView::Make(IView::kViewTypeBrowser);
  auto node = IView::Create<LegacyNativeView>();
  top->AddChild(browser);
  browser->AddChild(node);
  auto element = [&] {
    return AccessibilityWrapper::initWithViewId(browser->ID(), 21, nullptr)->accessibilityElement();
  };
  EXPECT_EQ(element()->className(), "GroupLayoutObjectViewAccessibilityElement")
      << "a node without a host view of its own";
  // The node gets a host view only here, so the same tree gives the group element before and the
  // host view after.
  node->SetForceWantsNativeView(true);
  node->CreateNativeViewIfNeeded();
  // Without this check, a missing host view would leave the comparison below with null as the
  // expected value.
  ASSERT_NE(node->GetNativeView_Platform(), nullptr);
  EXPECT_EQ(element().get(), static_cast<NSObject *>(node->GetNativeView_Platform()));
}

} // namespace
