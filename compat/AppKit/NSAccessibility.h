// Stands in for AppKit's accessibility model: the NSAccessibility protocol that views and
// accessibility elements answer, the role, subrole and notification names, and the functions
// that post notifications and walk past ignored objects. Headless: nothing outside the process
// sees these objects; posted notifications and unregistered ids go to a log that tests read
// (driver/TBXAccessibilityLog.h).
#pragma once

#include <AppKit/NSResponder.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFAttributedString.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSString.h>

extern const CFStringRef NSAccessibilityUnknownRole;
extern const CFStringRef NSAccessibilityGroupRole;
extern const CFStringRef NSAccessibilityStaticTextRole;
extern const CFStringRef NSAccessibilityButtonRole;
extern const CFStringRef NSAccessibilityTabGroupRole;
extern const CFStringRef NSAccessibilityRadioButtonRole;
extern const CFStringRef NSAccessibilityImageRole;
extern const CFStringRef NSAccessibilityTextFieldRole;
extern const CFStringRef NSAccessibilityComboBoxRole;
extern const CFStringRef NSAccessibilityPopUpButtonRole;
extern const CFStringRef NSAccessibilityCheckBoxRole;
extern const CFStringRef NSAccessibilityRadioGroupRole;
extern const CFStringRef NSAccessibilityListRole;
extern const CFStringRef NSAccessibilityTableRole;
extern const CFStringRef NSAccessibilityRowRole;
extern const CFStringRef NSAccessibilityCellRole;
extern const CFStringRef NSAccessibilityBrowserRole;
extern const CFStringRef NSAccessibilityToolbarRole;
extern const CFStringRef NSAccessibilityScrollAreaRole;
extern const CFStringRef NSAccessibilityProgressIndicatorRole;

extern const CFStringRef NSAccessibilitySecureTextFieldSubrole;
extern const CFStringRef NSAccessibilityTableRowSubrole;

extern const CFStringRef NSAccessibilitySelectedChildrenChangedNotification;
extern const CFStringRef NSAccessibilityFocusedUIElementChangedNotification;
extern const CFStringRef NSAccessibilityValueChangedNotification;
extern const CFStringRef NSAccessibilityCreatedNotification;
extern const CFStringRef NSAccessibilityUIElementDestroyedNotification;
extern const CFStringRef NSAccessibilityResizedNotification;
extern const CFStringRef NSAccessibilityMovedNotification;
extern const CFStringRef NSAccessibilitySelectedTextChangedNotification;
extern const CFStringRef NSAccessibilityRowCountChangedNotification;

// The NSAccessibility protocol. An object that takes part in accessibility (an NSView, an
// NSAccessibilityElement) derives from NSObject and from this class. As in AppKit, every
// attribute has a setter that stores a value, and the getter answers the stored value unless a
// subclass computes it; selectors of isAccessibilitySelectorAllowed are their Objective-C names
// ("accessibilityPerformPress", "setAccessibilityValue:"). Objects (the `id` of the protocol)
// are NSObjects; values are any counted object (a string, a number, an NSObject); arrays hold
// NSObjects.
class NSAccessibility {
public:
  virtual ~NSAccessibility() = default;

  // Whether assistive clients see the object; an ignored one is passed over for its ancestors
  // or children (NSAccessibilityUnignoredAncestor, NSAccessibilityUnignoredChildren).
  virtual bool isAccessibilityElement() const { return isElement_; }
  virtual void setAccessibilityElement(bool flag) { isElement_ = flag; }

  virtual NSRef<CFStringRef> accessibilityRole() { return role_; }
  virtual void setAccessibilityRole(CFStringRef role);
  virtual NSRef<CFStringRef> accessibilitySubrole() { return subrole_; }
  virtual void setAccessibilitySubrole(CFStringRef subrole);
  // The stored description, else AppKit's English description of the role (and subrole).
  virtual NSRef<CFStringRef> accessibilityRoleDescription();
  virtual void setAccessibilityRoleDescription(CFStringRef description);
  virtual NSRef<CFStringRef> accessibilityLabel() { return label_; }
  virtual void setAccessibilityLabel(CFStringRef label);
  virtual NSRef<CFStringRef> accessibilityHelp() { return help_; }
  virtual void setAccessibilityHelp(CFStringRef help);
  virtual NSRef<CFTypeRef> accessibilityValue() { return value_; }
  virtual void setAccessibilityValue(CFTypeRef value);

  // In screen coordinates (y upwards).
  virtual NSRect accessibilityFrame() { return frame_; }
  virtual void setAccessibilityFrame(NSRect frame) { frame_ = frame; }
  virtual NSRef<NSObject *> accessibilityParent() { return parent_.load(); }
  // Kept weakly, as AppKit does.
  virtual void setAccessibilityParent(NSObject *parent) { parent_ = NSWeakRef<NSObject *>(parent); }
  virtual NSRef<CFArrayRef> accessibilityChildren() { return children_; }
  // Stores a copy of the list.
  virtual void setAccessibilityChildren(CFArrayRef children);
  virtual NSRef<NSObject *> accessibilityTitleUIElement() { return nullptr; }

