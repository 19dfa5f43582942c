// The accessibility model: stored attributes, the names AppKit gives roles and notifications,
// and the walks past ignored objects.
#include <AppKit/NSAccessibility.h>

#include <AppKit/NSMainThreadChecker.h>
#include <AppKit/driver/TBXAccessibilityLog.h>
#include <Foundation/NSValue.h>

#include <mutex>

// Keeps the attributes set on accessibility objects, defines the role, subrole and notification
// names, and finds the objects that are not ignored. One walk goes up through parents to the
// nearest unignored object, the other goes down and puts unignored descendants in the place of
// ignored entries. Posting a notification or unregistering an element only appends to a
// process-wide log, which the TBX functions at the end copy out or clear under the same mutex.
const CFStringRef NSAccessibilityUnknownRole = CFSTR("AXUnknown");
// A const at namespace scope is private to its source file by default; the extern declarations in
// the included header are what let other files link to these names.
const CFStringRef NSAccessibilityGroupRole = CFSTR("AXGroup");
const CFStringRef NSAccessibilityStaticTextRole = CFSTR("AXStaticText");
const CFStringRef NSAccessibilityButtonRole = CFSTR("AXButton");
const CFStringRef NSAccessibilityTabGroupRole = CFSTR("AXTabGroup");
const CFStringRef NSAccessibilityRadioButtonRole = CFSTR("AXRadioButton");
const CFStringRef NSAccessibilityImageRole = CFSTR("AXImage");
const CFStringRef NSAccessibilityTextFieldRole = CFSTR("AXTextField");
const CFStringRef NSAccessibilityComboBoxRole = CFSTR("AXComboBox");
const CFStringRef NSAccessibilityPopUpButtonRole = CFSTR("AXPopUpButton");
const CFStringRef NSAccessibilityCheckBoxRole = CFSTR("AXCheckBox");
const CFStringRef NSAccessibilityRadioGroupRole = CFSTR("AXRadioGroup");
const CFStringRef NSAccessibilityListRole = CFSTR("AXList");
const CFStringRef NSAccessibilityTableRole = CFSTR("AXTable");
const CFStringRef NSAccessibilityRowRole = CFSTR("AXRow");
const CFStringRef NSAccessibilityCellRole = CFSTR("AXCell");
const CFStringRef NSAccessibilityBrowserRole = CFSTR("AXBrowser");
const CFStringRef NSAccessibilityToolbarRole = CFSTR("AXToolbar");
const CFStringRef NSAccessibilityScrollAreaRole = CFSTR("AXScrollArea");
const CFStringRef NSAccessibilityProgressIndicatorRole = CFSTR("AXProgressIndicator");

const CFStringRef NSAccessibilitySecureTextFieldSubrole = CFSTR("AXSecureTextField");
const CFStringRef NSAccessibilityTableRowSubrole = CFSTR("AXTableRow");

const CFStringRef NSAccessibilitySelectedChildrenChangedNotification =
    CFSTR("AXSelectedChildrenChanged");
const CFStringRef NSAccessibilityFocusedUIElementChangedNotification =
    CFSTR("AXFocusedUIElementChanged");
const CFStringRef NSAccessibilityValueChangedNotification = CFSTR("AXValueChanged");
const CFStringRef NSAccessibilityCreatedNotification = CFSTR("AXCreated");
const CFStringRef NSAccessibilityUIElementDestroyedNotification = CFSTR("AXUIElementDestroyed");
const CFStringRef NSAccessibilityResizedNotification = CFSTR("AXResized");
const CFStringRef NSAccessibilityMovedNotification = CFSTR("AXMoved");
const CFStringRef NSAccessibilitySelectedTextChangedNotification = CFSTR("AXSelectedTextChanged");
const CFStringRef NSAccessibilityRowCountChangedNotification = CFSTR("AXRowCountChanged");

