// The container elements: hit tests through the front-most child under the point, values from
// selected children, the scroll area's refused press, tab groups' descriptions and values, and
// the labels of plain groups.
#include "ElementTestSupport.h"
#include "tests/support/hostviews/HostViewTestSupport.h"

#include "host/strata/DBResource.h"
#include "views/accessibility/AccessibilityElementViews.h"
#include "views/accessibility/ContainerAccessibilityElements.h"

#include <gtest/gtest.h>

namespace {

class ContainerElementTest : public testing::Test {
protected:
  void SetUp() override { top->AddChild(group); }

  std::shared_ptr<AutomationView> addChild(IView::ViewType type, const Zenth::CoordRect &frame) {
    auto child = AutomationView::Make(type);
    child->boundingRect = frame;
    group->AddChild(child);
    return child;
  }

  std::shared_ptr<HostedTopLevelView> top = HostedTopLevelView::Make(200, 100);
  std::shared_ptr<AutomationView> group = AutomationView::Make(IView::kViewTypeGroup);
};

// The element a container lists for the child view.
NSObject *listedElementOf(IView &child) {
  return AccessibilityWrapperOf(child)->accessibilityElement().get();
}

TEST_F(ContainerElementTest, AHitAsksTheFrontMostChildUnderThePoint) {
  group->boundingRect = Zenth::CoordRect{0, 0, 100, 100};
  auto back = addChild(IView::kViewTypeGroup, {10, 10, 50, 50});
  auto front = addChild(IView::kViewTypeGroup, {30, 30, 50, 50});
  auto aside = addChild(IView::kViewTypeGroup, {90, 90, 5, 5});
  ElementUnderTest container = FactoryElement(*group);

  // Before the children were ever listed, there are none to ask.
  EXPECT_EQ(container->accessibilityHitTest(NSMakePoint(40, 40)).get(), container.element.get());

  NSRef<CFArrayRef> children = container->accessibilityChildren();
  ASSERT_TRUE(children);
  ASSERT_EQ(CFArrayGetCount(children.get()), 3);
  EXPECT_EQ(container->accessibilityHitTest(NSMakePoint(40, 40)).get(), listedElementOf(*front));
  EXPECT_EQ(container->accessibilityHitTest(NSMakePoint(15, 15)).get(), listedElementOf(*back));
  EXPECT_EQ(container->accessibilityHitTest(NSMakePoint(92, 92)).get(), listedElementOf(*aside));
  // Outside every child: the container itself.
  EXPECT_EQ(container->accessibilityHitTest(NSMakePoint(5, 95)).get(), container.element.get());

  // The order of the views decides, not the order of the list: brought to the front, the back
  // child is asked.
  back->RemoveFromParent();
  group->AddChild(back);
  EXPECT_EQ(container->accessibilityHitTest(NSMakePoint(40, 40)).get(), listedElementOf(*back));
}

TEST_F(ContainerElementTest, AGroupsValueIsItsSelectedChildsWrapper) {
  group->value = "group value";
  auto first = addChild(IView::kViewTypeInvokedRadioButton, {0, 0, 10, 10});
  auto second = addChild(IView::kViewTypeInvokedRadioButton, {0, 0, 10, 10});
  ElementUnderTest container = FactoryElement(*group);
  EXPECT_EQ(Text(static_cast<CFStringRef>(container->accessibilityValue().get())), "group value");

  second->selected = true;
  EXPECT_EQ(container->accessibilityValue().get(),
            static_cast<const CFRuntimeBase *>(AccessibilityWrapperOf(*second)));
  first->selected = true;
  EXPECT_EQ(container->accessibilityValue().get(),
            static_cast<const CFRuntimeBase *>(AccessibilityWrapperOf(*first)));

  // A radio group without a selected button has no value.
  first->selected = second->selected = false;
  group->type = IView::kViewTypeRadioGroup;
  EXPECT_FALSE(container->accessibilityValue());
}

TEST_F(ContainerElementTest, AScrollAreaRefusesThePressOtherGroupsInvoke) {
  ElementUnderTest container = FactoryElement(*group);
  EXPECT_TRUE(container->isAccessibilitySelectorAllowed("accessibilityPerformPress"));
  EXPECT_TRUE(container->accessibilityPerformPress());
  EXPECT_EQ(group->actions, std::vector<int>{2});

  group->type = IView::kViewTypeScrollArea;
  EXPECT_FALSE(container->isAccessibilitySelectorAllowed("accessibilityPerformPress"));
  EXPECT_FALSE(container->accessibilityPerformPress());
  EXPECT_EQ(group->actions, std::vector<int>{2});

  ElementUnderTest gone = ElementWithoutView<GroupLayoutObjectViewAccessibilityElement>();
  EXPECT_FALSE(gone->isAccessibilitySelectorAllowed("accessibilityPerformPress"));
  EXPECT_FALSE(gone->accessibilityPerformPress());
  EXPECT_FALSE(gone->accessibilityValue());
}

TEST_F(ContainerElementTest, ATableHeaderListsHitsAndPressesAsAGroup) {
  group->type = IView::kViewTypeTableHeader;
  auto column = addChild(IView::kViewTypeButton, {0, 0, 20, 10});
  column->selected = true;
  ElementUnderTest header = FactoryElement(*group);
  ASSERT_EQ(header.element->className(), "TableHeaderLayoutObjectViewAccessibilityElement");
  NSRef<CFArrayRef> children = header->accessibilityChildren();
  ASSERT_TRUE(children);
  EXPECT_EQ(CFArrayGetCount(children.get()), 1);
  EXPECT_EQ(header->accessibilityHitTest(NSMakePoint(5, 5)).get(), listedElementOf(*column));
  EXPECT_EQ(header->accessibilityValue().get(),
            static_cast<const CFRuntimeBase *>(AccessibilityWrapperOf(*column)));
  EXPECT_TRUE(header->accessibilityPerformPress());
  EXPECT_EQ(group->actions, std::vector<int>{2});
}

TEST_F(ContainerElementTest, AHostViewAsksATableHeaderUnderThePointFirst) {
  auto header = addChild(IView::kViewTypeTableHeader, {0, 0, 100, 20});
  auto column = AutomationView::Make(IView::kViewTypeButton);
  column->boundingRect = Zenth::CoordRect{10, 0, 30, 20};
  header->AddChild(column);
  // In front of the header, over the same place.
  auto cover = addChild(IView::kViewTypeGroup, {0, 0, 100, 100});
  NSRef<NativeView_Mac *> hostView = NSObject::make<NativeView_Mac>(group.get());
  hostView->accessibilityChildren();
  NSObject *headerElement = listedElementOf(*header);
  NSAccessibilityOf(headerElement)->accessibilityChildren();

  EXPECT_EQ(hostView->accessibilityHitTest(NSMakePoint(20, 10)).get(), listedElementOf(*column));
  // Beside the header's columns the header itself answers; below it the front view does.
  EXPECT_EQ(hostView->accessibilityHitTest(NSMakePoint(60, 10)).get(), headerElement);
  EXPECT_EQ(hostView->accessibilityHitTest(NSMakePoint(60, 50)).get(), listedElementOf(*cover));
  hostView->setBaseview(nullptr);
}

TEST_F(ContainerElementTest, ATabGroupsValueIsItsSelectedViewsWrapper) {
  group->type = IView::kViewTypeTabView;
  auto panel = addChild(IView::kViewTypeGroup, {0, 0, 10, 10});
  ElementUnderTest tabs = FactoryElement(*group);
  ASSERT_EQ(tabs.element->className(), "TabLayoutObjectViewAccessibilityElement");
  EXPECT_FALSE(tabs->accessibilityValue());
  group->selectedView = panel.get();
  EXPECT_EQ(tabs->accessibilityValue().get(),
            static_cast<const CFRuntimeBase *>(AccessibilityWrapperOf(*panel)));

  // Type 3 keeps AppKit's description of the role; type 27 takes the host's text.
  Zenth::DBResource::SetResourceString(129, 1385, "Registers");
  EXPECT_EQ(Text(tabs->accessibilityRoleDescription()), "tab group");
  group->type = IView::kViewTypeTabGroupWithOwnDescription;
  EXPECT_EQ(Text(tabs->accessibilityRoleDescription()), "Registers");
  Zenth::DBResource::SetResourceString(129, 1385, nullptr);

  ElementUnderTest gone = ElementWithoutView<TabLayoutObjectViewAccessibilityElement>();
  EXPECT_FALSE(gone->accessibilityValue());
  EXPECT_EQ(Text(gone->accessibilityRoleDescription()), "(nil)");
}

// The host's texts as a group's label rules use them, set for the test and taken back after it.
class HostTexts {
public:
  HostTexts(const char *group, const char *toolbar, const char *content) {
    Zenth::DBResource::SetResourceString(129, 1350, group);
    Zenth::DBResource::SetResourceString(129, 1365, toolbar);
    Zenth::DBResource::SetResourceString(129, 1373, content);
  }
  ~HostTexts() {
    for (int number : {1350, 1365, 1373})
      Zenth::DBResource::SetResourceString(129, number, nullptr);
  }
};

TEST_F(ContainerElementTest, APlainGroupIsLabelledByTheFirstRuleThatApplies) {
  group->description = "Sidebar";
  struct Case {
    // The host's group suffix, toolbar name and content name.
    const char *groupSuffix, *toolbar, *content;
    const char *identification, *title, *label;
  };
  const Case cases[] = {
      // The group name (the suffix without its first character) in the identification.
      {" Group", "Toolbar", "Content", "Layout Group 3", "", "Sidebar Group"},
      {"-Gruppe", "Toolbar", "Content", "Gruppe 2", "Panel", "Sidebar-Gruppe"},
      // A suffix of one character has an empty name, which every identification holds.
      {"!", "Toolbar", "Content", "Main Toolbar", "", "Sidebar!"},
      // The toolbar name in the identification, or an empty toolbar name.
      {" Group", "Toolbar", "Content", "Main Toolbar", "", "Toolbar"},
      {" Group", "", "Content", "Panel", "Notes", ""},
      // An empty title, or the title inside the content name.
      {" Group", "Toolbar", "Content", "Tool bar", "", "Content"},
      {" Group", "Toolbar", "Content", "Panel", "Content", "Content"},
      {" Group", "Toolbar", "Content", "Panel", "Cont", "Content"},
      {" Group", "Toolbar", "", "Panel", "", ""},
      // None applies: the description. Names are matched whole and with their case.
      {" Group", "Toolbar", "Content", "Panel", "Contents", "Sidebar"},
      {" Group", "Toolbar", "Content", "group of toolbars", "Notes", "Sidebar"},
      {" Group", "Toolbar", "", "Panel", "Notes", "Sidebar"},
  };
  ElementUnderTest container = FactoryElement(*group);
  for (const Case &c : cases) {
    HostTexts texts(c.groupSuffix, c.toolbar, c.content);
    group->identification = c.identification;
    group->title = c.title;
    EXPECT_EQ(Text(container->accessibilityLabel()), c.label)
        << c.identification << " / " << c.title << " with \"" << c.groupSuffix << "\", \""
        << c.toolbar << "\", \"" << c.content << "\"";
  }
  // Other groups keep their description.
  group->identification = "Layout Group 3";
  group->type = IView::kViewTypeHostGroup9;
  EXPECT_EQ(Text(container->accessibilityLabel()), "Sidebar");
}

} // namespace
