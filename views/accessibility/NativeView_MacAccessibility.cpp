// What a host view tells assistive clients: its label, its node's accessible children and which
// of them a point hits. The host views ask through their accessibility table, filled here.
#include "views/accessibility/AccessibilityElementViews.h"
#include "views/accessibility/AccessibilityWrapper.h"
#include "views/accessibility/ContainerAccessibilityElements.h"
#include "views/core/BaseView.h"
#include "views/core/Pictor.h"
#include "views/hostviews/HostViewAccessibility.h"
#include "views/hostviews/NativeView_Mac.h"

#include "host/strata/DBResource.h"
#include "host/support/unistringCoreFoundation.h"

#include <map>

namespace {

// The generic label of a host view's content.
constexpr int kResourceGroup = 129;
constexpr int kContentLabel = 1373;

// The comparison is with the exact runtime class name, so a subclass under another name does not
// count. Such a child is no element class with a view behind it, which is why the hit test needs a
// case of its own for it.
bool isWebView(const NSObject *object) {
  const std::string name = object->className();
  return name == "WKWebView" || name == "WebView";
}

NSRef<CFStringRef> hostViewLabel(NativeView_Mac &hostView) {
  BaseView *baseview = hostView.baseview();
  if (baseview == nullptr)
    return NSString::stringWithUTF8String("");
  const Zenth::unistring content =
      Zenth::DBResource::GetResourceString(kResourceGroup, kContentLabel, 1);
  Zenth::unistring title;
  title.ConvertFromStdString(baseview->Automation_GetMeaningfulTitleForUserAsUTF8String());
  // The title is searched for in the generic label, not the other way round. Were the label
  // "Layout content", an empty title or "content" would give the label, and "Invoices" would give
  // the empty string.
  if (title.empty() || content.find(title) != Zenth::unistring::npos)
    return Acc_StringWithUnistring(content);
  return NSString::stringWithUTF8String("");
}

// The qualified calls read the list stored in the base and bypass any override on the host view. A
// list from the wrapper is stored first and then read back; a null answer leaves the stored list
// as it was. hostViewHitTest depends on that stored list.
NSRef<CFArrayRef> hostViewChildren(NativeView_Mac &hostView) {
  NSRef<CFArrayRef> stored = hostView.NSAccessibility::accessibilityChildren();
  if (NSRef<CFArrayRef> answer = AccessibilityWrapper::accessibilityChildrenOfIView(
          hostView.baseview(), &hostView, stored.get())) {
    hostView.setAccessibilityChildren(answer.get());
    return hostView.NSAccessibility::accessibilityChildren();
  }
  return stored;
}

NSRef<NSObject *> hostViewHitTest(NativeView_Mac &hostView, NSPoint point) {
  // The children the point hits, by the id of the view each stands for.
  std::map<unsigned long long, NSObject *> hits;
  // Reads the list hostViewChildren last stored and does not rebuild it.
  NSRef<CFArrayRef> children = hostView.NSAccessibility::accessibilityChildren();
  for (CFIndex index = 0, count = children ? CFArrayGetCount(children.get()) : 0; index < count;
       ++index) {
    NSObject *child = NSAccessibilityObjectOf(CFArrayGetValueAtIndex(children.get(), index));
    NSAccessibility *accessibility = NSAccessibilityOf(child);
    if (accessibility == nullptr || !NSPointInRect(point, accessibility->accessibilityFrame()))
      continue;
    // A table header is asked before any overlap is weighed. If it finds nothing under the point,
    // it stays a candidate like the other children.
    if (dynamic_cast<TableHeaderLayoutObjectViewAccessibilityElement *>(child) != nullptr) {
      if (NSRef<NSObject *> hit = accessibility->accessibilityHitTest(point))
        return hit;
    }
    if (isWebView(child))
      return NSRef<NSObject *>::retain(child);
    auto *element = dynamic_cast<LayoutObjectViewAccessibilityElement *>(child);
    // An element whose view is gone drops out here, since without an id it could not be placed
    // among its siblings.
    if (IView *view = element != nullptr ? AccessibilityElementView(*element) : nullptr)
      hits.emplace(view->ID(), child);
  }

  if (!hits.empty()) {
    // Children overlap in their views' order: the front-most, last among its siblings, answers.
    IView *hitView = Pictor::GetDefaultInstance()->ViewIfExists(hits.begin()->first);
    IView *parent = hitView != nullptr ? hitView->GetParent() : nullptr;
    if (parent != nullptr) {
      // Walks from the front. With siblings A, B and C, of which A and B are hit, C is skipped and
      // B is asked.
      for (auto sibling = parent->rbegin(); sibling != parent->rend(); ++sibling) {
        auto found = hits.find((*sibling)->ID());
        if (found == hits.end())
          continue;
        if (NSRef<NSObject *> hit = NSAccessibilityOf(found->second)->accessibilityHitTest(point))
          return hit;
        // Only the front-most hit is asked: if it has no answer, the host view answers below, not
        // a view behind it.
        break;
      }
    }
  } else if (auto *superHostView = dynamic_cast<NativeView_Mac *>(hostView.superview())) {
    if (NSRef<NSObject *> hit = superHostView->accessibilityHitTest(point))
      return hit;
  }
  return NSAccessibilityUnignoredAncestor(&hostView);
}

// Exists only for its initialiser, which fills the table at load. The order of initialisers across
// source files is not fixed, so none of them may count on these answers.
const bool registered = [] {
  HostViewAccessibility &answers = hostViewAccessibility();
  answers.label = hostViewLabel;
  answers.children = hostViewChildren;
  answers.hitTest = hostViewHitTest;
  return true;
}();

} // namespace