namespace {

// A null value empties the field. For the role description this matters, since an empty field
// brings back the description derived from the role.
void store(NSRef<CFStringRef> &field, CFStringRef value) {
  field = value ? NSString::stringWithString(value) : nullptr;
}

// One mutex guards both lists. The unregistered elements are plain pointers that hold no
// reference, so an entry can outlive its object and is good for comparing identity, not for
// dereferencing.
struct AccessibilityLog {
  std::mutex mutex;
  std::vector<TBXPostedAccessibilityNotification> notifications;
  std::vector<const NSObject *> unregistered;
};

// Built on first use, so a call made during static initialisation in another file still finds a
// constructed log.
AccessibilityLog &accessibilityLog() {
  static AccessibilityLog log;
  return log;
}

// Depth-first, so order is kept: for A, an ignored B with children C and D, and E, the result is
// A, C, D, E. A null list adds nothing, which makes an ignored object without children vanish from
// the result.
void appendUnignoredChildren(CFArrayRef children, CFMutableArrayRef result, int depth) {
  // Ignored objects nest only as deep as the view tree; the bound keeps a cycle of
  // mis-set children from recursing without end.
  constexpr int kMaximumDepth = 256;
  if (children == nullptr || depth > kMaximumDepth)
    return;
  for (CFIndex index = 0, count = CFArrayGetCount(children); index < count; ++index) {
    CFTypeRef child = CFArrayGetValueAtIndex(children, index);
    NSAccessibility *accessibility = NSAccessibilityOf(NSAccessibilityObjectOf(child));
    // An entry that takes no part in accessibility cannot be ignored, so it is kept as it is.
    if (accessibility == nullptr || accessibility->isAccessibilityElement())
      CFArrayAppendValue(result, child);
    else
      appendUnignoredChildren(accessibility->accessibilityChildren().get(), result, depth + 1);
  }
}

} // namespace

void NSAccessibility::setAccessibilityRole(CFStringRef role) {
  store(role_, role);
}

void NSAccessibility::setAccessibilitySubrole(CFStringRef subrole) {
  store(subrole_, subrole);
}

// Role and subrole are read through the virtual getters, not the fields, so a subclass that
// computes its role gets a matching description. Without a role the answer is null.
NSRef<CFStringRef> NSAccessibility::accessibilityRoleDescription() {
  if (roleDescription_)
    return roleDescription_;
  NSRef<CFStringRef> role = accessibilityRole();
  NSRef<CFStringRef> subrole = accessibilitySubrole();
  return role ? NSAccessibilityRoleDescription(role.get(), subrole.get()) : nullptr;
}

void NSAccessibility::setAccessibilityRoleDescription(CFStringRef description) {
  store(roleDescription_, description);
}

void NSAccessibility::setAccessibilityLabel(CFStringRef label) {
  store(label_, label);
}

void NSAccessibility::setAccessibilityHelp(CFStringRef help) {
  store(help_, help);
}

// Takes a reference to the value itself, because it may be any counted object and not just a
// string.
void NSAccessibility::setAccessibilityValue(CFTypeRef value) {
  value_ = NSRef<CFTypeRef>::retain(value);
}

void NSAccessibility::setAccessibilityChildren(CFArrayRef children) {
  // The copy keeps later changes to a caller's mutable array out of the stored list.
  // CFArrayCreateCopy returns an owned reference, hence adopt and not retain.
  children_ = children ? NSRef<CFArrayRef>::adopt(CFArrayCreateCopy(nullptr, children)) : nullptr;
}

// The point is not examined; a subclass with children has to override this to find a deeper
// object. The cast crosses from the protocol side to the NSObject side of the same object, which
// works only when the concrete class derives from both.
NSRef<NSObject *> NSAccessibility::accessibilityHitTest(NSPoint) {
  return NSAccessibilityUnignoredAncestor(dynamic_cast<NSObject *>(this));
}

NSAccessibility *NSAccessibilityOf(NSObject *object) {
  return dynamic_cast<NSAccessibility *>(object);
}

NSObject *NSAccessibilityObjectOf(CFTypeRef object) {
  if (object == nullptr)
    return nullptr;
  // CFTypeRef points to const, and dynamic_cast cannot remove that, so the const is cast away
  // first.
  auto *base = const_cast<CFRuntimeBase *>(CFRuntimeObject(object));
  return dynamic_cast<NSObject *>(base);
}

void NSAccessibilityPostNotification(NSObject *element, CFStringRef notification) {
  // Checked before the null test, so even a call that is then dropped has its thread checked.
  appkit::checkMainThread("NSAccessibilityPostNotification");
  if (element == nullptr || notification == nullptr)
    return;
  AccessibilityLog &log = accessibilityLog();
  std::lock_guard lock(log.mutex);
  log.notifications.push_back({element, NSString::UTF8String(notification)});
}

// Each step holds a strong reference, since parents are stored weakly and could otherwise go away
// during the walk. For an ignored image in an ignored group in a button, the third pass returns
// the button. An object outside the protocol ends the walk with null.
NSRef<NSObject *> NSAccessibilityUnignoredAncestor(NSObject *element) {
  NSRef<NSObject *> current = NSRef<NSObject *>::retain(element);
  // A parent chain longer than any view tree is a cycle of mis-set parents.
  for (int depth = 0; current && depth < 4096; ++depth) {
    NSAccessibility *accessibility = NSAccessibilityOf(current.get());
    if (accessibility == nullptr)
      return nullptr;
    if (accessibility->isAccessibilityElement())
      return current;
    current = accessibility->accessibilityParent();
  }
  return nullptr;
}

