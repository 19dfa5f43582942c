// The drop targets: up to three drop zones laid over the host's window through the companion
// bundle, each tied to a database file and a script, and the functions and steps that add and
// remove them.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/MacTypes.h>

#include <cstdint>
#include <memory>

namespace varnel {

inline constexpr int32_t kTooManyDropTargetsError = -4223;
inline constexpr int16_t kMaximumDropTargets = 3;
inline constexpr int16_t kCopyCursor = 1;
inline constexpr int16_t kLinkCursor = 4;

// One target. The companion bundle holds its address as track data and never reads it.
struct DropTargetRecord {
  tbx::TextUniquePtr fileName;
  tbx::TextUniquePtr scriptName;
  tbx::TextUniquePtr dropResult; // the last drop's text, empty while none waits
  int16_t cursorType = kLinkCursor;
  Rect fieldBounds{}; // top, left, bottom, right; all 0 without bounds
  uint8_t allowMailDrops = 0;
  int32_t hostVersionCode = 0;
  void *dropZoneView = nullptr;               // null when the installation failed
  CFMutableStringRef resultText = nullptr;    // filled by the zone during a drop
  CFStringRef promisedFileToDelete = nullptr; // owned; deleted after the script ran

  DropTargetRecord() = default;
  DropTargetRecord(const DropTargetRecord &) = delete;
  DropTargetRecord &operator=(const DropTargetRecord &) = delete;
  ~DropTargetRecord();
};

// Room for four records, of which three are used in order; each record keeps its address while
// the table lives, as the bundle holds it.
struct DropTargetTable {
  std::unique_ptr<DropTargetRecord> records[kMaximumDropTargets + 1];
  int16_t count = 0;
};

struct DropTargetOptions {
  int32_t hostVersionCode = 0;
  uint8_t allowMailDrops = 0;
  int16_t cursorType = kLinkCursor;
  uint8_t scrollDropZone = 0;
};

// The table, created on first use.
DropTargetTable &getDropTargetTable();
// The table, or null while there is none.
DropTargetTable *existingDropTargetTable();

int32_t addDropTarget(const DropTargetOptions &options, const tbx::Text &fileName,
                      const tbx::Text &scriptName, const tbx::Text &fieldBounds);
// Removes every zone through the bundle (views only: a record without one is just released),
// frees the table and forgets a waiting drop. The status of the last removal, 0 without any.
int32_t removeAllDropTargets();
// The drop callback: the zone has filled the result text of the record it was given.
int32_t onDropCompleted(void *trackData, CFStringRef promisedFileToDelete);

// VnFile_DragAndDrop and the step "Add DragAndDrop Handler".
int32_t dragAndDropImpl(int16_t id, const tbx::ExprEnv &environment,
                        const tbx::DataVect &parameters, tbx::Data &result);
// The step "Stop DragAndDrop Handlers".
int32_t stopDragAndDropImpl(int16_t id, const tbx::ExprEnv &environment,
                            const tbx::DataVect &parameters, tbx::Data &result);

} // namespace varnel
