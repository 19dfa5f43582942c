// The container elements: groups, tab groups and table headers.
#include "views/accessibility/ContainerAccessibilityElements.h"

#include "host/strata/DBResource.h"
#include "host/support/unistringCoreFoundation.h"
#include "views/accessibility/AccessibilityElementViews.h"
#include "views/accessibility/AccessibilityWrapper.h"
#include "views/core/IEvent.h"

#include <map>

namespace {

bool isScrollArea(const IView &view) {
  return view.Automation_GetViewType() == IView::kViewTypeScrollArea;
}

// The wrapper of the view's first selected accessible child, null when none is selected.
AccessibilityWrapper *selectedChildWrapper(IView &view) {
  // The search ends at the first selected child in accessible order. If that child has no
  // accessibility object the answer is null, and later selected children are not tried.
  for (IView *child : AccessibleChildrenOf(view))
    if (child->Automation_IsSelected())
      return AccessibilityWrapperOf(*child);
  return nullptr;
}

// The value of a group or table header: its selected child's wrapper; failing that nothing for a
// radio group and the view's own value for the rest.
NSRef<CFTypeRef> groupValue(LayoutObjectViewAccessibilityElement &element) {
  IView *view = AccessibilityElementView(element);
  if (view == nullptr)
    return nullptr;
  // Selection comes first, so a radio group with a selected button answers with that button's
  // wrapper. Without one it answers nil here instead of falling back to its own value.
  if (AccessibilityWrapper *selected = selectedChildWrapper(*view))
    return NSRef<CFTypeRef>::retain(static_cast<const CFRuntimeBase *>(selected));
  if (view->Automation_GetViewType() == IView::kViewTypeRadioGroup)
    return nullptr;
  // The class is named to bypass virtual dispatch. A plain accessibilityValue call would reach the
  // group or table-header override, which calls groupValue again without end.
  return element.LayoutObjectViewAccessibilityElement::accessibilityValue();
}

// Shared by the selector check and by pressGroup, so that a press is offered under the same
// condition under which it is attempted. Scroll areas are turned down in both places.
bool groupCanBePressed(const IView *view) {
  return view != nullptr && !isScrollArea(*view);
}

bool pressGroup(LayoutObjectViewAccessibilityElement &element) {
  IView *view = AccessibilityElementView(element);
  // The test comes first and also covers a null view. The result is false as well when the view
  // has no event system to send through.
  return groupCanBePressed(view) && SendAutomationAction(view, IAutomationEvent::kInvoke);
}

Zenth::unistring unistringOf(const std::string &utf8) {
  Zenth::unistring text;
  text.ConvertFromStdString(utf8);
  return text;
}

bool occursIn(const Zenth::unistring &part, const Zenth::unistring &whole) {
  return whole.find(part) != Zenth::unistring::npos;
}

// A plain group is labelled by the host's group, toolbar or content name when its identification
// or title shows it to be one; otherwise by its description.
NSRef<CFStringRef> plainGroupLabel(const IView &view, NSRef<CFStringRef> baseLabel) {
  // The three names are tried in the order group, toolbar, content, and the first match decides.
  // The first two are sought in the identification, the last is compared with the title.
  const Zenth::unistring identification =
      unistringOf(view.Automation_GetAutomationIdentificationAsUTF8String());
  const Zenth::unistring title =
      unistringOf(view.Automation_GetMeaningfulTitleForUserAsUTF8String());

  const Zenth::unistring groupSuffix = Zenth::DBResource::GetResourceString(129, 1350, 1);
  // The suffix without its first character, the space that joins it to the description.
  const Zenth::unistring groupName(groupSuffix.substr(groupSuffix.empty() ? 0 : 1));
  // Were the suffix " group", the name sought would be "group", and a description "Layers" would
  // become "Layers group". This is the one branch that keeps the description within a new label.
  if (groupName.empty() || occursIn(groupName, identification)) {
    Zenth::unistring label;
    label.ConvertFromCFString(baseLabel.get());
    return Acc_StringWithUnistring(label + groupSuffix);
  }
  const Zenth::unistring toolbarName = Zenth::DBResource::GetResourceString(129, 1365, 1);
  if (toolbarName.empty() || occursIn(toolbarName, identification))
    return Acc_StringWithUnistring(toolbarName);
  const Zenth::unistring contentName = Zenth::DBResource::GetResourceString(129, 1373, 1);
  // The roles are reversed here: the title is sought within the content name. Were that name
  // "Content", the title "Content" would match, but "Content area" would not. An empty title
  // counts as a match.
  if (title.empty() || occursIn(title, contentName))
    return Acc_StringWithUnistring(contentName);
  return baseLabel;
}

} // namespace

