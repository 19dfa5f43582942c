// Navigation through the view tree as assistive clients see it: skipped views (ignored, or
// invisible for the moment) give way to their accessible content.
#include "views/core/IView.h"

#include <algorithm>

namespace {

bool isSkipped(IView *view) {
  return view->Automation_IsIgnored() || view->Automation_IsDynamicInvisible();
}

// The child direction that continues a walk among siblings into a skipped sibling's content.
IView::NavigateDirection innerDirection(IView::NavigateDirection direction) {
  return direction == IView::kNavigateNextSibling ? IView::kNavigateFirstChild
                                                  : IView::kNavigateLastChild;
}

// The accessible view a sibling stands for: itself, or the content of a skipped one.
IView *accessibleSibling(IView *sibling, IView::NavigateDirection direction) {
  if (!isSkipped(sibling))
    return sibling;
  return sibling->GetAccessibilityIView(innerDirection(direction));
}

} // namespace

IView *IView::GetIView(NavigateDirection direction) {
  switch (direction) {
  case kNavigateParent:
    return GetParent();
  case kNavigateNextSibling:
    return GetNextSibling();
  case kNavigatePreviousSibling:
    return GetPreviousSibling();
  case kNavigateFirstChild:
  case kNavigateLastChild:
    break;
  }
  if (GetChildren().empty() || Automation_IgnoreDescendants())
    return nullptr;
  auto showsDescendants = [](const std::shared_ptr<IView> &child) {
    return !child->Automation_IgnoreDescendants();
  };
  if (direction == kNavigateFirstChild) {
    auto found = std::find_if(begin(), end(), showsDescendants);
    return found != end() ? found->get() : nullptr;
  }
  auto found = std::find_if(rbegin(), rend(), showsDescendants);
  return found != rend() ? found->get() : nullptr;
}

IView *IView::GetAccessibilityIView(NavigateDirection direction) {
  switch (direction) {
  case kNavigateParent:
    for (IView *ancestor = GetParent(); ancestor; ancestor = ancestor->GetParent())
      if (!isSkipped(ancestor))
        return ancestor;
    return nullptr;
  case kNavigateNextSibling:
  case kNavigatePreviousSibling:
    return GetAccessibilitySiblingIView(direction, true);
  case kNavigateFirstChild:
  case kNavigateLastChild:
    break;
  }
  // A skipped view's content goes on in its siblings': past its own children, the walk takes
  // the next (or previous) sibling, entering it in turn when it is skipped too.
  const NavigateDirection siblingDirection =
      direction == kNavigateFirstChild ? kNavigateNextSibling : kNavigatePreviousSibling;
  for (IView *current = this; current;) {
    if (current->Automation_IgnoreDescendants())
      return nullptr;
    if (IView *child = current->GetIView(direction)) {
      if (!isSkipped(child))
        return child;
      if (IView *content = child->GetAccessibilityIView(direction))
        return content;
    }
    if (!isSkipped(current))
      return nullptr;
    IView *sibling = current->GetIView(siblingDirection);
    if (sibling && !isSkipped(sibling))
      return sibling;
    current = sibling;
  }
  return nullptr;
}

IView *IView::GetAccessibilitySiblingIView(NavigateDirection direction, bool climb) {
  for (IView *sibling = GetIView(direction); sibling; sibling = sibling->GetIView(direction))
    if (IView *found = accessibleSibling(sibling, direction))
      return found;
  if (!climb)
    return nullptr;
  for (IView *ancestor = GetParent(); ancestor; ancestor = ancestor->GetParent()) {
    if (!isSkipped(ancestor))
      return isSkipped(this) ? ancestor : nullptr;
    if (IView *sibling = ancestor->GetIView(direction))
      if (IView *found = accessibleSibling(sibling, direction))
        return found;
  }
  return nullptr;
}
