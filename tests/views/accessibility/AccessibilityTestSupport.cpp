// Views for the accessibility tests.
#include "AccessibilityTestSupport.h"

// Gives the tests views whose accessibility answers they can set. Where a field is optional, an
// override returns the test's value if there is one and otherwise asks BaseBackedView, while new
// values are recorded and a text selection is reported unconditionally. Both factories clear the
// ignored flag.
std::shared_ptr<AutomationView> AutomationView::Make(ViewType type, const Zenth::CoordRect &frame) {
  std::shared_ptr<AutomationView> view = IView::Create<AutomationView>();
  view->type = type;
  view->SetFrame(frame, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
  view->SetAutomation_IsIgnored(false);
  return view;
}

// Tests whether a title was set, not whether it has text, so an empty title is returned as such.
std::string AutomationView::Automation_GetMeaningfulTitleForUserAsUTF8String() const {
  return title ? *title : BaseBackedView::Automation_GetMeaningfulTitleForUserAsUTF8String();
}

std::string AutomationView::Automation_GetAutomationIdentificationAsUTF8String() const {
  return identification ? *identification
                        : BaseBackedView::Automation_GetAutomationIdentificationAsUTF8String();
}

bool AutomationView::Automation_SetValue(std::string &newValue) {
  valuesSet.push_back(newValue);
  return true;
}

int AutomationView::Automation_GetTabLabels(std::vector<IView *> &labels) {
  if (!tabLabels)
    return BaseBackedView::Automation_GetTabLabels(labels);
  // A set list replaces whatever labels held, and the return value is its length.
  labels = *tabLabels;
  return static_cast<int>(labels.size());
}

Zenth::CoordRect AutomationView::Automation_GetBoundingRect(bool unused) const {
  return boundingRect ? *boundingRect : BaseBackedView::Automation_GetBoundingRect(unused);
}

bool AutomationView::GetSelectedTextRange(int &start, int &end) const {
  start = selectionStart;
  end = selectionEnd;
  return true;
}

std::shared_ptr<PlatformHostingView> PlatformHostingView::Make() {
  std::shared_ptr<PlatformHostingView> view = IView::Create<PlatformHostingView>();
  view->SetAutomation_IsIgnored(false);
  view->hosted_ = NSObject::make<NSView>(NSMakeRect(0, 0, 10, 10));
  view->SetNativeView(static_cast<NSObject *>(view->hosted_.get()));
  return view;
}

// The body runs before hosted_ is destroyed, so the native view is cleared while the hosted view
// is still referenced.
PlatformHostingView::~PlatformHostingView() {
  SetNativeView(nullptr);
}
