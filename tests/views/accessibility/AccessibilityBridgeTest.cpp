// The accessibility bridge: a view's object and wrapper, and the element AppKit talks to — what
// it answers from the view's automation answers, what a gone view leaves it answering, and the
// automation actions it sends under its gates.
#include "AccessibilityTestSupport.h"
#include "tests/support/hostviews/HostViewTestSupport.h"

#include "views/accessibility/AccessibilityObject.h"
#include "views/accessibility/AccessibilityWrapper.h"
#include "views/accessibility/LayoutObjectViewAccessibilityElement.h"
#include "views/core/EventSystem.h"
#include "views/core/IEvent.h"
#include "views/core/Pictor.h"
#include "views/core/PictorSupportMac.h"

#include <AppKit/driver/TBXAccessibilityLog.h>
#include <Foundation/NSValue.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A null string becomes "(nil)", so a failed comparison shows whether the answer was missing or
// merely empty. The result is a copy and stays valid after the reference passed in is gone.
std::string text(CFTypeRef string) {
  return string ? NSString::UTF8String(static_cast<CFStringRef>(string)) : "(nil)";
}

// Goes through the view's accessibility object, which is made on the first request, so calling
// this can create it. After detachWrapper() the result is null, and elementOf() must not be used
// then.
AccessibilityWrapper *wrapperOf(IView &view) {
  return view.getAccessibilityObject()->wrapper();
}

// The pointer returned is not owned: the reference it comes from ends with this statement, so
// something else must keep the element alive while a test uses it. An element of another class
// gives null.
LayoutObjectViewAccessibilityElement *elementOf(IView &view) {
  return dynamic_cast<LayoutObjectViewAccessibilityElement *>(
      wrapperOf(view)->accessibilityElement().get());
}

class AccessibilityBridgeTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The log is shared by the tests in this process. Without clearing it here, notifications and
    // unregistered wrappers left by an earlier test would be counted in the next one.
    TBXClearAccessibilityLog();
    top->AddChild(view);
  }
  std::shared_ptr<HostedTopLevelView> top = HostedTopLevelView::Make(200, 100);
  std::shared_ptr<AutomationView> view = AutomationView::Make();
};

TEST_F(AccessibilityBridgeTest, AViewMakesItsObjectOnceUnderItsAccessibilityParent) {
  AccessibilityObject *object = view->getAccessibilityObject();
  ASSERT_NE(object, nullptr);
  // A second request must give the same pointer, since the wrapper and its element hang on this
  // one object.
  EXPECT_EQ(view->getAccessibilityObject(), object);
  EXPECT_EQ(object->viewId(), view->ID());
  EXPECT_EQ(wrapperOf(*view)->viewId(), view->ID());

  // The top-most view has no parent of its own; its children take its wrapper's parent, which
  // the host sets to the view above the tree.
  EXPECT_EQ(wrapperOf(*top)->parent().get(), nullptr);
  NSView *hostView = top->ContentView();
  wrapperOf(*top)->setParent(hostView);
  auto child = AutomationView::Make(), grandchild = AutomationView::Make();
  top->AddChild(child);
  child->AddChild(grandchild);
  EXPECT_EQ(wrapperOf(*child)->parent().get(), static_cast<NSObject *>(hostView));
  EXPECT_EQ(wrapperOf(*grandchild)->parent().get(),
            wrapperOf(*child)->accessibilityElement().get());

  // An ignored parent is looked through to the next one up.
  auto skipped = IView::Create<AutomationView>(), below = AutomationView::Make();
  child->AddChild(skipped);
  skipped->AddChild(below);
  EXPECT_EQ(wrapperOf(*below)->parent().get(), wrapperOf(*child)->accessibilityElement().get());
}

