// The file plug-in linked into an in-process host with its drag-and-drop implementations, and a
// stand-in for the companion bundle's drop zone that keeps what the plug-in handed it and plays a
// drop as the zone's view does.
#pragma once

#include "tests/fileplugin/support/LinkedVarnelPlugin.h"

#include "fileplugin/core/CompanionBundle.h"
#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/operations/dragdrop/DropPasteboard.h"
#include "fileplugin/operations/dragdrop/DropTargets.h"
#include "fileplugin/operations/dragdrop/PendingDrop.h"

#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace tbx_test {

// One installation as the bundle saw it.
struct InstalledZone {
  std::array<unsigned char, 56> record{};
  varnel::DropCallback dropCallback = nullptr;
  varnel::DropZoneBounds bounds{};
  int view = 0; // the zone's view: its address is handed back
};

struct FakeDropZones {
  std::deque<InstalledZone> installed;
  std::vector<void *> removed;
  int32_t answer = 0;
};

inline FakeDropZones &fakeDropZones() {
  static FakeDropZones zones;
  return zones;
}

inline int32_t fakeInitDragHandler(varnel::DropCallback callback,
                                   varnel::DragHandlerInitRecord *record,
                                   varnel::DropZoneBounds bounds) {
  FakeDropZones &zones = fakeDropZones();
  InstalledZone &zone = zones.installed.emplace_back();
  if (zones.answer == 0)
    record->dropZoneView = &zone.view;
  std::memcpy(zone.record.data(), record, zone.record.size());
  zone.dropCallback = callback;
  zone.bounds = bounds;
  return zones.answer;
}

inline int32_t fakeRemoveDragHandler(void *view) {
  fakeDropZones().removed.push_back(view);
  return 0;
}

template <typename Value> Value fieldAt(const InstalledZone &zone, size_t offset) {
  Value value;
  std::memcpy(&value, zone.record.data() + offset, sizeof value);
  return value;
}

class DropZoneTest : public ::testing::Test {
protected:
  explicit DropZoneTest(uint8_t appType = 1) : plugin_(57, appType) {
    tbx_test::wireVarnelPlugin();
    fakeDropZones() = FakeDropZones{};
    bindDropZone(true);
    TBXPasteboardResetStore();
    plugin_.scratch().set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
  }
  ~DropZoneTest() override {
    varnel::removeAllDropTargets();
    bindDropZone(false);
    TBXDriveTickClock(nullptr, nullptr);
    TBXPasteboardResetStore();
  }

  static void bindDropZone(bool bound) {
    varnel::gInitDragHandlerFn = bound ? fakeInitDragHandler : nullptr;
    varnel::gRemoveDragHandlerFn = bound ? fakeRemoveDragHandler : nullptr;
  }

  std::string dragAndDrop(const std::string &switches, const std::string &file,
                          const std::string &script, const std::string &bounds = "") {
    return plugin_.call("VnFile_DragAndDrop", {switches, file, script, bounds});
  }
  std::string addStep(const std::vector<std::string> &parameters) {
    std::vector<tbx_host::CalculationValue> values;
    for (const std::string &parameter : parameters)
      values.push_back(tbx_host::CalculationValue::text(parameter));
    return plugin_.harness().performStep("Add DragAndDrop Handler", values).value.asText();
  }
  std::string stopStep() {
    return plugin_.harness().performStep("Stop DragAndDrop Handlers", {}).value.asText();
  }

  // The zone's view fills the result text and calls the plug-in back, as the bundle does.
  static void drop(const InstalledZone &zone, const std::string &text,
                   CFStringRef promisedFile = nullptr) {
    auto resultText = fieldAt<CFMutableStringRef>(zone, 8);
    CFStringAppendCString(resultText, text.c_str(), kCFStringEncodingUTF8);
    zone.dropCallback(fieldAt<void *>(zone, 16), promisedFile);
  }
  // The zone's view hands a drag's pasteboard to the plug-in and delivers the drop when the
  // result text is not empty.
  static int32_t dropPasteboard(const InstalledZone &zone, PasteboardRef pasteboard) {
    auto resultText = fieldAt<CFMutableStringRef>(zone, 8);
    auto reader = fieldAt<varnel::ReadDropPasteboardCallback>(zone, 40);
    CFStringRef promisedFile = nullptr;
    const int32_t status = reader("", pasteboard, resultText, &promisedFile);
    if (CFStringGetLength(resultText) != 0)
      zone.dropCallback(fieldAt<void *>(zone, 16), promisedFile);
    else if (promisedFile != nullptr)
      CFRelease(promisedFile);
    return status;
  }
  static std::string resultTextOf(const InstalledZone &zone) {
    char buffer[4096] = {};
    CFStringGetCString(fieldAt<CFMutableStringRef>(zone, 8), buffer, sizeof buffer,
                       kCFStringEncodingUTF8);
    return buffer;
  }

  void idle(uint8_t level = 3) { plugin_.host().sendIdle(level); }
  const std::vector<tbx_host::StartedScript> &scripts() { return plugin_.host().startedScripts(); }

  LinkedVarnelPlugin plugin_;
};

} // namespace tbx_test
