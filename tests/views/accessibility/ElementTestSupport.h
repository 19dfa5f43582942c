// Elements for the element tests: a view's wrapper with the element of a chosen class over it,
// and the answers of the accessibility protocol as short texts to compare.
#pragma once

#include "AccessibilityTestSupport.h"

#include "views/accessibility/AccessibilityWrapper.h"
#include "views/accessibility/LayoutObjectViewAccessibilityElement.h"

#include <string>

// A wrapper for the view and an element over it. The element holds its wrapper weakly, so the
// pair keeps both.
struct ElementUnderTest {
  NSRef<AccessibilityWrapper *> wrapper;
  NSRef<LayoutObjectViewAccessibilityElement *> element;

  NSAccessibility *operator->() const { return element.get(); }
};

// The element the factory makes for the view's type, its parent the parent wrapper's element.
ElementUnderTest FactoryElement(IView &view, AccessibilityWrapper *parent = nullptr);

// An element of the class over a wrapper of the view, whatever the view's type.
template <typename Element> ElementUnderTest ElementOfClass(IView &view) {
  ElementUnderTest pair;
  pair.wrapper =
      AccessibilityWrapper::initWithViewId(view.ID(), view.Automation_GetViewType(), nullptr);
  pair.element = NSObject::make<Element>(pair.wrapper.get(), nullptr);
  pair.element->setViewID(view.ID());
  return pair;
}

// An element of the class over a wrapper of a view that does not exist.
template <typename Element> ElementUnderTest ElementWithoutView() {
  ElementUnderTest pair;
  pair.wrapper = AccessibilityWrapper::initWithViewId(~0ull, IView::kViewTypeGroup, nullptr);
  pair.element = NSObject::make<Element>(pair.wrapper.get(), nullptr);
  return pair;
}

// "(nil)" for nil, else the string's text.
std::string Text(CFStringRef string);
std::string Text(const NSRef<CFStringRef> &string);
std::string Text(const NSRef<CFAttributedStringRef> &string);
// "location,length".
std::string Text(NSRange range);
// "x,y,width,height".
std::string Text(NSRect rect);
