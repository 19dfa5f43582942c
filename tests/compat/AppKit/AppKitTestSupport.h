// Shared pieces of the AppKit stand-in tests: a fixture that starts every test with an empty
// action queue and default screens, and a target that records the actions it receives.
#pragma once

#include "tests/support/ScratchEnvironment.h"

#include <AppKit/AppKit.h>
#include <CoreServices/OSServices.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace appkit_test {

// Gives the AppKit tests a common start and end, and short helpers to build windows and controls.
// The fixture clears process-wide state before each test, and afterwards checks that the test used
// up the actions it queued. A recorder serves as the target of controls, so that a test can read
// back which actions arrived and in what order.
class AppKitTest : public ::testing::Test {
protected:
  void SetUp() override {
    TBXUIReset();
    NSAlertResetRecords();
    TBXResetShownPanels();
    TBXSetScreens({});
  }
  void TearDown() override {
    // Must come before the reset, which empties the queue and would hide what was left over.
    EXPECT_EQ(TBXUIPendingCount(), 0u) << "actions were left in the queue";
    TBXUIReset();
  }
  // As a member it is set up before SetUp runs and torn down after TearDown, so the test body can
  // rely on it throughout.
  tbx_test::ScratchEnvironment scratch_;
};

// Records every action message it receives, with its sender.
class ActionRecorder : public NSObject, public NSActionTarget {
public:
  struct Received {
    // The sender is a plain pointer and is not kept alive by the record.
    SEL action;
    NSObject *sender;
  };
  bool respondsToAction(const SEL &action) const override {
    return handlers.empty() ||
           std::find(handlers.begin(), handlers.end(), action) != handlers.end();
  }
  void performAction(const SEL &action, NSObject *sender) override {
    received.push_back({action, sender});
    // The message is already recorded when the hook runs. Calling an empty std::function would
    // throw, hence the test.
    if (onAction)
      onAction(action, sender);
  }
  std::vector<SEL> handlers; // empty: every action
  std::vector<Received> received;
  std::function<void(const SEL &, NSObject *)> onAction;
};

inline std::string utf8(CFStringRef string) {
  return string == nullptr ? std::string() : NSString::UTF8String(string);
}

inline NSRef<CFStringRef> string(const char *utf8) {
  return NSString::stringWithUTF8String(utf8);
}

inline NSRef<NSWindow *> makeWindow(const char *title, NSRect content,
                                    NSWindowStyleMask style = NSWindowStyleMaskTitled |
                                                              NSWindowStyleMaskClosable) {
  NSRef<NSWindow *> window =
      NSObject::make<NSWindow>(content, style, NSBackingStoreBuffered, false);
  window->setTitle(string(title).get());
  return window;
}

inline NSRef<NSButton *> makeButton(NSView *parent, const char *title, NSRect frame,
                                    NSActionTarget *target, const SEL &action) {
  NSRef<NSButton *> button = NSObject::make<NSButton>(frame);
  button->setTitle(string(title).get());
  button->setTarget(target);
  button->setAction(action);
  parent->addSubview(button.get());
  return button;
}

// The tag is how a test names the field to the driver: tag 1 is reached as "#1".
inline NSRef<NSTextField *> makeField(NSView *parent, NSRect frame, NSInteger tag) {
  NSRef<NSTextField *> field = NSObject::make<NSTextField>(frame);
  field->setTag(tag);
  parent->addSubview(field.get());
  return field;
}

} // namespace appkit_test
