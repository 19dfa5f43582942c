// The drop-target table, the record handed to the companion bundle, and the functions and steps
// that add and remove drop zones.
#include "fileplugin/operations/dragdrop/DropTargets.h"

#include "fileplugin/core/CompanionBundle.h"
#include "fileplugin/core/CompanionRecords.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/HostTexts.h"
#include "fileplugin/core/LifeCycle.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/operations/dragdrop/CallbackStatus.h"
#include "fileplugin/operations/dragdrop/DropPasteboard.h"
#include "fileplugin/operations/dragdrop/PendingDrop.h"

#include <cstring>
#include <vector>

namespace varnel {

namespace {

// Turns the host's add and stop requests into drop zones installed through the companion bundle,
// and passes finished drops on to wait for an idle message. Parameters are parsed into options and
// texts, kept in a record of one shared table, and the record's address goes to the bundle as
// track data. The bundle hands that address back to onDropCompleted, which reads the result text
// and queues the drop. Records therefore keep their address until removeAllDropTargets has taken
// the zones down and frees the table.
constexpr int16_t kNotFolderDeletion = 0;

std::unique_ptr<DropTargetTable> gDropTargetTable;

// A Rect holds edges while the zone wants an origin and a size: left 10, top 20, right 110, bottom
// 70 gives x 10, y 20, width 100, height 50. All-zero bounds give an empty zone at the origin.
DropZoneBounds zoneBoundsOf(const Rect &bounds) {
  return DropZoneBounds{static_cast<double>(bounds.left), static_cast<double>(bounds.top),
                        static_cast<double>(bounds.right - bounds.left),
                        static_cast<double>(bounds.bottom - bounds.top)};
}

int32_t dragAndDrop(int16_t id, const tbx::DataVect &parameters) {
  DropTargetOptions options;
  options.hostVersionCode = gHostVersionCode;
  if (parameters.Size() == 0)
    return kParameterError;
  if (int32_t status = refuseWithoutGui(id, kNotFolderDeletion); status != 0)
    return status;
  // One cursor runs through all the reads, so their order is the parameter order: switches, file,
  // script, bounds, and for the step three integers more.
  uint32_t cursor = 0;
  std::vector<char> switches(kSwitchesBufferSize);
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, 0);
  tbx::TextUniquePtr fileName, scriptName, fieldBounds;
  getParamAsText(parameters, *fileName, &cursor);
  getParamAsText(parameters, *scriptName, &cursor);
  getParamAsText(parameters, *fieldBounds, &cursor);
  if (id == kAddDragAndDropStepId) {
    const long cursorType = getParamAsInteger(parameters, &cursor);
    const long mailDrops = getParamAsInteger(parameters, &cursor);
    const long scroll = getParamAsInteger(parameters, &cursor);
    options.allowMailDrops = mailDrops == 1;
    // Only the value 1 picks the copy cursor; 0, 2 or anything else gives the link cursor.
    options.cursorType = cursorType == 1 ? kCopyCursor : kLinkCursor;
    options.scrollDropZone = scroll == 1;
  } else {
    options.allowMailDrops = hasSwitch(switches.data(), "-AllowMailDrops");
    if (hasSwitch(switches.data(), "-CopyCursor"))
      options.cursorType = kCopyCursor;
    options.scrollDropZone = hasSwitch(switches.data(), "-ScrollDropZone");
    // Decided before the names are checked, so stopping needs no file or script. Without either
    // switch the call does nothing and gives 0.
    if (!hasSwitch(switches.data(), "-AddDragAndDropHandler"))
      return hasSwitch(switches.data(), "-StopDragAndDrop") ? removeAllDropTargets() : 0;
  }
  if (fileName->GetSize() == 0 || scriptName->GetSize() == 0)
    return kParameterError;
  return addDropTarget(options, *fileName, *scriptName, *fieldBounds);
}

} // namespace

// The text members free themselves; these two Core Foundation references have to be released by
// hand.
DropTargetRecord::~DropTargetRecord() {
  if (resultText != nullptr)
    CFRelease(resultText);
  if (promisedFileToDelete != nullptr)
    CFRelease(promisedFileToDelete);
}

DropTargetTable &getDropTargetTable() {
  if (!gDropTargetTable)
    gDropTargetTable = std::make_unique<DropTargetTable>();
  return *gDropTargetTable;
}

// Lets a caller ask whether targets exist without creating the table by asking.
DropTargetTable *existingDropTargetTable() {
  return gDropTargetTable.get();
}

