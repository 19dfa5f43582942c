// Opening and revealing through an Apple event to the Finder, with Launch Services opening the
// item when the Finder reports the event failed, and the Finder brought to the front for a
// reveal and for a folder it opens.
#include "fileplugin/operations/folders/LaunchReveal.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"

#include <CoreServices/CoreServices.h>

namespace varnel {

namespace {

// Sends the Finder an Apple event to open or reveal one item and returns the resulting status.
// launchReveal turns the path into a file record and the function id into an action, and
// launchOrRevealItem sends the event and decides on the fallback and on bringing the Finder
// forward. A failure at one stage ends the call, except for the single event error that leads to
// Launch Services.
enum class Action { Open, Reveal };

// Only the three reveal ids are tested, so a new reveal id must be added here or it will open the
// item.
Action actionOf(int16_t id) {
  return id == kRevealId || id == kRevealFileStepId || id == kRevealFolderStepId ? Action::Reveal
                                                                                 : Action::Open;
}

// Disposes of a descriptor on every way out.
struct Descriptor {
  // Zeroed, so a descriptor whose creation was skipped holds no data handle when the destructor
  // runs.
  AEDesc desc{};
  Descriptor() = default;
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  ~Descriptor() { AEDisposeDesc(&desc); }
};

// Walks the process list to the Finder and brings it to the front; without a Finder process the
// event was still delivered, which counts as success.
OSErr bringFinderToFront() {
  // kNoProcess makes GetNextProcess start at the head of the list; its error after the last
  // process ends the loop.
  ProcessSerialNumber process{0, kNoProcess};
  while (GetNextProcess(&process) == noErr) {
    ProcessInfoRec info{};
    info.processInfoLength = sizeof info;
    if (GetProcessInformation(&process, &info) == noErr &&
        info.processSignature == TBXFourCharCode("MACS") &&
        info.processType == TBXFourCharCode("FNDR"))
      return SetFrontProcess(&process);
  }
  return noErr;
}

// A failed query counts as not a package, so such a folder is treated as an ordinary one.
bool isPackage(const FSRef *ref) {
  LSItemInfoRecord info{};
  return LSCopyItemInfoForRef(ref, kLSRequestBasicFlagsOnly, &info) == noErr &&
         (info.flags & kLSItemInfoIsPackage) != 0;
}

OSErr sendToFinder(const FSRef *item, Action action) {
  const OSType finder = TBXFourCharCode("MACS");
  Descriptor address, event, list, reply;
  OSErr error = AECreateDesc(typeApplSignature, &finder, sizeof finder, &address.desc);
  if (error == noErr)
    error = action == Action::Reveal
                ? AECreateAppleEvent(kAEMiscStandards, kAEMakeObjectsVisible, &address.desc,
                                     kAutoGenerateReturnID, kAnyTransactionID, &event.desc)
                : AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &address.desc,
                                     kAutoGenerateReturnID, kAnyTransactionID, &event.desc);
  if (error == noErr)
    error = AECreateList(nullptr, 0, false, &list.desc);
  // Index 0 appends the item to the list.
  if (error == noErr)
    error = AEPutPtr(&list.desc, 0, typeFSRef, item, sizeof *item);
  if (error == noErr)
    error = AEPutParamDesc(&event.desc, keyDirectObject, &list.desc);
  // Waiting for the reply is necessary, since the Finder's own error is read from it below.
  if (error == noErr)
    error = AESend(&event.desc, &reply.desc, kAEWaitReply | kAECanSwitchLayer, kAENormalPriority,
                   kAEDefaultTimeout, nullptr, nullptr);
  if (error != noErr)
    return error;
  SInt32 replyError = noErr;
  // A reply without an error number counts as success. An error of -10000 is errAEEventFailed,
  // which sends launchOrRevealItem to Launch Services.
  if (AEGetParamPtr(&reply.desc, keyErrorNumber, typeSInt32, nullptr, &replyError,
                    sizeof replyError, nullptr) == noErr)
    return static_cast<OSErr>(replyError);
  return noErr;
}

int32_t launchOrRevealItem(const FileSpecRecord *record, Action action) {
  OSStatus status = sendToFinder(&record->itemRef, action);
  if (status == errAEEventFailed)
    status = LSOpenFSRef(&record->itemRef, nullptr);
  if (status != noErr)
    return status;
  // An opened file or package may belong to another application, so the Finder is not brought in
  // front of it.
  if (action == Action::Reveal || (specIsFolder(record) && !isPackage(&record->itemRef)))
    return bringFinderToFront();
  return 0;
}

int32_t launchReveal(int16_t id, const tbx::DataVect &parameters) {
  tbx::TextUniquePtr path;
  uint32_t cursor = 1;
  getParamAsText(parameters, *path, &cursor);
  if (parameters.Size() < 2 || path->GetSize() == 0)
    return kParameterError;
  FileSpecOwner item;
  if (int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *path, 0x1, false, &item.record);
      status != 0)
    return status;
  return launchOrRevealItem(item.record, actionOf(id));
}

} // namespace

int32_t launchRevealImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                         tbx::Data &result) {
  setStatusInLocaleOfFirst(launchReveal(id, parameters), parameters, result);
  return 0;
}

} // namespace varnel