// The result is a new array even for a null or empty list, so callers get an empty array and not
// null. Its callbacks retain the entries.
NSRef<CFArrayRef> NSAccessibilityUnignoredChildren(CFArrayRef children) {
  NSRef<CFMutableArrayRef> result =
      NSRef<CFMutableArrayRef>::adopt(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  appendUnignoredChildren(children, result.get(), 0);
  // Hands the mutable array over under the immutable type without copying it.
  return NSRef<CFArrayRef>(std::move(result));
}

void NSAccessibilityUnregisterUniqueIdForUIElement(NSObject *element) {
  appkit::checkMainThread("NSAccessibilityUnregisterUniqueIdForUIElement");
  if (element == nullptr)
    return;
  AccessibilityLog &log = accessibilityLog();
  std::lock_guard lock(log.mutex);
  log.unregistered.push_back(element);
}

// The first matching table entry wins, and strings are compared by content, so a caller's own
// "AXRow" matches too. A row with the table row subrole gives "table row"; with another subrole or
// none it falls through to "row".
NSRef<CFStringRef> NSAccessibilityRoleDescription(CFStringRef role, CFStringRef subrole) {
  struct Description {
    CFStringRef role;
    CFStringRef subrole;
    const char *text;
  };
  // Entries with a subrole must stay ahead of the plain entry for the same role, which would
  // otherwise match first and hide them.
  const Description descriptions[] = {
      {NSAccessibilityTextFieldRole, NSAccessibilitySecureTextFieldSubrole, "secure text field"},
      {NSAccessibilityRowRole, NSAccessibilityTableRowSubrole, "table row"},
      {NSAccessibilityUnknownRole, nullptr, "unknown"},
      {NSAccessibilityGroupRole, nullptr, "group"},
      {NSAccessibilityStaticTextRole, nullptr, "text"},
      {NSAccessibilityButtonRole, nullptr, "button"},
      {NSAccessibilityTabGroupRole, nullptr, "tab group"},
      {NSAccessibilityRadioButtonRole, nullptr, "radio button"},
      {NSAccessibilityImageRole, nullptr, "image"},
      {NSAccessibilityTextFieldRole, nullptr, "text field"},
      {NSAccessibilityComboBoxRole, nullptr, "combo box"},
      {NSAccessibilityPopUpButtonRole, nullptr, "pop up button"},
      {NSAccessibilityCheckBoxRole, nullptr, "checkbox"},
      {NSAccessibilityRadioGroupRole, nullptr, "radio group"},
      {NSAccessibilityListRole, nullptr, "list"},
      {NSAccessibilityTableRole, nullptr, "table"},
      {NSAccessibilityRowRole, nullptr, "row"},
      {NSAccessibilityCellRole, nullptr, "cell"},
      {NSAccessibilityBrowserRole, nullptr, "browser"},
      {NSAccessibilityToolbarRole, nullptr, "toolbar"},
      {NSAccessibilityScrollAreaRole, nullptr, "scroll area"},
      {NSAccessibilityProgressIndicatorRole, nullptr, "progress indicator"},
  };
  for (const Description &description : descriptions) {
    if (!NSString::isEqualToString(role, description.role))
      continue;
    // An entry without a subrole accepts whatever subrole was passed; one with a subrole needs an
    // equal one.
    if (description.subrole != nullptr &&
        (subrole == nullptr || !NSString::isEqualToString(subrole, description.subrole)))
      continue;
    return NSString::stringWithUTF8String(description.text);
  }
  return nullptr;
}

// Returns a copy taken under the lock, so the caller can go through it while further notifications
// are posted.
std::vector<TBXPostedAccessibilityNotification> TBXPostedAccessibilityNotifications() {
  AccessibilityLog &log = accessibilityLog();
  std::lock_guard lock(log.mutex);
  return log.notifications;
}

std::vector<const NSObject *> TBXUnregisteredAccessibilityElements() {
  AccessibilityLog &log = accessibilityLog();
  std::lock_guard lock(log.mutex);
  return log.unregistered;
}

void TBXClearAccessibilityLog() {
  AccessibilityLog &log = accessibilityLog();
  std::lock_guard lock(log.mutex);
  log.notifications.clear();
  log.unregistered.clear();
}
