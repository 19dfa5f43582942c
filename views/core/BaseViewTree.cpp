// The tree of base views: adding and removing children, z-order, siblings, the top-most view and
// its back end, and how a change travels down a subtree.
#include "views/core/BaseView.h"

#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/Pictor.h"

#include <algorithm>

namespace {

// Where the view stands among the children; their end when it is not one of them.
template <class Children> auto PlaceAmong(Children &children, const IView *view) {
  return std::find_if(children.begin(), children.end(),
                      [view](const std::shared_ptr<IView> &entry) { return entry.get() == view; });
}

// Whether no shared pointer ever owned the view, so that its caller keeps it alive: its weak self
// is empty rather than expired.
bool NeverSharedOwned(const std::weak_ptr<IView> &weakSelf) {
  std::weak_ptr<IView> empty;
  return !weakSelf.owner_before(empty) && !empty.owner_before(weakSelf);
}

} // namespace

IView::ChildList::iterator BaseView::FindChild(const IView *child) {
  return PlaceAmong(m_children, child);
}

IView::ChildList::const_iterator BaseView::FindChild(const IView *child) const {
  return PlaceAmong(m_children, child);
}

bool BaseView::HasChild(const IView *view) const {
  return view && view->m_parent == this;
}

bool BaseView::IsDescendantOf(const IView *view) const {
  for (const IView *ancestor = this; ancestor; ancestor = ancestor->m_parent)
    if (ancestor == view)
      return true;
  return false;
}

bool BaseView::IsAncestorOf(const IView *view) const {
  return view && view->IsDescendantOf(this);
}

bool BaseView::IsTopMostView() const {
  return m_parent == nullptr;
}

bool BaseView::IsTopLevelView() const {
  return IsTopMostView() && GetTopMostViewBackEnd() != nullptr;
}

const IView *BaseView::GetTopMostView() const {
  // The cache is read, not filled: filling it asks for the back end, which asks for this.
  if (!IsOrphaned())
    if (const ITopLevelViewBackEnd *backEnd = CachedTopLevelViewBackEnd())
      if (const IView *top = backEnd->GetTopLevelView())
        return top;
  const IView *root = this;
  while (root->m_parent)
    root = root->m_parent;
  return root;
}

IView *BaseView::GetTopMostView() {
  return const_cast<IView *>(static_cast<const BaseView *>(this)->GetTopMostView());
}

const ITopLevelViewBackEnd *BaseView::GetTopMostViewBackEnd() const {
  const IView *top = GetTopMostView();
  return top == this ? nullptr : top->GetTopMostViewBackEnd();
}

ITopLevelViewBackEnd *BaseView::GetTopMostViewBackEnd() {
  IView *top = GetTopMostView();
  return top == this ? nullptr : top->GetTopMostViewBackEnd();
}

IView *BaseView::GetNextSibling() {
  return const_cast<IView *>(static_cast<const BaseView *>(this)->GetNextSibling());
}

const IView *BaseView::GetNextSibling() const {
  if (!m_parent)
    return nullptr;
  const ChildList &siblings = m_parent->m_children;
  auto self = PlaceAmong(siblings, this);
  if (self == siblings.end() || std::next(self) == siblings.end())
    return nullptr;
  return std::next(self)->get();
}

IView *BaseView::GetPreviousSibling() {
  return const_cast<IView *>(static_cast<const BaseView *>(this)->GetPreviousSibling());
}

const IView *BaseView::GetPreviousSibling() const {
  if (!m_parent)
    return nullptr;
  const ChildList &siblings = m_parent->m_children;
  auto self = PlaceAmong(siblings, this);
  if (self == siblings.end() || self == siblings.begin())
    return nullptr;
  return std::prev(self)->get();
}

void BaseView::ParentHasChanged() {}

void BaseView::AddChild(std::shared_ptr<IView> child) {
  if (!child || HasChild(child.get()))
    return;
  child->SetPictor(m_pictor);
  child->RemoveFromParent();
  m_children.push_back(child);
  DidAddChild(child.get());
}

void BaseView::DidAddChild(IView *child, bool redisplay) {
  child->m_parent = this;
  if (!child->HasFlags(kFlagClippedByParent))
    ++m_childrenNotClippedByParent;
  child->ParentHasChanged();
  child->SynchNativeView();
  child->AncestorStateHasChanged(this, kAncestorAttachedOrDetached);
  if (redisplay && child->HasFlags(kFlagRedisplaysOnGeometryChange))
    child->NeedsDisplay(false);
}

