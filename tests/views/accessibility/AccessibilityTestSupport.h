// Views for the accessibility tests: a view whose automation answers the test sets and that
// records the automation actions reaching it, and one that hosts a platform view of its own.
#pragma once

#include "views/core/BaseBackedView.h"
#include "views/hostviews/NativeViewHost.h"

#include <AppKit/NSView.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class AutomationView : public BaseBackedView {
public:
  // A view of the type at the frame; it takes part in accessibility unless told otherwise.
  static std::shared_ptr<AutomationView> Make(ViewType type = kViewTypeGroup,
                                              const Zenth::CoordRect &frame = {0, 0, 10, 10});

  ViewType Automation_GetViewType() const override { return type; }
  bool Automation_IgnoreDescendants() override { return ignoresDescendants; }
  bool Automation_IsDynamicInvisible() const override { return dynamicInvisible; }
  std::string Automation_GetMeaningfulTitleForUserAsUTF8String() const override;
  std::string Automation_GetAutomationIdentificationAsUTF8String() const override;
  std::string Automation_GetAutomationDescriptionAsUTF8String() const override {
    return description;
  }
  std::string Automation_GetLocalisedHelpTextAsUTF8String() const override { return help; }
  std::string Automation_GetValue() const override { return value; }
  bool Automation_SetValue(std::string &newValue) override;
  bool Automation_IsReadOnly() const override { return readOnly; }
  bool Automation_SetupMode() const override { return setupMode; }
  bool Automation_CanReceiveKeyboardFocus() const override { return canReceiveKeyboardFocus; }
  bool Automation_HasFocus() const override { return hasFocus; }
  bool Automation_IsEnabled() const override { return enabled; }
  bool IsActiveInteractiveView() const override { return activeInteractive; }
  IView *Automation_GetActiveOriginalView() const override { return activeOriginal; }
  IView *Automation_GetLabelView() const override { return labelView; }
  IView *Automation_GetActivePanel() override { return activePanel; }
  int Automation_GetTabLabels(std::vector<IView *> &labels) override;
  Zenth::CoordRect Automation_GetBoundingRect(bool unused) const override;
  bool GetSelectedTextRange(int &start, int &end) const override;
  bool Automation_IsPassword() const override { return password; }
  bool Automation_CanClickToFocus() const override { return canClickToFocus; }
  bool Automation_IsExpanded() const override { return expanded; }
  bool Automation_IsSelected() const override { return selected; }
  IView *Automation_GetSelectedView() override { return selectedView; }
  int Automation_GetRow() const override { return row; }
  int Automation_GetRowSpan() const override { return rowSpan; }
  int Automation_GetColumn() const override { return column; }
  int Automation_GetColumnSpan() const override { return columnSpan; }

  void Automation_Select() override { actions.push_back(1); }
  void Automation_Invoke() override { actions.push_back(2); }
  void Automation_Confirm() override { actions.push_back(3); }
  void Automation_Pick() override { actions.push_back(4); }
  void Automation_Delete() override { actions.push_back(5); }
  void Automation_SetFocus() override { actions.push_back(6); }

  ViewType type = kViewTypeGroup;
  bool ignoresDescendants = false;
  bool dynamicInvisible = false;
  // Unset: the library's own title.
  std::optional<std::string> title;
  // Unset: the library's own identification.
  std::optional<std::string> identification;
  std::string description;
  std::string help;
  std::string value;
  bool readOnly = true;
  bool setupMode = false;
  bool canReceiveKeyboardFocus = false;
  bool hasFocus = false;
  bool enabled = true;
  bool activeInteractive = false;
  IView *activeOriginal = nullptr;
  IView *labelView = nullptr;
  IView *activePanel = nullptr;
  // Unset: the library's answer (-1, no labels).
  std::optional<std::vector<IView *>> tabLabels;
  // Unset: the library's own rectangle.
  std::optional<Zenth::CoordRect> boundingRect;
  // The selection as a start and an exclusive end.
  int selectionStart = 0;
  int selectionEnd = 0;
  bool password = false;
  bool canClickToFocus = false;
  bool expanded = false;
  bool selected = false;
  IView *selectedView = nullptr;
  int row = 0;
  int rowSpan = 0;
  int column = 0;
  int columnSpan = 0;
  std::vector<std::string> valuesSet;
  // The automation actions that reached the view, by kind.
  std::vector<int> actions;
};

// A view hosting an AppKit view of its own, as a platform view does.
class PlatformHostingView : public AutomationView, public NativeViewHost {
public:
  static std::shared_ptr<PlatformHostingView> Make();
  ~PlatformHostingView() override;
  NSView *HostedView() const { return hosted_.get(); }

private:
  NSRef<NSView *> hosted_;
};