  virtual bool isAccessibilityFocused() { return focused_; }
  virtual void setAccessibilityFocused(bool flag) { focused_ = flag; }
  virtual bool isAccessibilityEnabled() { return enabled_; }
  virtual void setAccessibilityEnabled(bool flag) { enabled_ = flag; }
  virtual bool isAccessibilityExpanded() { return false; }
  virtual bool isAccessibilitySelected() { return false; }

  // The deepest object under a point in screen coordinates: by default the object itself, or
  // its nearest unignored ancestor when it is ignored.
  virtual NSRef<NSObject *> accessibilityHitTest(NSPoint point);

  // Text.
  virtual NSRef<CFStringRef> accessibilitySelectedText() { return nullptr; }
  virtual NSRange accessibilitySelectedTextRange() { return NSRange{0, 0}; }
  virtual NSInteger accessibilityNumberOfCharacters() { return 0; }
  virtual NSRange accessibilityVisibleCharacterRange() { return NSRange{0, 0}; }
  virtual NSInteger accessibilityLineForIndex(NSInteger index) {
    (void)index;
    return 0;
  }
  virtual NSRange accessibilityRangeForLine(NSInteger line) {
    (void)line;
    return NSRange{0, 0};
  }
  virtual NSRef<CFStringRef> accessibilityStringForRange(NSRange range) {
    (void)range;
    return nullptr;
  }
  virtual NSRef<CFAttributedStringRef> accessibilityAttributedStringForRange(NSRange range) {
    (void)range;
    return nullptr;
  }
  virtual NSRect accessibilityFrameForRange(NSRange range) {
    (void)range;
    return NSRect{};
  }

  // Tables, rows and cells.
  virtual NSRef<CFArrayRef> accessibilityRows() { return nullptr; }
  virtual NSRef<CFArrayRef> accessibilityVisibleRows() { return nullptr; }
  virtual NSRef<CFArrayRef> accessibilityColumns() { return nullptr; }
  virtual NSRef<CFArrayRef> accessibilityVisibleColumns() { return nullptr; }
  virtual NSRef<CFArrayRef> accessibilityVisibleCells() { return nullptr; }
  virtual NSInteger accessibilityIndex() { return 0; }
  virtual NSRange accessibilityRowIndexRange() { return NSRange{0, 0}; }
  virtual NSRange accessibilityColumnIndexRange() { return NSRange{0, 0}; }

  // Actions: true when the object performed the action.
  virtual bool accessibilityPerformPress() { return false; }
  virtual bool accessibilityPerformShowMenu() { return false; }
  virtual bool accessibilityPerformConfirm() { return false; }
  virtual bool accessibilityPerformPick() { return false; }
  virtual bool accessibilityPerformDelete() { return false; }
  virtual bool isAccessibilitySelectorAllowed(const SEL &selector) {
    (void)selector;
    return true;
  }

protected:
  explicit NSAccessibility(bool isElement) : isElement_(isElement) {}

private:
  bool isElement_;
  bool focused_ = false;
  bool enabled_ = true;
  NSRect frame_{};
  NSRef<CFStringRef> role_;
  NSRef<CFStringRef> subrole_;
  NSRef<CFStringRef> roleDescription_;
  NSRef<CFStringRef> label_;
  NSRef<CFStringRef> help_;
  NSRef<CFTypeRef> value_;
  NSWeakRef<NSObject *> parent_;
  NSRef<CFArrayRef> children_;
};

// The protocol side of an object, or null when it takes no part in accessibility.
NSAccessibility *NSAccessibilityOf(NSObject *object);
// The same for an entry of an accessibility array or value; null for strings and numbers.
NSObject *NSAccessibilityObjectOf(CFTypeRef object);

// Tells assistive clients that something changed on the element (AppKit sends it to them; the
// headless stand-in logs it).
void NSAccessibilityPostNotification(NSObject *element, CFStringRef notification);
// The element itself when it is not ignored, else its nearest unignored ancestor; null when
// none.
NSRef<NSObject *> NSAccessibilityUnignoredAncestor(NSObject *element);
// The list with every ignored entry replaced by its own unignored children, in order.
NSRef<CFArrayRef> NSAccessibilityUnignoredChildren(CFArrayRef children);
// Tells AppKit that the element's unique id is no longer in use.
void NSAccessibilityUnregisterUniqueIdForUIElement(NSObject *element);
// AppKit's English description of a role and subrole (nil subrole for none); null for a role
// it does not know.
NSRef<CFStringRef> NSAccessibilityRoleDescription(CFStringRef role, CFStringRef subrole);