TEST_F(AccessibilityBridgeTest, TheWrapperIsUnregisteredOnceWhenDetachedOrWhenItsViewDies) {
  AccessibilityObject *object = view->getAccessibilityObject();
  // The test keeps its own reference, so the wrapper is still alive, and its address still its
  // own, when the log is compared after the detach.
  NSRef<AccessibilityWrapper *> wrapper = NSRef<AccessibilityWrapper *>::retain(object->wrapper());
  // Counted after the test's own retain. Setting the wrapper the object already has must neither
  // change the count nor unregister it, which a plain release of the old one and retain of the new
  // one could do.
  const CFIndex count = wrapper->retainCount();
  object->setWrapper(wrapper.get());
  EXPECT_EQ(object->wrapper(), wrapper.get());
  EXPECT_EQ(wrapper->retainCount(), count);
  EXPECT_TRUE(TBXUnregisteredAccessibilityElements().empty());

  object->detachWrapper();
  // The second detach finds no wrapper and must add nothing: the log below holds one entry, not
  // two.
  object->detachWrapper();
  EXPECT_EQ(object->wrapper(), nullptr);
  EXPECT_EQ(TBXUnregisteredAccessibilityElements(), std::vector<const NSObject *>{wrapper.get()});

  auto dying = AutomationView::Make();
  top->AddChild(dying);
  NSRef<AccessibilityWrapper *> dyingWrapper =
      NSRef<AccessibilityWrapper *>::retain(wrapperOf(*dying));
  // The parent holds the view as well, so it has to let go first; otherwise reset() would drop one
  // reference and leave the view alive. The view's end then adds its wrapper to the log after the
  // first one.
  dying->RemoveFromParent();
  dying.reset();
  EXPECT_EQ(TBXUnregisteredAccessibilityElements(),
            (std::vector<const NSObject *>{wrapper.get(), dyingWrapper.get()}));
}

TEST_F(AccessibilityBridgeTest, AutomationEventsPostTheirNotificationsOnTheViewsElement) {
  // Types 1 to 10 are the known range, and 3 lies within it but posts nothing. 0 and 11 are the
  // values just outside it and must be ignored, not read past a table's end.
  const std::pair<IView::EventType, const char *> cases[] = {
      {1, "AXSelectedChildrenChanged"},
      {2, "AXFocusedUIElementChanged"},
      {3, nullptr},
      {4, "AXValueChanged"},
      {5, "AXCreated"},
      {6, "AXUIElementDestroyed"},
      {7, "AXResized"},
      {8, "AXMoved"},
      {9, "AXSelectedTextChanged"},
      {10, "AXRowCountChanged"},
      {0, nullptr},
      {11, nullptr},
  };
  NSObject *element = wrapperOf(*view)->accessibilityElement().get();
  for (const auto &[type, name] : cases) {
    SCOPED_TRACE(type);
    // Cleared for each case, so that the size of 1 below counts this event alone.
    TBXClearAccessibilityLog();
    view->Automation_NotifyEvent(type);
    const auto posted = TBXPostedAccessibilityNotifications();
    if (name == nullptr) {
      EXPECT_TRUE(posted.empty());
      continue;
    }
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].element, element);
    EXPECT_EQ(posted[0].name, name);
  }

  // The top-most view is seen through its wrapper's parent.
  TBXClearAccessibilityLog();
  wrapperOf(*top)->setParent(top->ContentView());
  top->Automation_NotifyEvent(7);
  ASSERT_EQ(TBXPostedAccessibilityNotifications().size(), 1u);
  EXPECT_EQ(TBXPostedAccessibilityNotifications()[0].element,
            static_cast<NSObject *>(top->ContentView()));

  // A tree that no top-level view holds tells nobody.
  TBXClearAccessibilityLog();
  // Both the root and a view inside it are tried, with types 7 and 4, which do post for a hosted
  // view in the table above. The silence therefore comes from the missing top-level view and not
  // from the type.
  auto loose = AutomationView::Make(), inside = AutomationView::Make();
  loose->AddChild(inside);
  inside->Automation_NotifyEvent(7);
  loose->Automation_NotifyEvent(4);
  EXPECT_TRUE(TBXPostedAccessibilityNotifications().empty());
}

