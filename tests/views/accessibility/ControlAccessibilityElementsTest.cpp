// The control elements: which automation action each kind of control takes for a press, when
// show-menu and confirm are allowed, radio and check box values, the position a tab button
// describes itself with, the gated press of shapes and the progress indicator's stored children.
#include "ElementTestSupport.h"
#include "tests/support/hostviews/HostViewTestSupport.h"

#include "views/accessibility/ControlAccessibilityElements.h"

#include <Foundation/NSValue.h>
#include <gtest/gtest.h>

namespace {

// Each test puts views with settable answers under a hosted top-level view, takes the element made
// for a view, and compares what the element says with what the view was told. Presses are checked
// through the view's actions list, where 1 is select, 2 is invoke and 3 is confirm. Tests often
// change a view's fields after the element exists and ask the same element again, so an answer
// must come from the view at the time of the call. The top-level view is a member, so each test
// starts with a new one.
class ControlElementTest : public testing::Test {
protected:
  // The type has to be right before the element is made, because it picks the element's class. A
  // later change of the type field alters the answers but not the class.
  std::shared_ptr<AutomationView> add(IView::ViewType type) {
    auto view = AutomationView::Make(type);
    top->AddChild(view);
    return view;
  }

  std::shared_ptr<HostedTopLevelView> top = HostedTopLevelView::Make(200, 100);
};

TEST_F(ControlElementTest, EachControlPressesWithItsAction) {
  struct Case {
    IView::ViewType type;
    const char *elementClass;
    std::vector<int> actions;
  };
  const Case cases[] = {
      {IView::kViewTypeButton, "ButtonLayoutObjectViewAccessibilityElement", {2}},
      {IView::kViewTypeComboBox,
       "ButtonLayoutObjectViewAccessibilityElement",
       {3}}, // a combo box confirms
      {IView::kViewTypePopUpButton, "ButtonLayoutObjectViewAccessibilityElement", {2}},
      {IView::kViewTypeTextFieldButton, "ButtonLayoutObjectViewAccessibilityElement", {2}},
      {IView::kViewTypePushButton, "ButtonLayoutObjectViewAccessibilityElement", {2}},
      {IView::kViewTypeRadioButton, "RadioButtonLayoutObjectViewAccessibilityElement", {1}},
      {IView::kViewTypeTabButton, "RadioButtonLayoutObjectViewAccessibilityElement", {1}},
      {IView::kViewTypeInvokedRadioButton, "RadioButtonLayoutObjectViewAccessibilityElement", {2}},
      {IView::kViewTypeCheckBox, "CheckBoxLayoutObjectViewAccessibilityElement", {2}},
      {IView::kViewTypeImage, "ImageLayoutObjectViewAccessibilityElement", {2}},
  };
  // Every row gets a view of its own, so its actions list holds this row's press and nothing from
  // earlier rows.
  for (const Case &c : cases) {
    auto view = add(c.type);
    ElementUnderTest control = FactoryElement(*view);
    ASSERT_EQ(control.element->className(), c.elementClass) << c.type;
    // Asking whether the press is allowed must not itself act on the view: the list compared below
    // has a single entry, which the press accounts for.
    EXPECT_TRUE(control->isAccessibilitySelectorAllowed("accessibilityPerformPress")) << c.type;
    EXPECT_TRUE(control->accessibilityPerformPress()) << c.type;
    EXPECT_EQ(view->actions, c.actions) << c.type;
  }
}

TEST_F(ControlElementTest, AControlWithoutViewRefusesEveryPress) {
  // The checks after the loop pick controls by their place in this list: 0 is the button, 1 the
  // radio button, 2 the check box and 3 the image. Keep the order when adding a class.
  const std::vector<ElementUnderTest> controls = {
      ElementWithoutView<ButtonLayoutObjectViewAccessibilityElement>(),
      ElementWithoutView<RadioButtonLayoutObjectViewAccessibilityElement>(),
      ElementWithoutView<CheckBoxLayoutObjectViewAccessibilityElement>(),
      ElementWithoutView<ImageLayoutObjectViewAccessibilityElement>(),
  };
  for (const ElementUnderTest &control : controls)
    EXPECT_FALSE(control->accessibilityPerformPress()) << control.element->className();
  // Buttons and images gate the press on their view; radio buttons and check boxes leave it to
  // the press itself.
  ElementUnderTest button = controls[0];
  EXPECT_FALSE(button->isAccessibilitySelectorAllowed("accessibilityPerformPress"));
  EXPECT_FALSE(controls[3]->isAccessibilitySelectorAllowed("accessibilityPerformPress"));
  EXPECT_FALSE(button->accessibilityPerformShowMenu());
  EXPECT_FALSE(button->accessibilityPerformConfirm());
  EXPECT_FALSE(button->isAccessibilitySelectorAllowed("accessibilityPerformShowMenu"));
  EXPECT_FALSE(button->isAccessibilitySelectorAllowed("accessibilityPerformConfirm"));
  EXPECT_FALSE(NSNumber::boolValue(controls[1]->accessibilityValue().get()));
  EXPECT_FALSE(NSNumber::boolValue(controls[2]->accessibilityValue().get()));
  EXPECT_EQ(Text(controls[1]->accessibilityRoleDescription()), "(nil)");
}

TEST_F(ControlElementTest, APopUpButtonShowsItsMenuButIsNotConfirmed) {
  auto popUp = add(IView::kViewTypePopUpButton);
  // Set so that the refused confirm below is due to the type: a combo box in the same state would
  // be confirmed.
  popUp->activeInteractive = true;
  ElementUnderTest button = FactoryElement(*popUp);
  EXPECT_TRUE(button->isAccessibilitySelectorAllowed("accessibilityPerformShowMenu"));
  EXPECT_FALSE(button->isAccessibilitySelectorAllowed("accessibilityPerformConfirm"));
  EXPECT_FALSE(button->accessibilityPerformConfirm());
  EXPECT_TRUE(button->accessibilityPerformShowMenu());
  // Showing the menu reaches the view as invoke, the action a press takes as well. The single
  // entry also shows that the refused confirm did not get through.
  EXPECT_EQ(popUp->actions, std::vector<int>{2});

  // Setup mode takes back a permission the same element gave a moment ago. The list staying at one
  // entry proves that the refused call never reached the view.
  popUp->setupMode = true;
  EXPECT_FALSE(button->isAccessibilitySelectorAllowed("accessibilityPerformShowMenu"));
  EXPECT_FALSE(button->accessibilityPerformShowMenu());
  EXPECT_EQ(popUp->actions, std::vector<int>{2});

  // Other buttons have no menu.
  auto plain = add(IView::kViewTypeButton);
  ElementUnderTest plainButton = FactoryElement(*plain);
  EXPECT_FALSE(plainButton->isAccessibilitySelectorAllowed("accessibilityPerformShowMenu"));
  EXPECT_FALSE(plainButton->accessibilityPerformShowMenu());
  EXPECT_TRUE(plain->actions.empty());
}

TEST_F(ControlElementTest, AComboBoxIsConfirmedWhileItIsBeingEdited) {
  auto combo = add(IView::kViewTypeComboBox);
  ElementUnderTest button = FactoryElement(*combo);
  // The view is neither active nor has an active original view yet, so both the question and the
  // action are refused.
  EXPECT_FALSE(button->isAccessibilitySelectorAllowed("accessibilityPerformConfirm"));
  EXPECT_FALSE(button->accessibilityPerformConfirm());

  combo->activeInteractive = true;
  EXPECT_TRUE(button->isAccessibilitySelectorAllowed("accessibilityPerformConfirm"));
  EXPECT_TRUE(button->accessibilityPerformConfirm());
  EXPECT_EQ(combo->actions, std::vector<int>{3});

  // Being its own active original view counts as being edited too; setup mode never confirms.
  combo->activeInteractive = false;
  combo->activeOriginal = combo.get();
  EXPECT_TRUE(button->accessibilityPerformConfirm());
  combo->setupMode = true;
  EXPECT_FALSE(button->isAccessibilitySelectorAllowed("accessibilityPerformConfirm"));
  EXPECT_FALSE(button->accessibilityPerformConfirm());
  // One 3 for each of the two ways of being edited; the refused calls before and after them add
  // nothing.
  EXPECT_EQ(combo->actions, (std::vector<int>{3, 3}));
}

TEST_F(ControlElementTest, AButtonIsExpandedAndSecureOnlyAsItsTypeAllows) {
  auto view = add(IView::kViewTypeButton);
  // Both flags stay on through the whole table, so a difference between rows can come only from
  // the type. The combo box, for example, is expanded but not secure although its password flag is
  // set.
  view->expanded = true;
  view->password = true;
  ElementUnderTest button = FactoryElement(*view);
  struct Case {
    IView::ViewType type;
    bool expanded;
    const char *subrole;
  };
  const Case cases[] = {
      {IView::kViewTypeButton, false, "(nil)"},
      {IView::kViewTypeComboBox, true, "(nil)"},
      {IView::kViewTypeTextField, false, "AXSecureTextField"},
      {IView::kViewTypeTextFieldButton, false, "AXSecureTextField"},
  };
  for (const Case &c : cases) {
    // The element stays the one made for a plain button; only the type its view reports changes.
    // That is how text field types are tried on the button class here.
    view->type = c.type;
    EXPECT_EQ(button->isAccessibilityExpanded(), c.expanded) << c.type;
    EXPECT_EQ(Text(button->accessibilitySubrole()), c.subrole) << c.type;
  }
  // The type alone is not enough: with the password flag off, the same type that was secure in the
  // table has no subrole.
  view->type = IView::kViewTypeTextFieldButton;
  view->password = false;
  EXPECT_EQ(Text(button->accessibilitySubrole()), "(nil)");
}

TEST_F(ControlElementTest, RadioButtonsAndCheckBoxesAnswerTheirSelectionAsANumber) {
  for (IView::ViewType type : {IView::kViewTypeRadioButton, IView::kViewTypeCheckBox}) {
    auto view = add(type);
    ElementUnderTest control = FactoryElement(*view);
    NSRef<CFTypeRef> value = control->accessibilityValue();
    ASSERT_TRUE(value) << type;
    EXPECT_EQ(CFGetTypeID(value.get()), CFBooleanGetTypeID()) << type;
    EXPECT_FALSE(NSNumber::boolValue(value.get())) << type;
    view->selected = true;
    // The value is asked for again, as the one held above was taken before the selection changed.
    EXPECT_TRUE(NSNumber::boolValue(control->accessibilityValue().get())) << type;
  }
}

TEST_F(ControlElementTest, ATabButtonDescribesItsPositionAmongItsParentsTabLabels) {
  auto tabs = add(IView::kViewTypeTabGroupWithOwnDescription);
  std::vector<std::shared_ptr<AutomationView>> buttons;
  std::vector<IView *> labels;
  // The labels are bare pointers, and the buttons vector keeps the views they point to alive. The
  // buttons are also added as children, so that they belong to the hosted tree.
  for (int index = 0; index < 5; ++index) {
    buttons.push_back(AutomationView::Make(IView::kViewTypeTabButton));
    tabs->AddChild(buttons.back());
    labels.push_back(buttons.back().get());
  }
  tabs->tabLabels = labels;
  // The position is looked up through the parent element, so the tab group needs a wrapper too. It
  // is kept in a variable for the whole test, because elements hold their wrappers weakly.
  NSRef<AccessibilityWrapper *> tabsWrapper =
      AccessibilityWrapper::initWithViewId(tabs->ID(), 27, nullptr);
  ElementUnderTest third = FactoryElement(*buttons[2], tabsWrapper.get());
  // Positions count from one: the button at index 2 of five labels is "3 of 5".
  EXPECT_EQ(Text(third->accessibilityRoleDescription()), "tab, 3 of 5");

  // A radio button takes its own role name.
  buttons[2]->type = IView::kViewTypeRadioButton;
  EXPECT_EQ(Text(third->accessibilityRoleDescription()), "radio button, 3 of 5");
  // Type 12 has no description of its own.
  buttons[2]->type = IView::kViewTypeInvokedRadioButton;
  EXPECT_EQ(Text(third->accessibilityRoleDescription()), "(nil)");

  // Not among the labels: the role name alone.
  buttons[2]->type = IView::kViewTypeTabButton;
  // An empty list and an unset one are different cases: the first is an answer with no labels in
  // it, the second leaves the library to answer -1. Both must drop the position and keep the role
  // name.
  tabs->tabLabels = std::vector<IView *>{};
  EXPECT_EQ(Text(third->accessibilityRoleDescription()), "tab");
  tabs->tabLabels.reset();
  EXPECT_EQ(Text(third->accessibilityRoleDescription()), "tab");

  // Without a parent element that finds its view, no description.
  ElementUnderTest orphan = FactoryElement(*buttons[0]);
  // This button's view is still a child of the tab group and was the first label. What it lacks is
  // the parent element, and the parent view does not stand in for that.
  EXPECT_EQ(Text(orphan->accessibilityRoleDescription()), "(nil)");
  // The variable still owns the tab group, so the view is alive. Being out of the hosted tree is
  // enough for the parent element to stop finding it.
  tabs->RemoveFromParent();
  EXPECT_EQ(Text(third->accessibilityRoleDescription()), "(nil)");
}

TEST_F(ControlElementTest, AShapeTakesAPressOnlyWhenClickingFocusesIt) {
  auto shape = add(IView::kViewTypeShape);
  ElementUnderTest image = FactoryElement(*shape);
  ASSERT_EQ(image.element->className(), "ImageLayoutObjectViewAccessibilityElement");
  EXPECT_FALSE(image->isAccessibilitySelectorAllowed("accessibilityPerformPress"));
  EXPECT_FALSE(image->accessibilityPerformPress());
  EXPECT_TRUE(shape->actions.empty());
  shape->canClickToFocus = true;
  EXPECT_TRUE(image->isAccessibilitySelectorAllowed("accessibilityPerformPress"));
  EXPECT_TRUE(image->accessibilityPerformPress());
  // The single entry belongs to the second press; the one refused before clicking could focus the
  // shape left nothing behind.
  EXPECT_EQ(shape->actions, std::vector<int>{2});
}

TEST_F(ControlElementTest, AProgressIndicatorAnswersItsViewsValueAndTheChildrenStored) {
  auto view = add(IView::kViewTypeProgressIndicator);
  view->value = "40 %";
  ElementUnderTest progress = FactoryElement(*view);
  ASSERT_EQ(progress.element->className(), "ProgressIndicatorAccessibilityElement");
  EXPECT_EQ(Text(static_cast<CFStringRef>(progress->accessibilityValue().get())), "40 %");
  // Before any children are stored the answer is nil, not an empty array.
  EXPECT_FALSE(progress->accessibilityChildren());

  NSRef<NSAccessibilityElement *> child = NSObject::make<NSAccessibilityElement>();
  // The array holds untyped pointers, so the element is converted to its NSObject base first. The
  // last comparison relies on this same converted address.
  const void *entries[] = {static_cast<NSObject *>(child.get())};
  // CFArrayCreate returns a reference the caller owns, and adopt takes it over without retaining
  // again. The callbacks make the array retain the child.
  NSRef<CFArrayRef> children =
      NSRef<CFArrayRef>::adopt(CFArrayCreate(nullptr, entries, 1, &kCFTypeArrayCallBacks));
  progress->setAccessibilityChildren(children.get());
  NSRef<CFArrayRef> stored = progress->accessibilityChildren();
  ASSERT_TRUE(stored);
  ASSERT_EQ(CFArrayGetCount(stored.get()), 1);
  EXPECT_EQ(CFArrayGetValueAtIndex(stored.get(), 0), entries[0]);

  ElementUnderTest gone = ElementWithoutView<ProgressIndicatorAccessibilityElement>();
  EXPECT_EQ(Text(static_cast<CFStringRef>(gone->accessibilityValue().get())), "");
}

} // namespace