namespace AccessibilityContainer {

// Reads the kept list, has the wrapper compare it with the view's current children, and stores the
// result. The base-class getter is named explicitly because the elements' own
// accessibilityChildren leads back to this function.
NSRef<CFArrayRef> Children(LayoutObjectViewAccessibilityElement &element) {
  NSRef<CFArrayRef> answer = AccessibilityWrapper::accessibilityChildrenOfIView(
      AccessibilityElementView(element), &element,
      element.NSAccessibility::accessibilityChildren().get());
  // A null answer, as for an element whose view is gone, does not overwrite the kept list, which
  // is then what gets returned.
  if (answer)
    element.setAccessibilityChildren(answer.get());
  return element.NSAccessibility::accessibilityChildren();
}

NSRef<NSObject *> HitTest(LayoutObjectViewAccessibilityElement &element, NSPoint point) {
  // The kept children under the point, by the id of their view.
  std::map<unsigned long long, NSRef<LayoutObjectViewAccessibilityElement *>> hits;
  // Searches the list that is already kept and does not rebuild it. When there is none, there are
  // no hits and the ancestor is the answer.
  if (NSRef<CFArrayRef> children = element.NSAccessibility::accessibilityChildren()) {
    for (CFIndex index = 0; index < CFArrayGetCount(children.get()); ++index) {
      auto *child = dynamic_cast<LayoutObjectViewAccessibilityElement *>(
          NSAccessibilityObjectOf(CFArrayGetValueAtIndex(children.get(), index)));
      // The cast also leaves out list entries of other classes, such as a platform view hosted by
      // a browser view.
      if (child == nullptr || !NSPointInRect(point, child->accessibilityFrame()))
        continue;
      // A child whose view has gone is dropped, since without an id it could not be matched with
      // the siblings below.
      if (IView *childView = AccessibilityElementView(*child))
        hits.insert_or_assign(childView->ID(),
                              NSRef<LayoutObjectViewAccessibilityElement *>::retain(child));
    }
  }
  // This is the element itself unless AppKit ignores it, and otherwise its nearest ancestor that
  // is not ignored. It serves as the fallback for each way the search can fail.
  NSRef<NSObject *> ancestor = NSAccessibilityUnignoredAncestor(&element);
  if (hits.empty())
    return ancestor;
  // The map is ordered by id, so this is the hit with the lowest id. It serves to find the common
  // parent; a hit whose view has a different parent cannot match in the loop below.
  IView *hitView = AccessibilityElementView(*hits.begin()->second.get());
  IView *siblingsParent = hitView != nullptr ? hitView->GetParent() : nullptr;
  if (siblingsParent == nullptr)
    return ancestor;
  // Later children are drawn over earlier ones: the first hit from the back of the list is in
  // front.
  const auto &siblings = siblingsParent->GetChildren();
  // With siblings A, B and C in drawing order and hits on A and B, C is passed over and B answers;
  // A is not reached.
  for (auto sibling = siblings.rbegin(); sibling != siblings.rend(); ++sibling) {
    const auto hit = hits.find((*sibling)->ID());
    if (hit == hits.end())
      continue;
    // The call is virtual, so a container child searches its own kept children in turn and the
    // answer can come from several levels down. Once a front sibling is found, a null from it
    // gives the ancestor, not the next sibling.
    NSRef<NSObject *> answer = hit->second->accessibilityHitTest(point);
    return answer ? answer : ancestor;
  }
  return ancestor;
}

} // namespace AccessibilityContainer

NSRef<GroupLayoutObjectViewAccessibilityElement *>
GroupLayoutObjectViewAccessibilityElement::initGroupWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  NSRef<GroupLayoutObjectViewAccessibilityElement *> element =
      NSObject::make<GroupLayoutObjectViewAccessibilityElement>(wrapper, parent);
  // The class stands for many view types, so the role cannot be fixed by the class and is taken
  // from the wrapper once the element exists.
  element->setRoleFromWrapper();
  return element;
}

NSRef<CFArrayRef> GroupLayoutObjectViewAccessibilityElement::accessibilityChildren() {
  return AccessibilityContainer::Children(*this);
}

NSRef<NSObject *> GroupLayoutObjectViewAccessibilityElement::accessibilityHitTest(NSPoint point) {
  return AccessibilityContainer::HitTest(*this, point);
}

