// Small pieces shared by the files of the native dialog window: a node's final rectangle, text
// conversions, the trace scope of an operation, and the two ways a control shows a node's value
// both when it is built and when the value changes later.
#pragma once

#include <AppKit/AppKit.h>
#include <WebKit/WebKit.h>

#include <optional>
#include <string>

#include "mailplugin/core/Debug.h"
#include "mailplugin/gui/DW_LayoutObject.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstringCFString.h"

namespace dw_window {

// The node's rectangle in its parent view: the r-bounds where set, else the laid-out bounds.
inline NSRect nodeRect(const DWLayoutObject &node) {
  return NSMakeRect(node.rLeft() != 0 ? node.rLeft() : node.left(),
                    node.rTop() != 0 ? node.rTop() : node.top(),
                    node.rWidth() != 0 ? node.rWidth() : node.width(),
                    node.rHeight() != 0 ? node.rHeight() : node.height());
}

// Null when the text cannot be made into a string.
inline NSRef<CFStringRef> cfString(const ucstring &text) {
  return NSRef<CFStringRef>::adopt(ucstringCreateCFStringRef(text));
}

inline ucstring textOf(CFStringRef string) {
  return string == nullptr ? ucstring() : ucstringFromCFStringRef(string);
}

// A negative value runs an indeterminate bar; any other is shown as it is.
inline void showProgressValue(NSProgressIndicator *bar, int32_t value) {
  if (value < 0) {
    bar->setDoubleValue(0);
    bar->setIndeterminate(true);
    bar->startAnimation(nullptr);
  } else {
    bar->stopAnimation(nullptr);
    bar->setIndeterminate(false);
    bar->setDoubleValue(value);
  }
}

// Blank lines show an empty page; others are loaded as HTML, joined with carriage returns.
inline void loadWebViewLines(WebView *web, const ucstringlist &lines) {
  if (stringlistIsBlank(lines)) {
    web->setMainFrameURL(CFSTR("about:blank"));
  } else if (NSRef<CFStringRef> html =
                 cfString(stringlistJoinWithLineEnding(lines, StringLineEndingType(1)))) {
    web->mainFrame()->loadHTMLString(html.get(), nullptr);
  }
}

// Opens a trace scope for an operation when its condition holds, and makes it the one the
// window's trace lines go through until the operation ends.
class OperationTrace {
public:
  OperationTrace(FunctionDebug *&slot, bool open, uint32_t lineNumber, const char *name)
      : slot_(slot), previous_(slot) {
    if (open)
      scope_.emplace("DW_Window_Mac", lineNumber, name);
    slot_ = scope_ ? &*scope_ : nullptr;
  }
  OperationTrace(const OperationTrace &) = delete;
  OperationTrace &operator=(const OperationTrace &) = delete;
  ~OperationTrace() { slot_ = previous_; }

private:
  FunctionDebug *&slot_;
  FunctionDebug *previous_;
  std::optional<FunctionDebug> scope_;
};

} // namespace dw_window
