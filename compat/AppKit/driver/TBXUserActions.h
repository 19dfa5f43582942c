// The user-action driver: tests and `tabrix --ui-script` queue what a user would do (click, type,
// press keys, choose from lists and menus, close, resize, answer panels and alerts); modal runs,
// modal sessions and pop-up menus take the actions from this queue and deliver them.
#pragma once

#include <Foundation/NSObject.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class NSWindow;

enum class TBXUIActionKind {
  Click,          // press and release on a control
  Press,          // the mouse button goes down on a control
  Release,        // and up again
  DoubleClick,    // a control, or a row of a table (number)
  Type,           // texts[0], one character at a time, into the focused control
  Paste,          // texts[0] through the pasteboard into the focused control
  Key,            // texts[0]: Return, Escape, Tab, Backtab, Delete or Space
  Hold,           // texts: the modifier keys held from now on (shift, control, option, command)
  ChooseFromList, // texts[0]: the item of a combo box's list or a pop-up button to choose
  ContextMenu,    // opens a control's contextual menu; texts[0], when given, is the item path
  ChooseMenuItem, // texts[0]: "Menu>Submenu>Item" in the open menu, else the main menu
  DismissMenu,    // closes the open menu without a choice
  EditTableCell,  // row `number` of a table: texts[0] becomes its text
  SelectRow,      // a click on row `number` of a table
  CloseBox,       // the window's close box
  Resize,         // the window's content becomes number by number2 points
  MakeKey,        // the window becomes the key window
  ChooseFiles,    // texts: the paths an open or save panel answers with
  BrowseFolder,   // texts[0]: the folder an open or save panel shows next
  CancelPanel,    // the panel's Cancel button
  AnswerAlert,    // texts[0]: the title of the alert button, or `number` its response
  Snapshot,       // texts[0]: the PNG file the window is drawn into
  DropFiles,      // texts: the files and folders dropped on the middle of the window's content
  DropMail,       // texts: a mailbox's folder, then the ids of its messages dropped there
  Callback,       // runs `callback` while the window is up
};

struct TBXUIAction {
  TBXUIActionKind kind = TBXUIActionKind::Click;
  // The window's title; empty for the key window.
  std::string window;
  // The control: "#<tag>", a title (button, check box, radio choice, tab, box, label), or empty
  // for the focused control.
  std::string control;
  std::vector<std::string> texts;
  NSInteger number = 0;
  NSInteger number2 = 0;
  std::function<void()> callback;

  // The action in script form; typed and pasted text is never shown (it may be a password).
  std::string describe() const;
};

// The queue. Actions are delivered in order; each names its window.
void TBXUIQueue(TBXUIAction action);
std::optional<TBXUIAction> TBXUIPeek();
void TBXUIPop();
std::size_t TBXUIPendingCount();
// Empties the queue, the reports and the held modifier keys.
void TBXUIReset();

// Shorthands that queue one action each.
void TBXUIClick(const std::string &window, const std::string &control);
void TBXUIType(const std::string &window, const std::string &text);
void TBXUIPaste(const std::string &window, const std::string &text);
void TBXUIKey(const std::string &window, const std::string &key);
void TBXUICallback(const std::string &window, std::function<void()> callback);

// The window an action is for, or null when no window on screen matches.
NSWindow *TBXUIWindowFor(const TBXUIAction &action);
// Delivers an action to its window; false, with the reason, when it cannot.
bool TBXUIDeliver(const TBXUIAction &action, NSWindow *window, std::string &failure);

// Delivers the drops at the head of the queue whose windows are on screen, as the application's
// event loop takes them between other work (a drop needs no modal run); stops at the first other
// action. Failures are reported.
void TBXUIDeliverQueuedDrops();

// Internal: the modifier keys the user holds from now on (NSEvent flags).
void TBXUIHoldModifiers(NSUInteger flags);

// What went wrong while actions were delivered (aborted runs, refused actions, dismissed menus),
// one line each, also written to stderr.
void TBXUIReport(const std::string &line);
std::vector<std::string> TBXUIReports();

// The script form, one action a line (see TBXUIScript.cpp); false with a message naming the line
// when a line cannot be read, in which case nothing is queued.
bool TBXUIQueueScript(const std::string &script, std::string &error);
bool TBXUIQueueScriptFile(const std::string &path, std::string &error);

// Every window is drawn to <folder>/<number>-<title>.png when it is first shown; empty: off.
void TBXUISetSnapshotFolder(const std::string &folder);
// Internal: the application calls this when a window is shown for the first time.
void TBXUIWindowFirstShown(NSWindow *window);

class NSMenu;
// Internal: an open pop-up or contextual menu takes the next action when it is a menu choice or
// dismissal for its window; anything else dismisses it (reported) and stays queued.
bool TBXUITrackMenu(NSMenu *menu, NSWindow *window);
