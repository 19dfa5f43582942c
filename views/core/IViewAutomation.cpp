// How a plain view describes itself to assistive clients: the answers views override.
#include "views/core/IView.h"

#include "views/core/ITopLevelViewBackEnd.h"

bool IView::Automation_IsIgnored() {
  return HasFlags(kFlagIgnoredByAccessibility);
}

// False lets GetIView look among this view's children. An override that returns true makes
// GetIView give no first or last child here, and also makes the parent's first and last child
// lookups pass this view over.
bool IView::Automation_IgnoreDescendants() {
  return false;
}

// The flag argument has no effect here. A view with a parent reports only its visible part, while
// a root reports its whole bounds. The rectangle is turned into screen coordinates first, and then
// into native ones if the tree has a top-most back end; without one the unconverted screen
// rectangle is returned.
Zenth::CoordRect IView::Automation_GetBoundingRect(bool) const {
  Zenth::CoordRect local = m_parent ? GetVisibleBounds() : GetBounds();
  Zenth::CoordRect screen = GetScreenBoundingRectFromLocal(local);
  const ITopLevelViewBackEnd *backEnd = GetTopMostViewBackEnd();
  return backEnd ? backEnd->GetNativeScreenBoundingRectFromPictorScreenBoundingRect(screen)
                 : screen;
}

std::string IView::Automation_GetAccessKeyAsUTF8String() const {
  return {};
}

IView::ViewType IView::Automation_GetViewType() const {
  return kViewTypeGroup;
}

std::string IView::Automation_GetMeaningfulTitleForUserAsUTF8String() const {
  return "Generic IView";
}

// Built from the view's id, so a view with id 7 answers "View: 7".
std::string IView::Automation_GetAutomationIdentificationAsUTF8String() const {
  return "View: " + std::to_string(m_id);
}

std::string IView::Automation_GetAutomationDescriptionAsUTF8String() const {
  return {};
}

std::string IView::Automation_GetLocalisedHelpTextAsUTF8String() const {
  return {};
}

std::string IView::Automation_GetObjectName() const {
  return {};
}

bool IView::Automation_CanReceiveKeyboardFocus() const {
  return false;
}

int IView::Automation_GetZoomLevel() const {
  return 100;
}

void *IView::Automation_GetNativeWindow() const {
  return nullptr;
}

bool IView::IsActiveInteractiveView() const {
  return false;
}

bool IView::IsActiveOriginalView() const {
  return false;
}

IView *IView::Automation_GetActiveOriginalView() const {
  return nullptr;
}

IView *IView::Automation_GetActiveInteractiveView() const {
  return nullptr;
}

bool IView::Automation_IsExpanded() const {
  return false;
}

bool IView::Automation_IsEnabled() const {
  return true;
}

// Together with the ignored flag this decides whether accessible navigation skips a view. With
// false here, a plain view is skipped only when kFlagIgnoredByAccessibility is set.
bool IView::Automation_IsDynamicInvisible() const {
  return false;
}

bool IView::Automation_IsPassword() const {
  return false;
}

bool IView::Automation_CanClickToFocus() const {
  return false;
}

bool IView::Automation_HasFocus() const {
  return false;
}

void IView::Automation_SetFocus() {}

IView *IView::Automation_GetFocus() const {
  return nullptr;
}

// The centre of the view in the coordinates of GetBounds, not of the screen: bounds at (10, 20)
// sized 100 by 40 give (60, 40).
Zenth::CoordPoint IView::Automation_GetClickPointToFocus() const {
  Zenth::CoordRect bounds = GetBounds();
  return {bounds.x + bounds.width * 0.5, bounds.y + bounds.height * 0.5};
}

bool IView::Automation_SetupMode() const {
  const IView *top = GetTopMostView();
  // The test against this ends the forwarding: a top-most view that keeps this default would
  // otherwise call itself without end. It answers false instead.
  return top != this && top->Automation_SetupMode();
}

void IView::Automation_Invoke() {}
void IView::Automation_Confirm() {}
void IView::Automation_Pick() {}

void IView::Automation_Delete() {
  // Forwards to the top-most view under the same guard, so a top-most view without an override
  // does nothing.
  if (IView *top = GetTopMostView(); top != this)
    top->Automation_Delete();
}

bool IView::Automation_SetValue(std::string &) {
  return false;
}

std::string IView::Automation_GetValue() const {
  return {};
}

bool IView::Automation_IsReadOnly() const {
  return true;
}

IView *IView::Automation_GetLabelView() const {
  return nullptr;
}

bool IView::Automation_IsSelectionRequired() const {
  return false;
}

bool IView::Automation_CanSelectMultiple() {
  return false;
}

bool IView::Automation_IsSelected() const {
  return false;
}

void IView::Automation_Select() {}

IView *IView::Automation_GetParentViewByType(ViewType) const {
  return nullptr;
}

IView *IView::Automation_GetSelectedView() {
  return nullptr;
}

IView *IView::Automation_GetActivePanel() {
  return nullptr;
}

// Answers -1 rather than 0 and leaves the vector untouched, so a caller has to check the sign
// before using the result as a count.
int IView::Automation_GetTabLabels(std::vector<IView *> &) {
  return -1;
}

int IView::Automation_GetRowCount() {
  return 0;
}

int IView::Automation_GetColumnCount() {
  return 0;
}

int IView::Automation_GetRow() const {
  return 0;
}

int IView::Automation_GetColumn() const {
  return 0;
}

int IView::Automation_GetRowSpan() const {
  return 1;
}

int IView::Automation_GetColumnSpan() const {
  return 1;
}

bool IView::Automation_IsTableItem() const {
  return false;
}

void IView::Automation_NotifyEvent(EventType) {}