TEST_F(AccessibilityBridgeTest, AGoneViewLeavesItsWrapperAndElementAnsweringAsMissing) {
  // A button's element keeps the base element's answers (a group has no value without its view).
  view->type = IView::kViewTypeButton;
  // The properties are given answers that differ from the missing ones, such as a frame of 1, 2,
  // 3, 4 against the zero rectangle. A blank answer later can then come only from the view being
  // gone.
  view->description = "Name";
  view->help = "Help";
  view->value = "Value";
  view->readOnly = false;
  view->setupMode = true;
  view->hasFocus = view->canReceiveKeyboardFocus = true;
  view->boundingRect = Zenth::CoordRect{1, 2, 3, 4};
  NSRef<AccessibilityWrapper *> wrapper = NSRef<AccessibilityWrapper *>::retain(wrapperOf(*view));
  // This reference keeps the element alive once the wrapper is released at the end of the test;
  // `layoutElement` is a plain pointer to the same object and depends on it.
  NSRef<NSObject *> element = wrapper->accessibilityElement();
  auto *layoutElement = dynamic_cast<LayoutObjectViewAccessibilityElement *>(element.get());
  ASSERT_NE(layoutElement, nullptr);
  EXPECT_EQ(text(layoutElement->accessibilityLabel().get()), "Name");
  EXPECT_TRUE(layoutElement->accessibilityPerformPick());

  // Run three times, as the view, then its last owner, then the wrapper go away. The two setters
  // at the end return nothing, so their effect is checked through the view's records after the
  // first run; later runs show that the calls can still be made.
  auto checkMissing = [&](const char *when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(NSEqualRects(layoutElement->accessibilityFrame(), CGRectZero));
    EXPECT_EQ(text(layoutElement->accessibilityLabel().get()), "");
    EXPECT_EQ(text(layoutElement->accessibilityHelp().get()), "");
    EXPECT_EQ(text(layoutElement->accessibilityRole().get()), "AXUnknown");
    EXPECT_FALSE(layoutElement->isAccessibilityFocused());
    EXPECT_FALSE(layoutElement->isAccessibilityEnabled());
    EXPECT_EQ(text(layoutElement->accessibilityValue().get()), "");
    EXPECT_EQ(layoutElement->accessibilityTitleUIElement().get(), nullptr);
    EXPECT_FALSE(layoutElement->accessibilityPerformConfirm());
    EXPECT_FALSE(layoutElement->accessibilityPerformPick());
    EXPECT_FALSE(layoutElement->accessibilityPerformDelete());
    EXPECT_FALSE(layoutElement->isAccessibilitySelectorAllowed("setAccessibilityValue:"));
    layoutElement->setAccessibilityFocused(true);
    layoutElement->setAccessibilityValue(CFSTR("new"));
  };

  // Orphaned: out of every top-level hierarchy, though alive.
  auto *raw = view.get();
  view->RemoveFromParent();
  checkMissing("orphaned");
  // 4 is the pick made while the view was hosted. The confirm, pick, delete and focus requests in
  // checkMissing must have added nothing.
  EXPECT_EQ(raw->actions, std::vector<int>{4}) << "only the pick made before it left";
  EXPECT_TRUE(raw->valuesSet.empty());
  EXPECT_EQ(text(wrapper->getAccessibilityRole().get()), "AXUnknown");
  EXPECT_TRUE(NSEqualRects(wrapper->getAccessibilityFrame(), CGRectZero));
  EXPECT_EQ(text(wrapper->getAccessibilityLabel().get()), "");
  EXPECT_EQ(text(wrapper->getAccessibilityHint().get()), "");

  view.reset();
  checkMissing("destroyed");
  // The element outlives its wrapper too.
  wrapper.reset();
  checkMissing("without a wrapper");
}

TEST_F(AccessibilityBridgeTest, AttributesComeFromTheViewsAutomationAnswers) {
  view->description = "Naïve";
  view->help = "Some help";
  view->value = "42";
  // The numbers are chosen for the trip through float: 0.1 comes back as about 0.1000000015, so
  // the checks below compare with 0.1f widened to double, exactly. The height of 1e-9 must survive
  // as a tiny value and not be rounded to zero.
  view->boundingRect = Zenth::CoordRect{0.1, 20, 100.3, 1e-9};
  LayoutObjectViewAccessibilityElement *element = elementOf(*view);
  EXPECT_EQ(text(element->accessibilityLabel().get()), "Naïve");
  EXPECT_EQ(text(element->accessibilityHelp().get()), "Some help");
  EXPECT_EQ(text(element->accessibilityValue().get()), "42");
  EXPECT_EQ(text(element->accessibilityRole().get()), "AXGroup");
  const NSRect frame = element->accessibilityFrame();
  EXPECT_EQ(frame.origin.x, static_cast<double>(0.1f));
  EXPECT_EQ(frame.size.width, static_cast<double>(100.3f));
  EXPECT_EQ(frame.size.height, static_cast<double>(1e-9f));
  EXPECT_TRUE(element->isAccessibilityEnabled());

  // The role follows the view's current type, whatever the element was made for.
  view->type = IView::kViewTypeButton;
  EXPECT_EQ(text(element->accessibilityRole().get()), "AXButton");

  // The byte C3 opens a two-byte UTF-8 sequence that never ends, so no string can be made from
  // these four bytes. The answer is then null, unlike the empty string a gone view gives.
  view->value = std::string("caf\xc3", 4);
  EXPECT_EQ(element->accessibilityValue().get(), nullptr);
}

