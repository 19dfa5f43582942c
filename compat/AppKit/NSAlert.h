// A headless NSAlert: runModal records what the alert showed and answers with a scripted button.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSObject.h>

#include <string>
#include <vector>

typedef NSInteger NSModalResponse;
constexpr NSModalResponse NSAlertFirstButtonReturn = 1000;
constexpr NSModalResponse NSAlertSecondButtonReturn = 1001;
constexpr NSModalResponse NSAlertThirdButtonReturn = 1002;

enum NSAlertStyle : NSUInteger {
  NSAlertStyleWarning = 0,
  NSAlertStyleInformational = 1,
  NSAlertStyleCritical = 2,
};

// Texts are taken as CFStringRef, which stands for NSString (the two are toll-free bridged).
class NSAlert : public NSObject {
public:
  NSAlert() = default;

  CFTypeID typeID() const override;

  void setMessageText(CFStringRef text);
  void setInformativeText(CFStringRef text);
  void setAlertStyle(NSAlertStyle style) { style_ = style; }
  NSAlertStyle alertStyle() const { return style_; }
  // Buttons answer NSAlertFirstButtonReturn, NSAlertFirstButtonReturn + 1, … in the order added.
  void addButtonWithTitle(CFStringRef title);
  // Shows the alert modally: records it and returns the next scripted answer, else the first
  // button (the default button, as when the user presses Return).
  NSModalResponse runModal();

  const std::string &messageText() const { return messageText_; }
  const std::string &informativeText() const { return informativeText_; }
  const std::vector<std::string> &buttonTitles() const { return buttonTitles_; }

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

// Test support: the answers the next runModal calls give, in order, and the alerts shown.
void NSAlertScriptResponses(const std::vector<NSModalResponse> &responses);
std::vector<NSAlertRecord> NSAlertShownAlerts();
void NSAlertResetRecords();
