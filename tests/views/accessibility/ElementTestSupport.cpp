// Elements for the element tests.
#include "ElementTestSupport.h"

// Makes a wrapper from the view's ID and current type and takes the element from that wrapper, so
// the type decides the class; the Text overloads make answers comparable as strings.
ElementUnderTest FactoryElement(IView &view, AccessibilityWrapper *parent) {
  ElementUnderTest pair;
  pair.wrapper = AccessibilityWrapper::initWithViewId(view.ID(), view.Automation_GetViewType(),
                                                      static_cast<NSObject *>(parent));
  // The cast gives null for an element of an unrelated class. Retaining gives the pair its own
  // reference.
  pair.element = NSRef<LayoutObjectViewAccessibilityElement *>::retain(
      dynamic_cast<LayoutObjectViewAccessibilityElement *>(
          pair.wrapper->accessibilityElement().get()));
  return pair;
}

std::string Text(CFStringRef string) {
  return string != nullptr ? NSString::UTF8String(string) : "(nil)";
}

std::string Text(const NSRef<CFStringRef> &string) {
  return Text(string.get());
}

std::string Text(const NSRef<CFAttributedStringRef> &string) {
  return string ? "attributed " + Text(CFAttributedStringGetString(string.get())) : "(nil)";
}

std::string Text(NSRange range) {
  return std::to_string(range.location) + "," + std::to_string(range.length);
}

std::string Text(NSRect rect) {
  // The cast drops fractions toward zero, so 10.75 reads as 10 and -0.5 as 0.
  auto number = [](CGFloat value) { return std::to_string(static_cast<long long>(value)); };
  return number(rect.origin.x) + "," + number(rect.origin.y) + "," + number(rect.size.width) + "," +
         number(rect.size.height);
}