int32_t addDropTarget(const DropTargetOptions &options, const tbx::Text &fileName,
                      const tbx::Text &scriptName, const tbx::Text &fieldBounds) {
  DropTargetTable &table = getDropTargetTable();
  // With three records counted, a further zone is refused, so the fourth slot of the array stays
  // unused.
  if (table.count >= kMaximumDropTargets)
    return kTooManyDropTargetsError;
  // The record is counted at once: a failed installation keeps its place until all go.
  std::unique_ptr<DropTargetRecord> &slot = table.records[table.count++];
  slot = std::make_unique<DropTargetRecord>();
  DropTargetRecord &target = *slot;
  target.hostVersionCode = options.hostVersionCode;
  copyText(fileName, *target.fileName);
  copyText(scriptName, *target.scriptName);
  target.cursorType = options.cursorType == kCopyCursor ? kCopyCursor : kLinkCursor;
  target.allowMailDrops = options.allowMailDrops;
  if (fieldBounds.GetSize() != 0)
    parseFieldBounds(fieldBounds, &target.fieldBounds);
  // The bundle gets this same string and fills it during a drop, so it may be emptied but not
  // replaced while the zone exists.
  target.resultText = CFStringCreateMutable(kCFAllocatorDefault, 0);
  if (target.resultText == nullptr)
    return kOutOfMemoryError;
  // Only the bundle's drag exports may show the zone: without them nothing is installed, and
  // the place stays free.
  if (gInitDragHandlerFn == nullptr || gRemoveDragHandlerFn == nullptr) {
    // The slot was taken with the old count, so lowering the count makes the next add use the same
    // place: the count goes from 2 back to 1, and index 1 is filled again.
    slot.reset();
    --table.count;
    return kExportNotBoundError;
  }
  DragHandlerInitRecord record;
  // Fields that are not set below reach the bundle as zero.
  std::memset(&record, 0, sizeof record);
  record.hostVersionCode = target.hostVersionCode;
  record.resultText = target.resultText;
  record.trackData = &target;
  record.useCopyCursor = target.cursorType == kCopyCursor ? 1 : 0;
  record.allowMoreDragTypes = target.allowMailDrops;
  record.readDropPasteboard = readDropPasteboard;
  record.insideScrolledContent = options.scrollDropZone ? 1 : 0;
  const int32_t status =
      callInitDragHandler(onDropCompleted, &record, zoneBoundsOf(target.fieldBounds));
  // The view is taken over on success only; a null view is how removal knows that there is no zone
  // to take down.
  if (status == 0)
    target.dropZoneView = record.dropZoneView;
  return status;
}

int32_t removeAllDropTargets() {
  if (!gDropTargetTable)
    return 0;
  int32_t status = 0;
  for (int16_t index = 0; index < gDropTargetTable->count; ++index) {
    DropTargetRecord *target = gDropTargetTable->records[index].get();
    if (target == nullptr)
      continue;
    if (target->dropZoneView != nullptr) {
      status = callRemoveDragHandler(target->dropZoneView);
      target->dropZoneView = nullptr;
    }
  }
  // The records go only after the bundle was asked to remove the zones, which hold their addresses
  // and result texts.
  gDropTargetTable.reset();
  // The waiting drop points into the table just freed. This clears that pointer without reading
  // the record.
  forgetPendingDrop();
  return status;
}

int32_t onDropCompleted(void *trackData, CFStringRef promisedFileToDelete) {
  return statusWithoutThrowing([&]() -> int32_t {
    auto *target = static_cast<DropTargetRecord *>(trackData);
    if (target == nullptr) {
      // The callback owns the reference it receives: each branch here either stores it in the
      // record or releases it.
      if (promisedFileToDelete != nullptr)
        CFRelease(promisedFileToDelete);
      return kParameterError;
    }
    tbx::TextUniquePtr dropText;
    const int32_t status = cfStringToText(target->resultText, *dropText);
    if (status == 0) {
      // A record holds one promised file, so a second drop before the script has run must release
      // the first reference before storing its own.
      if (target->promisedFileToDelete != nullptr)
        CFRelease(target->promisedFileToDelete);
      target->promisedFileToDelete = promisedFileToDelete;
      setPendingDrop(target, *dropText);
    } else if (promisedFileToDelete != nullptr) {
      CFRelease(promisedFileToDelete);
    }
    // Emptied after a failure too, because readDropPasteboard appends: old text would otherwise
    // lead the next drop's. The waiting drop already has its own copy.
    CFStringReplaceAll(target->resultText, CFSTR(""));
    return status;
  });
}

int32_t dragAndDropImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                        tbx::Data &result) {
  // The status travels in the result's error code, while the function itself returns 0 even when
  // the request was refused.
  setResultErrorCode(dragAndDrop(id, parameters), result);
  return 0;
}

int32_t stopDragAndDropImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &,
                            tbx::Data &result) {
  setResultErrorCode(removeAllDropTargets(), result);
  return 0;
}

} // namespace varnel
