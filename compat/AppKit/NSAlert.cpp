// Headless alerts: each modal run is recorded and answered from a script that tests fill.
#include <AppKit/NSAlert.h>

#include <deque>
#include <mutex>

namespace {

struct AlertRecords {
  std::mutex mutex;
  std::deque<NSModalResponse> scriptedResponses;
  std::vector<NSAlertRecord> shown;
};

AlertRecords &records() {
  static AlertRecords instance;
  return instance;
}

std::string utf8Of(CFStringRef text) {
  if (text == nullptr)
    return {};
  const CFIndex length = CFStringGetLength(text);
  const CFIndex capacity = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
  std::string buffer(static_cast<std::size_t>(capacity), '\0');
  CFIndex used = 0;
  CFStringGetBytes(text, CFRangeMake(0, length), kCFStringEncodingUTF8, '?', false,
                   reinterpret_cast<UInt8 *>(buffer.data()), capacity, &used);
  buffer.resize(static_cast<std::size_t>(used));
  return buffer;
}

} // namespace

CFTypeID NSAlert::typeID() const {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

void NSAlert::setMessageText(CFStringRef text) {
  messageText_ = utf8Of(text);
}

void NSAlert::setInformativeText(CFStringRef text) {
  informativeText_ = utf8Of(text);
}

void NSAlert::addButtonWithTitle(CFStringRef title) {
  buttonTitles_.push_back(utf8Of(title));
}

NSModalResponse NSAlert::runModal() {
  auto &state = records();
  std::lock_guard<std::mutex> lock(state.mutex);
  NSModalResponse response = NSAlertFirstButtonReturn;
  if (!state.scriptedResponses.empty()) {
    response = state.scriptedResponses.front();
    state.scriptedResponses.pop_front();
  }
  state.shown.push_back({messageText_, informativeText_, buttonTitles_, style_, response});
  return response;
}

void NSAlertScriptResponses(const std::vector<NSModalResponse> &responses) {
  auto &state = records();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.scriptedResponses.insert(state.scriptedResponses.end(), responses.begin(), responses.end());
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
  state.scriptedResponses.clear();
}
