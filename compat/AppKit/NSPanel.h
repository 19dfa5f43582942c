// Stands in for AppKit's NSPanel: a window with the panel flags.
#pragma once

#include <AppKit/NSWindow.h>

class NSPanel : public NSWindow {
public:
  using NSWindow::NSWindow;

  bool isFloatingPanel() const { return floatingPanel_; }
  void setFloatingPanel(bool flag) {
    floatingPanel_ = flag;
    setLevel(flag ? NSFloatingWindowLevel : NSNormalWindowLevel);
  }
  // A panel that works when modal takes user actions while another window runs modally.
  bool worksWhenModal() const { return worksWhenModal_; }
  void setWorksWhenModal(bool flag) { worksWhenModal_ = flag; }
  bool becomesKeyOnlyIfNeeded() const { return becomesKeyOnlyIfNeeded_; }
  void setBecomesKeyOnlyIfNeeded(bool flag) { becomesKeyOnlyIfNeeded_ = flag; }

private:
  bool floatingPanel_ = false;
  bool worksWhenModal_ = false;
  bool becomesKeyOnlyIfNeeded_ = false;
};
