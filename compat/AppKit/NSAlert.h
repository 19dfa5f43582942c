// Stands in for AppKit's NSAlert: runModal shows the alert as a panel with its buttons, runs it
// modally through the user-action driver and records what it showed and how it was answered.
#pragma once

#include <AppKit/NSApplication.h>
#include <AppKit/NSResponder.h>
#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <vector>

constexpr NSModalResponse NSAlertFirstButtonReturn = 1000;
constexpr NSModalResponse NSAlertSecondButtonReturn = 1001;
constexpr NSModalResponse NSAlertThirdButtonReturn = 1002;

enum NSAlertStyle : NSUInteger {
  NSAlertStyleWarning = 0,
  NSAlertStyleInformational = 1,
  NSAlertStyleCritical = 2,
};

// Texts are taken as CFStringRef, which stands for NSString (the two are toll-free bridged).
class NSAlert : public NSObject, public NSActionTarget {
public:
  NSAlert() = default;

  void setMessageText(CFStringRef text);
  void setInformativeText(CFStringRef text);
  void setAlertStyle(NSAlertStyle style) { style_ = style; }
  NSAlertStyle alertStyle() const { return style_; }
  // Buttons answer NSAlertFirstButtonReturn, NSAlertFirstButtonReturn + 1, … in the order added.
  // The first is the default button (Return); one titled "Cancel" answers Escape.
  void addButtonWithTitle(CFStringRef title);
  // Shows the alert modally; its window is titled with the message text. The driver answers it
  // by button title or response; without an answer the run ends aborted (NSModalResponseAbort)
  // and says so on stderr: no unanswered question takes a default.
  NSModalResponse runModal();

  const std::string &messageText() const { return messageText_; }
  const std::string &informativeText() const { return informativeText_; }
  const std::vector<std::string> &buttonTitles() const { return buttonTitles_; }

  bool respondsToAction(const SEL &action) const override;
  void performAction(const SEL &action, NSObject *sender) override;

private:
  std::string messageText_;
  std::string informativeText_;
  std::vector<std::string> buttonTitles_;
  NSAlertStyle style_ = NSAlertStyleWarning;
};

// What one runModal call showed and how it was answered (texts as UTF-8).
struct NSAlertRecord {
  std::string messageText;
  std::string informativeText;
  std::vector<std::string> buttonTitles;
  NSAlertStyle style;
  NSModalResponse response;
};

// Test support: queue the answers of the next alerts (as driver actions for the key window), and
// read back the alerts shown.
void NSAlertScriptResponses(const std::vector<NSModalResponse> &responses);
std::vector<NSAlertRecord> NSAlertShownAlerts();
void NSAlertResetRecords();