void BaseView::RemoveFromParent() {
  IView *parent = m_parent;
  if (!parent)
    return;
  // Held for the rest of the operation; a parent already dying keeps its children list to itself,
  // and its place goes away with it: nothing is redrawn, and its host view and back end, which
  // may be gone already, are not reached.
  std::shared_ptr<IView> heldParent = parent->weak_from_this().lock();
  bool parentLives = !parent->HasFlags(kFlagBeingDestroyed) &&
                     (heldParent || NeverSharedOwned(parent->weak_from_this()));
  if (parentLives && !IsOrphaned() && HasFlags(kFlagRedisplaysOnGeometryChange))
    NeedsDisplay(false);
  m_parent = nullptr;
  if (!HasFlags(kFlagClippedByParent))
    --parent->m_childrenNotClippedByParent;
  SetOrphaned(true);
  AncestorStateHasChanged(this, kAncestorAttachedOrDetached);
  RemoveNativeView(parentLives ? parent : nullptr);
  if (!parentLives)
    return;
  ChildList &siblings = parent->m_children;
  auto entry = PlaceAmong(siblings, this);
  // Erasing drops the parent's reference, which may destroy this view: nothing follows it.
  if (entry != siblings.end())
    siblings.erase(entry);
}

void BaseView::BringChildViewToFront(IView *child) {
  MoveChild(child, static_cast<std::ptrdiff_t>(m_children.size()) - 1);
}

void BaseView::SendChildViewToBack(IView *child) {
  MoveChild(child, 0);
}

void BaseView::BringChildViewForward(IView *child) {
  auto entry = FindChild(child);
  if (entry != m_children.end() && std::next(entry) != m_children.end())
    std::iter_swap(entry, std::next(entry));
}

void BaseView::SendChildViewBackward(IView *child) {
  auto entry = FindChild(child);
  if (entry != m_children.end() && entry != m_children.begin())
    std::iter_swap(entry, std::prev(entry));
}

bool BaseView::MoveChild(IView *child, std::ptrdiff_t toIndex) {
  auto entry = FindChild(child);
  if (entry == m_children.end())
    return false;
  std::ptrdiff_t fromIndex = entry - m_children.begin();
  if (fromIndex == toIndex)
    return true;
  std::shared_ptr<IView> moving = std::move(*entry);
  m_children.erase(entry);
  m_children.insert(m_children.begin() + toIndex, std::move(moving));
  return true;
}

void BaseView::InsertChildViewAboveChildView(IView *newChild, IView *sibling) {
  InsertChildNextToSibling(newChild, sibling, true);
}

void BaseView::InsertChildViewBelowChildView(IView *newChild, IView *sibling) {
  InsertChildNextToSibling(newChild, sibling, false);
}

void BaseView::InsertChildNextToSibling(IView *newChild, IView *sibling, bool above) {
  if (!newChild || !HasChild(sibling) || HasChild(newChild) || newChild == sibling)
    return;
  std::shared_ptr<IView> owned = GetSharedPtr(newChild);
  if (!owned)
    return;
  newChild->RemoveFromParent();
  auto entry = FindChild(sibling);
  if (entry == m_children.end())
    return;
  m_children.insert(above ? std::next(entry) : entry, std::move(owned));
  DidAddChild(newChild);
}

void BaseView::TransformToAncestorHasChanged() {
  m_ancestorTransformID = kNullViewID;
  m_descendantTransformID = kNullViewID;
}

void BaseView::MarkVisibleBoundsChanged() {
  m_boundsInTopMostView = Zenth::CoordRect::kZero;
  m_minimumUpdateRect = Zenth::CoordRect::kZero;
}

void BaseView::AncestorStateHasChanged(IView *ancestor, AncestorChange change) {
  if (change == kAncestorAttachedOrDetached &&
      !(m_parent && m_parent->IsOrphaned() == IsOrphaned())) {
    bool orphaned = !m_parent || m_parent->IsOrphaned();
    ITopLevelViewBackEnd *backEnd = orphaned ? nullptr : m_parent->GetTopLevelViewBackEnd();
    TraverseViewAndDescendants([orphaned, backEnd](std::shared_ptr<IView> view) {
      view->SetOrphaned(orphaned);
      if (!orphaned)
        view->CacheTopLevelViewBackEnd(backEnd);
      return true;
    });
  }
  TransformToAncestorHasChanged();
  MarkVisibleBoundsChanged();
  AncestorStateHasChanged_Native(ancestor, change);
  // A copy: a child's reaction may change this view's children.
  ChildList children = m_children;
  for (const std::shared_ptr<IView> &child : children)
    child->AncestorStateHasChanged(ancestor, change);
  if (ancestor && !ancestor->IsOrphaned() && m_pictor)
    m_pictor->SendViewVisibleNotification(this);
}
