// Alerts: a panel with the message, the informative text and the buttons, run modally.
#include <AppKit/NSAlert.h>

#include <AppKit/AppKitDrawing.h>
#include <AppKit/AppKitText.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSFont.h>
#include <AppKit/NSPanel.h>
#include <AppKit/NSTextField.h>
#include <AppKit/driver/TBXUserActions.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Builds a titled panel from the stored texts and button titles, runs it modally and returns the
// code of the button pressed. Each button carries its response as its tag and has the alert as its
// target, so a press reaches performAction, which stops the modal session with that tag. Finished
// alerts are added to a mutex-guarded list that can be read back or cleared.
const SEL kButtonPressed = "alertButtonPressed:";
constexpr CGFloat kWidth = 420;
// Labels start at x 60, so they end at 400, which leaves the same margin of 20 on the right as the
// buttons have.
constexpr CGFloat kTextWidth = 340;

struct AlertRecords {
  std::mutex mutex;
  std::vector<NSAlertRecord> shown;
};

AlertRecords &records() {
  static AlertRecords instance;
  return instance;
}

// Passes the measured height back because the panel's height depends on it; the caller moves the
// label to its final place afterwards. Wrapping is turned on to agree with the measurement.
NSRef<NSTextField *> makeLabel(const std::string &text, NSFont *font, CGFloat top,
                               CGFloat &height) {
  const std::u16string units = appkit::unitsOfUtf8(text);
  height = std::ceil(appkit::measureText(units, font, kTextWidth, true).height);
  NSRef<NSTextField *> label = NSObject::make<NSTextField>(NSMakeRect(60, top, kTextWidth, height));
  label->setStringUnits(units);
  label->setEditable(false);
  label->setSelectable(false);
  label->setBezeled(false);
  label->setDrawsBackground(false);
  label->setFont(font);
  label->cell()->setWraps(true);
  return label;
}

} // namespace

void NSAlert::setMessageText(CFStringRef text) {
  messageText_ = appkit::utf8Of(text);
}

void NSAlert::setInformativeText(CFStringRef text) {
  informativeText_ = appkit::utf8Of(text);
}

void NSAlert::addButtonWithTitle(CFStringRef title) {
  buttonTitles_.push_back(appkit::utf8Of(title));
}

bool NSAlert::respondsToAction(const SEL &action) const {
  return action == kButtonPressed;
}

void NSAlert::performAction(const SEL &action, NSObject *sender) {
  auto *button = dynamic_cast<NSButton *>(sender);
  if (action == kButtonPressed && button != nullptr)
    NSApp->stopModalWithCode(button->tag());
}

NSModalResponse NSAlert::runModal() {
  // A copy, so the default "OK" appears in the panel but not in the record, which keeps the titles
  // as added.
  std::vector<std::string> titles = buttonTitles_;
  if (titles.empty())
    titles.push_back("OK");
  CGFloat messageHeight = 0, informativeHeight = 0;
  NSRef<NSTextField *> message =
      makeLabel(messageText_, NSFont::boldSystemFontOfSize(0), 0, messageHeight);
  NSRef<NSTextField *> informative =
      makeLabel(informativeText_, NSFont::systemFontOfSize(11), 0, informativeHeight);
  // With heights of 16 and 14 this gives 118: the message sits at y 82 and the informative text at
  // 60, 8 below it. The last 60 points hold the buttons, from 14 to 42, and a gap of 18.
  const CGFloat height = 20 + messageHeight + 8 + informativeHeight + 20 + 20 + 20;
  NSRef<NSPanel *> panel = NSObject::make<NSPanel>(
      NSMakeRect(0, 0, kWidth, height), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
  panel->setTitle(appkit::stringOf(appkit::unitsOfUtf8(messageText_)).get());
  panel->setLevel(NSModalPanelWindowLevel);
  NSView *content = panel->contentView();
  message->setFrameOrigin(NSPoint{60, height - 20 - messageHeight});
  informative->setFrameOrigin(NSPoint{60, height - 28 - messageHeight - informativeHeight});
  content->addSubview(message.get());
  content->addSubview(informative.get());
  // Buttons from the right edge leftwards, in the order added.
  CGFloat right = kWidth - 20;
  for (std::size_t index = 0; index < titles.size(); ++index) {
    const std::u16string title = appkit::unitsOfUtf8(titles[index]);
    // A title 70.2 wide gives 71 + 28 = 99, while one 40 wide gets the minimum of 82.
    const CGFloat width = std::max<CGFloat>(
        82, std::ceil(appkit::measureText(title, NSFont::systemFontOfSize(0), 0, true).width) + 28);
    NSRef<NSButton *> button = NSObject::make<NSButton>(NSMakeRect(right - width, 14, width, 28));
    button->setStringUnits(title);
    button->setTag(NSAlertFirstButtonReturn + static_cast<NSInteger>(index));
    button->setTarget(this);
    button->setAction(kButtonPressed);
    // The first button takes Return whatever its title; Escape goes to a later button only if its
    // title is exactly "Cancel".
    if (index == 0)
      button->setKeyEquivalent(CFSTR("\r"));
    else if (titles[index] == "Cancel")
      button->setKeyEquivalent(CFSTR("\x1b"));
    content->addSubview(button.get());
    right -= width + 12;
  }
  panel->center();
  // Keeps the alert alive through the modal loop, where other code may release it; its fields are
  // still read for the record.
  NSRef<NSAlert *> keep = NSRef<NSAlert *>::retain(this);
  const NSModalResponse response = NSApp->runModalForWindow(panel.get());
  panel->orderOut(nullptr);
  {
    auto &state = records();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.shown.push_back({messageText_, informativeText_, buttonTitles_, style_, response});
  }
  return response;
}

// Queues one answer per response, in the order given.
void NSAlertScriptResponses(const std::vector<NSModalResponse> &responses) {
  for (NSModalResponse response : responses)
    TBXUIQueue({TBXUIActionKind::AnswerAlert, "", "", {}, response, 0, {}});
}

std::vector<NSAlertRecord> NSAlertShownAlerts() {
  auto &state = records();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.shown;
}

void NSAlertResetRecords() {
  auto &state = records();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.shown.clear();
}