NSRef<CFTypeRef> GroupLayoutObjectViewAccessibilityElement::accessibilityValue() {
  return groupValue(*this);
}

NSRef<CFStringRef> GroupLayoutObjectViewAccessibilityElement::accessibilityLabel() {
  NSRef<CFStringRef> label = LayoutObjectViewAccessibilityElement::accessibilityLabel();
  const IView *view = AccessibilityElementView(*this);
  // Only a view whose current type is the plain group gets the resource names. Scroll areas, radio
  // groups and the other types served by this class keep the inherited label.
  if (view == nullptr || view->Automation_GetViewType() != IView::kViewTypeGroup)
    return label;
  return plainGroupLabel(*view, label);
}

bool GroupLayoutObjectViewAccessibilityElement::isAccessibilitySelectorAllowed(
    const SEL &selector) {
  // Only the press selector is decided here, from the view as it is now; other selectors keep the
  // inherited answer.
  if (selector == "accessibilityPerformPress")
    return groupCanBePressed(AccessibilityElementView(*this));
  return LayoutObjectViewAccessibilityElement::isAccessibilitySelectorAllowed(selector);
}

bool GroupLayoutObjectViewAccessibilityElement::accessibilityPerformPress() {
  return pressGroup(*this);
}

NSRef<TabLayoutObjectViewAccessibilityElement *>
TabLayoutObjectViewAccessibilityElement::initTabViewWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  return NSObject::make<TabLayoutObjectViewAccessibilityElement>(wrapper, parent);
}

NSRef<CFArrayRef> TabLayoutObjectViewAccessibilityElement::accessibilityChildren() {
  return AccessibilityContainer::Children(*this);
}

NSRef<NSObject *> TabLayoutObjectViewAccessibilityElement::accessibilityHitTest(NSPoint point) {
  return AccessibilityContainer::HitTest(*this, point);
}

NSRef<CFTypeRef> TabLayoutObjectViewAccessibilityElement::accessibilityValue() {
  IView *view = AccessibilityElementView(*this);
  // The tab view is asked for its selected view directly, instead of searching the accessible
  // children for a selected one as groupValue does. The value is that view's wrapper, not its
  // label.
  IView *selected = view != nullptr ? view->Automation_GetSelectedView() : nullptr;
  AccessibilityWrapper *wrapper = selected != nullptr ? AccessibilityWrapperOf(*selected) : nullptr;
  return NSRef<CFTypeRef>::retain(static_cast<const CFRuntimeBase *>(wrapper));
}

NSRef<CFStringRef> TabLayoutObjectViewAccessibilityElement::accessibilityRoleDescription() {
  const IView *view = AccessibilityElementView(*this);
  if (view == nullptr)
    return nullptr;
  // The type is read on each call, so the wording follows the view even if its type changes after
  // the element was made.
  if (view->Automation_GetViewType() == IView::kViewTypeTabGroupWithOwnDescription)
    return Acc_StringWithUnistring(Zenth::DBResource::GetResourceString(129, 1385, 1));
  return LayoutObjectViewAccessibilityElement::accessibilityRoleDescription();
}

NSRef<TableHeaderLayoutObjectViewAccessibilityElement *>
TableHeaderLayoutObjectViewAccessibilityElement::initTableHeaderWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  return NSObject::make<TableHeaderLayoutObjectViewAccessibilityElement>(wrapper, parent);
}

NSRef<CFArrayRef> TableHeaderLayoutObjectViewAccessibilityElement::accessibilityChildren() {
  return AccessibilityContainer::Children(*this);
}

NSRef<NSObject *>
TableHeaderLayoutObjectViewAccessibilityElement::accessibilityHitTest(NSPoint point) {
  return AccessibilityContainer::HitTest(*this, point);
}

// Table headers share the value and press helpers with groups. They do not override the label, so
// the group, toolbar and content names are not applied to them.
NSRef<CFTypeRef> TableHeaderLayoutObjectViewAccessibilityElement::accessibilityValue() {
  return groupValue(*this);
}

bool TableHeaderLayoutObjectViewAccessibilityElement::isAccessibilitySelectorAllowed(
    const SEL &selector) {
  // Uses the same condition as pressGroup below, so the two must be changed together.
  if (selector == "accessibilityPerformPress")
    return groupCanBePressed(AccessibilityElementView(*this));
  return LayoutObjectViewAccessibilityElement::isAccessibilitySelectorAllowed(selector);
}

bool TableHeaderLayoutObjectViewAccessibilityElement::accessibilityPerformPress() {
  return pressGroup(*this);
}
