// What sending mail asks of the plug-in's status window and of the result dialog, in one narrow
// interface: the window implements it and installs itself. Until one is installed, sending
// behaves as under a host that never shows the window: it is never open, nothing is pumped,
// nothing can be cancelled and no result dialog appears.
#pragma once

#include <cstdint>

#include "mailplugin/text/ucstring.h"

class StatusWindowCalls {
public:
  virtual ~StatusWindowCalls() = default;

  // Whether the window is on screen; every other window call matters only while it is.
  virtual bool isOpen() const = 0;
  // Whether the user pressed Cancel since the button was last enabled.
  virtual bool cancelled() const = 0;
  // The status line, the detail line and the percentage (negative: indeterminate).
  virtual void updateStatus(const ucstring &text, const ucstring &detail, signed char progress) = 0;
  // A modal session on the window, so that it alone answers the user during a transfer; runModal
  // handles the pending events once.
  virtual void beginModal() = 0;
  virtual void runModal() = 0;
  virtual void endModal() = 0;
  virtual bool cancelButtonEnabled() const = 0;
  // Enabling clears the cancelled state; disabling clears it only when asked.
  virtual void enableCancelButton() = 0;
  virtual void disableCancelButton(bool clearCancelled) = 0;
  // The title set by a caller; empty means the window's standard title.
  virtual ucstring customTitle() const = 0;
  virtual void setCustomTitle(const ucstring &title) = 0;

  // The modal message dialog with an OK button that reports the outcome of a send.
  virtual void showResultDialog(const ucstring &text) = 0;

  // What scripts ask of the window through Mailvane_StatusWindow. The defaults are those of the
  // window a host never shows: showing does nothing (as under a server edition), hiding and
  // moving act only on an open window, and a closed window is at 0, 0.
  // Opens the window, building it when needed; nothing when it is open already.
  virtual void show() {}
  virtual void hide() {}
  // Moves the open window's top-left corner; -1 centres it on that axis.
  virtual void move(int32_t left, int32_t top) {
    (void)left;
    (void)top;
  }
  // The open window's left and top, or 0, 0 when it is closed.
  virtual void getCoords(int32_t *left, int32_t *top) const {
    *left = 0;
    *top = 0;
  }
};

// The installed window, or the one that is never open.
StatusWindowCalls &statusWindowCalls();
// Installs the window (null: none); the object must outlive every send.
void installStatusWindowCalls(StatusWindowCalls *calls);
