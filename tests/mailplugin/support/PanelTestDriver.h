// Answers the open, save and folder panels of file references through the user-action driver,
// and reads what the type menu below a panel showed while it was up.
#pragma once

#include <AppKit/AppKit.h>
#include <AppKit/AppKitText.h>

#include <string>
#include <vector>

namespace tbx_test {

// The type menu as the user saw it, and the types the panel allowed at that moment.
struct TypeMenuSeen {
  bool shown = false;
  std::string label;
  std::vector<std::string> titles;
  long selected = -1;
  std::vector<std::string> allowedBefore;
  std::vector<std::string> allowedAfter;
};

inline NSSavePanel *shownPanel() {
  return dynamic_cast<NSSavePanel *>(NSApp->modalWindow());
}

// While the panel is up: reads its type menu and, when `choose` is given, picks that title.
inline void queueTypeMenuLook(TypeMenuSeen *seen, const std::string &choose = std::string()) {
  TBXUIQueue({TBXUIActionKind::Callback, "", "", {}, 0, 0, [seen, choose] {
                NSSavePanel *panel = shownPanel();
                if (panel == nullptr)
                  return;
                seen->allowedBefore = panel->allowedFileTypes();
                seen->allowedAfter = seen->allowedBefore;
                NSView *accessory = panel->accessoryView();
                if (accessory == nullptr || accessory->subviews().size() != 2)
                  return;
                auto *label = dynamic_cast<NSTextField *>(accessory->subviews()[0].get());
                auto *menu = dynamic_cast<NSPopUpButton *>(accessory->subviews()[1].get());
                if (label == nullptr || menu == nullptr)
                  return;
                seen->shown = true;
                seen->label = appkit::utf8Of(label->stringValue().get());
                for (NSInteger index = 0; index < menu->numberOfItems(); ++index)
                  seen->titles.push_back(appkit::utf8Of(menu->itemAtIndex(index)->titleUnits()));
                seen->selected = menu->indexOfSelectedItem();
                if (!choose.empty() && menu->chooseByUser(appkit::unitsOfUtf8(choose)))
                  seen->allowedAfter = panel->allowedFileTypes();
              }});
}

inline void queueChoice(const std::string &path) {
  TBXUIQueue({TBXUIActionKind::ChooseFiles, "", "", {path}, 0, 0, {}});
}

inline void queueCancel() {
  TBXUIQueue({TBXUIActionKind::CancelPanel, "", "", {}, 0, 0, {}});
}

} // namespace tbx_test
