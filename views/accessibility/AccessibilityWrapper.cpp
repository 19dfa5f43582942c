// The accessibility wrapper of a view: its look-up by id and the attributes it computes from the
// view's automation answers.
#include "views/accessibility/AccessibilityWrapper.h"

#include "views/core/Pictor.h"
#include "views/hostviews/SinglePrecision.h"

#include <AppKit/NSView.h>
#include <Foundation/NSString.h>

namespace {

NSRef<CFStringRef> emptyString() {
  return NSString::stringWithUTF8String("");
}

NSRef<CFStringRef> stringFromUTF8(const std::string &text) {
  Zenth::unistring converted;
  converted.ConvertFromStdString(text);
  return Acc_StringWithUnistring(converted);
}

} // namespace

// The size counts UTF-16 units, not characters, and the cast relies on the text's units being as
// wide as UniChar. The Create call returns an owned reference, hence adopt and not retain.
NSRef<CFStringRef> Acc_StringWithUnistring(const Zenth::unistring &text) {
  return NSRef<CFStringRef>::adopt(CFStringCreateWithCharacters(
      nullptr, reinterpret_cast<const UniChar *>(text.data()), static_cast<CFIndex>(text.size())));
}

bool IsActiveEditingView(const IView *view) {
  return view != nullptr &&
         (view->IsActiveInteractiveView() || view->Automation_GetActiveOriginalView() == view);
}

// The role kept here is worked out from the type given at construction and serves isEqual and
// hash. getAccessibilityRole computes its answer again from the view's current type, so the two
// can differ once that type changes.
AccessibilityWrapper::AccessibilityWrapper(unsigned long long viewId, IView::ViewType type,
                                           NSObject *parent)
    : m_role(computeAccessibilityRoleFromViewType(type)), m_viewId(viewId) {
  // The two kinds of parent are told apart by cast. A parent wrapper must already have its
  // element, because that element is read here once and not looked up later.
  if (dynamic_cast<NSView *>(parent) != nullptr)
    setParent(parent);
  else if (auto *parentWrapper = dynamic_cast<AccessibilityWrapper *>(parent))
    setParent(parentWrapper->accessibilityElement().get());
}

NSRef<AccessibilityWrapper *> AccessibilityWrapper::initWithViewId(unsigned long long viewId,
                                                                   IView::ViewType type,
                                                                   NSObject *parent) {
  NSRef<AccessibilityWrapper *> wrapper =
      NSRef<AccessibilityWrapper *>::adopt(new AccessibilityWrapper(viewId, type, parent));
  // The element is built after the constructor has settled the parent, and receives
  // wrapper->parent() rather than the raw argument. For a parent wrapper it is thus handed that
  // wrapper's element, and for an unsuitable parent null.
  wrapper->setAccessibilityElement(
      wrapper->elementForViewID(viewId, type, wrapper->parent().get()).get());
  return wrapper;
}

void AccessibilityWrapper::setRole(CFStringRef role) {
  // A null role clears the field without reaching stringWithString. Since hash uses the role, it
  // should not change while the wrapper sits in a hashed collection.
  m_role = role ? NSString::stringWithString(role) : nullptr;
}

void AccessibilityWrapper::setAccessibilityElement(NSObject *element) {
  m_accessibilityElement = NSRef<NSObject *>::retain(element);
}

void AccessibilityWrapper::setAccessibilityChildren(CFArrayRef children) {
  m_accessibilityChildren = NSRef<CFArrayRef>::retain(children);
}

IView *AccessibilityWrapper::getIView() const {
  // Nothing is cached, so the pointer is good for the current request only; later requests must
  // ask again.
  return Pictor::GetDefaultInstance()->ViewIfExistsAndIsNotInOrphanedHierarchy(m_viewId);
}

NSRef<CFStringRef> AccessibilityWrapper::getAccessibilityRole() const {
  const IView *view = getIView();
  // Without a view the role is the unknown one, not the m_role kept from construction.
  if (view == nullptr)
    return NSRef<CFStringRef>::retain(NSAccessibilityUnknownRole);
  return computeAccessibilityRoleFromViewType(view->Automation_GetViewType());
}

