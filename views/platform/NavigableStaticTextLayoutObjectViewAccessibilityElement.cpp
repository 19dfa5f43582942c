// The text element.
#include "views/platform/NavigableStaticTextLayoutObjectViewAccessibilityElement.h"

// Builds a text element through the inherited constructor, which stores wrapper and parent weakly,
// and returns it without copying the wrapper's role.
NSRef<NavigableStaticTextLayoutObjectViewAccessibilityElement *>
NavigableStaticTextLayoutObjectViewAccessibilityElement::
    initNavigableStaticTextWithAccessibilityWrapper(AccessibilityWrapper *wrapper,
                                                    NSObject *parent) {
  return NSObject::make<NavigableStaticTextLayoutObjectViewAccessibilityElement>(wrapper, parent);
}