TEST_F(AccessibilityBridgeTest, TheTitleElementIsTheSiblingElementOfTheLabelView) {
  auto field = AutomationView::Make(IView::kViewTypeTextField),
       label = AutomationView::Make(IView::kViewTypeStaticText);
  top->AddChild(label);
  top->AddChild(field);
  NSRef<NSAccessibilityElement *> parent = NSObject::make<NSAccessibilityElement>();
  NSRef<CFMutableArrayRef> siblings =
      NSRef<CFMutableArrayRef>::adopt(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  for (const auto &child : {view, label, field})
    AccessibilityWrapper::addChildWrapper(child.get(), siblings.get(), parent.get());
  // The title element is looked up among the parent's children, so the list has to be handed over
  // before the questions below. The label is already in it, so the first null answer comes from
  // `labelView` being unset.
  parent->setAccessibilityChildren(siblings.get());
  auto *fieldElement = elementOf(*field);
  EXPECT_EQ(fieldElement->accessibilityParent().get(), parent.get());
  EXPECT_EQ(fieldElement->accessibilityTitleUIElement().get(), nullptr);
  field->labelView = label.get();
  EXPECT_EQ(fieldElement->accessibilityTitleUIElement().get(),
            static_cast<NSObject *>(elementOf(*label)));
  // A label view that is not among the siblings gives none.
  auto elsewhere = AutomationView::Make();
  // The view is placed in the tree but gets no entry in `siblings`, so being hosted is not enough
  // to be found.
  view->AddChild(elsewhere);
  field->labelView = elsewhere.get();
  EXPECT_EQ(fieldElement->accessibilityTitleUIElement().get(), nullptr);
}

TEST_F(AccessibilityBridgeTest, WrappersAreEqualForOneViewRoleAndParent) {
  NSRef<NSAccessibilityElement *> parent = NSObject::make<NSAccessibilityElement>();
  NSRef<NSView *> hostView = NSObject::make<NSView>();
  // The view ID is the same for all wrappers made here, so any inequality comes from the role or
  // the parent.
  auto make = [&](IView::ViewType type, NSObject *wrapperParent) {
    return AccessibilityWrapper::initWithViewId(view->ID(), type, wrapperParent);
  };
  NSRef<AccessibilityWrapper *> first = make(IView::kViewTypeGroup, hostView.get()),
                                second = make(IView::kViewTypeGroup, hostView.get());
  EXPECT_TRUE(CFEqual(first.get(), second.get()));
  EXPECT_EQ(CFHash(first.get()), CFHash(second.get()));
  // The hash is the role's hash plus the view ID, with the parent left out. For a view ID of 7,
  // wrappers under two hosts both hash to the role's hash + 7 yet are unequal, which hashing
  // allows; equal wrappers must never differ in hash.
  EXPECT_EQ(CFHash(first.get()), CFHash(NSAccessibilityGroupRole) + view->ID());
  EXPECT_FALSE(CFEqual(first.get(), make(IView::kViewTypeButton, hostView.get()).get()))
      << "another role";
  NSRef<NSView *> otherHost = NSObject::make<NSView>();
  EXPECT_FALSE(CFEqual(first.get(), make(IView::kViewTypeGroup, otherHost.get()).get()))
      << "another parent";
  NSRef<AccessibilityWrapper *> orphan = make(IView::kViewTypeGroup, nullptr);
  EXPECT_FALSE(CFEqual(orphan.get(), make(IView::kViewTypeGroup, nullptr).get()))
      << "no parent is never equal";
  // A parent wrapper stands for its element.
  NSRef<AccessibilityWrapper *> underWrapper = make(IView::kViewTypeGroup, first.get());
  EXPECT_EQ(underWrapper->parent().get(), first->accessibilityElement().get());
}

TEST_F(AccessibilityBridgeTest, ActionsReachTheViewThroughItsEventSystemUnderTheirGates) {
  struct Recorder : AutomationView {
    // The base call comes first to keep the record in `actions`. The event is read inside the
    // call, while it is the current one; -1 marks that there was none and fails the time check
    // below.
    void Automation_Confirm() override {
      AutomationView::Automation_Confirm();
      const IAutomationEvent *event = GetPictor()->GetEventSystem()->GetCurrentAutomationEvent();
      stamps.push_back(event != nullptr ? event->TimeStamp() : -1);
    }
    std::vector<double> stamps;
  };
  auto recorder = IView::Create<Recorder>();
  recorder->SetAutomation_IsIgnored(false);
  top->AddChild(recorder);
  LayoutObjectViewAccessibilityElement *element = elementOf(*recorder);

  // Confirm: out of setup mode, for the view being edited.
  EXPECT_FALSE(element->isAccessibilitySelectorAllowed("accessibilityPerformConfirm"));
  EXPECT_FALSE(element->accessibilityPerformConfirm());
  recorder->activeInteractive = true;
  EXPECT_TRUE(element->isAccessibilitySelectorAllowed("accessibilityPerformConfirm"));
  // The two clock readings around the call bracket the event's time stamp, proving that it was
  // stamped for this action.
  const double before = timeSinceStartup();
  EXPECT_TRUE(element->accessibilityPerformConfirm());
  ASSERT_EQ(recorder->stamps.size(), 1u);
  EXPECT_GE(recorder->stamps[0], before);
  EXPECT_LE(recorder->stamps[0], timeSinceStartup());
  recorder->activeInteractive = false;
  // The interactive flag was just cleared, so this confirm passes on the second condition alone:
  // the view is its own active original.
  recorder->activeOriginal = recorder.get();
  EXPECT_TRUE(element->accessibilityPerformConfirm());
  recorder->setupMode = true;
  EXPECT_FALSE(element->accessibilityPerformConfirm());
  EXPECT_FALSE(element->isAccessibilitySelectorAllowed("accessibilityPerformConfirm"));
  // Setup mode is still on and has just refused a confirm, so the combo box passes in spite of it.
  // The gate reads the view's present type, not the one the element was made with.
  recorder->type = IView::kViewTypeComboBox;
  EXPECT_TRUE(element->isAccessibilitySelectorAllowed("accessibilityPerformConfirm"))
      << "a combo box may always be confirmed";

  // Pick and delete: in setup mode only.
  EXPECT_TRUE(element->isAccessibilitySelectorAllowed("accessibilityPerformPick"));
  EXPECT_TRUE(element->accessibilityPerformPick());
  EXPECT_TRUE(element->accessibilityPerformDelete());
  recorder->setupMode = false;
  EXPECT_FALSE(element->isAccessibilitySelectorAllowed("accessibilityPerformDelete"));
  EXPECT_FALSE(element->accessibilityPerformPick());
  EXPECT_FALSE(element->accessibilityPerformDelete());

  // Focus: asked for only when set to true; allowed when the view takes keyboard focus.
  EXPECT_FALSE(element->isAccessibilitySelectorAllowed("setAccessibilityFocused:"));
  recorder->canReceiveKeyboardFocus = true;
  EXPECT_TRUE(element->isAccessibilitySelectorAllowed("setAccessibilityFocused:"));
  element->setAccessibilityFocused(false);
  element->setAccessibilityFocused(true);
  // Asking for focus does not make the element report it; the answer follows the view's own
  // `hasFocus`.
  EXPECT_FALSE(element->isAccessibilityFocused());
  recorder->hasFocus = true;
  EXPECT_TRUE(element->isAccessibilityFocused());
  // Two confirms (3, 3), a pick (4), a delete (5) and one focus request (6), in the order sent.
  // The refused calls and setAccessibilityFocused(false) leave no entry.
  EXPECT_EQ(recorder->actions, (std::vector<int>{3, 3, 4, 5, 6}));

  // Values: allowed unless read-only; strings and numbers reach the view as UTF-8.
  EXPECT_FALSE(element->isAccessibilitySelectorAllowed("setAccessibilityValue:"));
  recorder->readOnly = false;
  EXPECT_TRUE(element->isAccessibilitySelectorAllowed("setAccessibilityValue:"));
  element->setAccessibilityValue(CFSTR("Zoë"));
  element->setAccessibilityValue(NSNumber::numberWithLongLong(12).get());
  EXPECT_EQ(recorder->valuesSet, (std::vector<std::string>{"Zoë", "12"}));
  EXPECT_TRUE(element->isAccessibilitySelectorAllowed("accessibilityPerformPress"));
}

TEST(IsActiveEditingViewTest, EitherConditionMakesTheViewTheOneBeingEdited) {
  auto view = AutomationView::Make(), other = AutomationView::Make();
  EXPECT_FALSE(IsActiveEditingView(nullptr));
  EXPECT_FALSE(IsActiveEditingView(view.get()));
  view->activeOriginal = other.get();
  EXPECT_FALSE(IsActiveEditingView(view.get()));
  view->activeOriginal = view.get();
  EXPECT_TRUE(IsActiveEditingView(view.get()));
  // Cleared so that the last answer rests on the interactive flag alone. Before this, an original
  // that is another view did not count, and the view itself did.
  view->activeOriginal = nullptr;
  view->activeInteractive = true;
  EXPECT_TRUE(IsActiveEditingView(view.get()));
}

} // namespace