NSRef<CFStringRef>
AccessibilityWrapper::computeAccessibilityRoleFromViewType(IView::ViewType type) {
  static const CFStringRef shapeRole = CFSTR("Shape");
  static const CFStringRef containerRole = CFSTR("Container");
  // The type's number is the index, so the entries must stand in the order of IView::ViewType:
  // index 6 is the text field, 7 the combo box and 14 a text field again. An entry inserted in the
  // middle shifts the role of each type after it.
  const CFStringRef roles[] = {
      NSAccessibilityGroupRole,
      NSAccessibilityStaticTextRole,
      NSAccessibilityButtonRole,
      NSAccessibilityTabGroupRole,
      NSAccessibilityRadioButtonRole,
      NSAccessibilityImageRole,
      NSAccessibilityTextFieldRole,
      NSAccessibilityComboBoxRole,
      NSAccessibilityPopUpButtonRole,
      NSAccessibilityGroupRole,
      NSAccessibilityCheckBoxRole,
      NSAccessibilityRadioGroupRole,
      NSAccessibilityRadioButtonRole,
      NSAccessibilityListRole,
      NSAccessibilityTextFieldRole,
      NSAccessibilityGroupRole,
      NSAccessibilityTableRole,
      NSAccessibilityRowRole,
      NSAccessibilityCellRole,
      NSAccessibilityGroupRole,
      NSAccessibilityButtonRole,
      NSAccessibilityBrowserRole,
      NSAccessibilityGroupRole,
      NSAccessibilityGroupRole,
      NSAccessibilityToolbarRole,
      shapeRole,
      containerRole,
      NSAccessibilityTabGroupRole,
      NSAccessibilityRadioButtonRole,
      NSAccessibilityGroupRole,
      NSAccessibilityScrollAreaRole,
      NSAccessibilityProgressIndicatorRole,
  };
  constexpr int typeCount = sizeof(roles) / sizeof(roles[0]);
  // This checks the number of entries, 32 for types 0 to 31, but not their order; two swapped
  // roles would still compile.
  static_assert(typeCount == IView::kViewTypeProgressIndicator + 1, "a role for every named kind");
  // The bounds are tested before the array is read, so a type of -1 or 32 gets the group role.
  const CFStringRef role = type >= 0 && type < typeCount ? roles[type] : NSAccessibilityGroupRole;
  return NSRef<CFStringRef>::retain(role);
}

NSRef<CFStringRef> AccessibilityWrapper::getAccessibilityLabel() const {
  return computeAccessibilityLabel(getIView());
}

// Static and taking the view, so that a caller already holding one can skip the look-up by id. The
// help text and frame are split in the same way.
NSRef<CFStringRef> AccessibilityWrapper::computeAccessibilityLabel(const IView *view) {
  if (view == nullptr)
    return emptyString();
  return stringFromUTF8(view->Automation_GetAutomationDescriptionAsUTF8String());
}

NSRef<CFStringRef> AccessibilityWrapper::getAccessibilityHint() const {
  return computeAccessibilityHint(getIView());
}

NSRef<CFStringRef> AccessibilityWrapper::computeAccessibilityHint(const IView *view) {
  if (view == nullptr)
    return emptyString();
  return stringFromUTF8(view->Automation_GetLocalisedHelpTextAsUTF8String());
}

NSRect AccessibilityWrapper::getAccessibilityFrame() const {
  return computeAccessibilityFrame(getIView());
}

NSRect AccessibilityWrapper::computeAccessibilityFrame(const IView *view) {
  // An empty rectangle contains no point, so an element that takes its frame from here cannot be
  // hit once its view is gone.
  if (view == nullptr)
    return CGRectZero;
  const Zenth::CoordRect bounds = view->Automation_GetBoundingRect(false);
  return NSMakeRect(singlePrecision(bounds.x.Value()), singlePrecision(bounds.y.Value()),
                    singlePrecision(bounds.width.Value()), singlePrecision(bounds.height.Value()));
}

// The view id and role are compared before the parents, which have to be loaded from weak
// references first. A parent that has gone counts as unequal, even when the ids and roles agree.
bool AccessibilityWrapper::isEqual(const CFRuntimeBase &other) const {
  const auto *otherWrapper = dynamic_cast<const AccessibilityWrapper *>(&other);
  if (otherWrapper == nullptr || otherWrapper->m_viewId != m_viewId)
    return false;
  if (!NSString::isEqualToString(m_role.get(), otherWrapper->m_role.get()))
    return false;
  // Loading gives strong references, which keep both parents alive during the comparison.
  NSRef<NSObject *> ownParent = parent();
  NSRef<NSObject *> otherParent = otherWrapper->parent();
  return ownParent && otherParent && ownParent->isEqual(*otherParent.get());
}

CFHashCode AccessibilityWrapper::hash() const {
  // The parent is left out, which keeps the rule that equal wrappers have equal hashes: isEqual
  // demands the same id and role. Wrappers that differ only in their parent share a hash and are
  // told apart by isEqual.
  return (m_role ? CFHash(m_role.get()) : 0) + static_cast<CFHashCode>(m_viewId);
}

void AccessibilityWrapper::unregisterUniqueId() {
  // AppKit is given the wrapper itself, not its element. AccessibilityObject::detachWrapper calls
  // this before letting go of its reference, while the wrapper is still whole.
  NSAccessibilityUnregisterUniqueIdForUIElement(this);
}
