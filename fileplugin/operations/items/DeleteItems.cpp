// Deleting files, empty folders and whole folder trees, with the user's confirmation before a
// tree goes.
#include "fileplugin/operations/items/DeleteItems.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FileManagerCalls.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/LifeCycle.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/operations/copy/CopyMoveFile.h"

#include <CoreServices/FolderWalk.h>

#include <cstring>
#include <memory>
#include <vector>

namespace varnel {

namespace {

// Deletes a file, a folder without contents or a whole folder tree named by a path in the
// parameters. deleteFile and deleteFolder turn the path into a record held by a FileSpecOwner and
// return a status, which the two Impl functions store as the result. A whole tree goes through
// confirmDeleteFolder, unless "noWarning" is given, and then deleteFolderTree, which unlocks the
// folder, has deleteFolderItems empty it and deletes it last. Without the tree option only
// ".DS_Store" files are cleared away before one plain delete.
constexpr ItemCount kTreeBatch = 20;
constexpr ItemCount kDSStoreBatch = 4;
constexpr uint32_t kFilePrefixFlags = kSeveralLinePrefixes;
constexpr uint32_t kFolderPrefixFlags = kOneLinePrefixes;

// Closes an iterator when it goes.
class IteratorHolder {
public:
  // Lets the early returns in the loops below leave without leaking an iterator; a close error is
  // lost here, so callers that need it call close() themselves.
  ~IteratorHolder() { close(); }
  FSIterator *out() { return &iterator_; }
  FSIterator get() const { return iterator_; }
  // The pointer is cleared even when closing fails, so the destructor's later call does nothing
  // and nothing is closed twice.
  OSErr close() {
    OSErr error = noErr;
    if (iterator_ != nullptr)
      error = FSCloseIterator(iterator_);
    iterator_ = nullptr;
    return error;
  }

private:
  FSIterator iterator_ = nullptr;
};

// Relies on the flags already in info, so the caller must have fetched kFSCatInfoNodeFlags for
// this item. An unlocked item costs no write.
OSErr clearLock(const FSRef *item, FSCatalogInfo &info) {
  if ((info.nodeFlags & kFSNodeLockedMask) == 0)
    return noErr;
  // Only the lock bit goes; the other flags are written back as they were read.
  info.nodeFlags &= static_cast<UInt16>(~kFSNodeLockedMask);
  return FSSetCatalogInfo(item, kFSCatInfoNodeFlags, &info);
}

bool isDSStore(const HFSUniStr255 &name) {
  static const char16_t kName[] = u".DS_Store";
  // sizeof counts the closing zero too: 10 units of 2 bytes are 20 bytes, and 20 / 2 - 1 gives 9.
  constexpr UInt16 length = sizeof kName / sizeof kName[0] - 1;
  return name.length == length && std::memcmp(name.unicode, kName, length * sizeof(UniChar)) == 0;
}

// The confirmation's message: the question with the folder's name in double quotes.
void confirmationMessage(const FileSpecRecord *folder, tbx::Text &message) {
  assignCString("Do you really want to delete the folder \"", message, kEncodingMacRoman);
  HFSUniStr255 name{};
  // When the name cannot be read the question is still asked, with nothing between the quotes.
  if (FSGetCatalogInfo(&folder->itemRef, kFSCatInfoNone, nullptr, &name, nullptr, nullptr) ==
      noErr) {
    std::vector<uint16_t> units(name.unicode, name.unicode + name.length);
    // An HFSUniStr255 carries a length and no closing zero, while appendUniChars is given no
    // length, so the zero marks the end.
    units.push_back(0);
    appendUniChars(units.data(), message);
  }
  appendCString("\" and its contents? All its files and subdirectories will be deleted. This can "
                "not be undone.",
                message, kEncodingMacRoman);
}

int32_t deleteFile(const tbx::DataVect &parameters) {
  if (parameters.Size() == 0)
    return kParameterError;
  std::vector<char> switches;
  tbx::TextUniquePtr path;
  uint32_t cursor = 0;
  readSwitchesAndPath(parameters, switches, *path, &cursor);
  FileSpecOwner file;
  if (int32_t status = makeFileSpecFromPath(kFilePrefixFlags, *path, 0x11, false, &file.record);
      status != 0)
    return status;
  // A failed unlink is not reported: the ordinary delete below then has its try, and its status is
  // the one returned.
  if (hasSwitch(switches.data(), "-forceDelete") && unlinkPosixFile(file.record) == 0)
    return 0;
  return deleteObject(&file.record->itemRef);
}

int32_t deleteFolder(int16_t id, const tbx::DataVect &parameters) {
  std::vector<char> switches;
  tbx::TextUniquePtr path;
  uint32_t cursor = 0;
  readSwitchesAndPath(parameters, switches, *path, &cursor);
  if (parameters.Size() < 2 || path->GetSize() == 0)
    return kParameterError;
  // The step passes the choice as a number after the path, read from where the cursor was left;
  // only 1 selects the whole tree. The function uses a switch instead.
  const bool deleteAll = id == kDeleteFolderStepId
                             ? getParamAsInteger(parameters, &cursor) == 1
                             : hasSwitch(switches.data(), "-deleteAllSubFoldersAndAllContents");
  const bool noWarning = hasSwitch(switches.data(), "noWarning");
  FileSpecOwner folder;
  if (int32_t status = makeFileSpecFromPath(kFolderPrefixFlags, *path, 0x1, true, &folder.record);
      status != 0) {
    if (status != kFileNotFoundError)
      return status;
    // Taken as a folder path, a file's path names nothing: it is a file, not a missing folder.
    FileSpecOwner item;
    const bool isFile =
        makeFileSpecFromPath(kFolderPrefixFlags, *path, 0x1, false, &item.record) == 0 &&
        specIsFile(item.record);
    return isFile ? kDirectoryNotFoundError : kBadNameError;
  }
  if (!specIsFolder(folder.record))
    return kDirectoryNotFoundError;
  if (!deleteAll) {
    // The status is dropped on purpose: if strict mode stops at another item, the delete that
    // follows supplies the result.
    removeDSStoreFiles(&folder.record->itemRef, true);
    return deleteObject(&folder.record->itemRef);
  }
  if (!noWarning)
    if (int32_t status = confirmDeleteFolder(id, folder.record); status != 0)
      return status;
  return deleteFolderTree(folder.record);
}

} // namespace

int32_t deleteFileImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                       tbx::Data &result) {
  setResultErrorCode(deleteFile(parameters), result);
  return 0;
}

int32_t deleteFolderImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                         tbx::Data &result) {
  setResultErrorCode(deleteFolder(id, parameters), result);
  return 0;
}

// The check for a user interface comes first, so a host without one gets neither the sound nor the
// alert.
int32_t confirmDeleteFolder(int16_t functionId, const FileSpecRecord *folder) {
  if (int32_t status = refuseWithoutGui(functionId, kFolderDeletionVariant); status != 0)
    return status;
  playAlertSound();
  tbx::TextUniquePtr message, cancel, confirm;
  confirmationMessage(folder, *message);
  assignCString("Cancel", *cancel, kEncodingMacRoman);
  assignCString("OK", *confirm, kEncodingMacRoman);
  // Only answer 2 lets the deletion go on; any other counts as a cancel.
  return showTwoButtonAlert(*message, *cancel, *confirm) == 2 ? 0 : kUserCancelledError;
}

int32_t deleteFolderTree(const FileSpecRecord *folder) {
  if (folder == nullptr)
    return kParameterError;
  if (!specIsFolder(folder))
    return kDirectoryNotFoundError;
  int32_t status = 0;
  // The folder can turn out locked, busy or denied although it was just emptied, for instance when
  // an item appeared meanwhile. One more round unlocks, empties and deletes it again; success or
  // any other error ends the loop at once, and a second refusal is returned.
  for (int attempt = 0; attempt < 2; ++attempt) {
    FSCatalogInfo info{};
    if (OSErr error = FSGetCatalogInfo(&folder->itemRef, kFSCatInfoNodeFlags, &info, nullptr,
                                       nullptr, nullptr);
        error != noErr)
      return error;
    if (OSErr error = clearLock(&folder->itemRef, info); error != noErr)
      return error;
    if (status = deleteFolderItems(&folder->itemRef); status != 0)
      return status;
    status = deleteObject(&folder->itemRef);
    if (status != afpAccessDenied && status != fBsyErr && status != fLckdErr)
      break;
  }
  return status;
}

namespace {

// A folder being emptied: its one iterator, the batch in hand and the next item of it. A folder
// that was entered as an item is deleted once it is empty; when something appeared in it
// meanwhile, it is emptied once more.
struct FolderInWork {
  FSRef folder;
  // False only for the folder the walk starts from, which deleteFolderItems leaves standing for
  // its caller.
  bool deleteWhenEmpty = false;
  bool emptiedAgain = false;
  IteratorHolder iterator;
  FSCatalogInfo infos[kTreeBatch];
  FSRef refs[kTreeBatch];
  ItemCount count = 0;
  // Equal to count when the batch is used up; both start at 0, so the first pass fetches a batch.
  ItemCount next = 0;
  // Tells a listing that has ended from one not yet opened, since the iterator is null in both
  // cases.
  bool exhausted = false;
};

// Each record lives on the heap, so it keeps its address when the stack's vector grows, and the
// batch arrays stay off the call stack.
std::unique_ptr<FolderInWork> folderInWork(const FSRef &folder, bool deleteWhenEmpty,
                                           bool emptiedAgain) {
  auto work = std::make_unique<FolderInWork>();
  work->folder = folder;
  work->deleteWhenEmpty = deleteWhenEmpty;
  work->emptiedAgain = emptiedAgain;
  return work;
}

} // namespace

// Depth first through an explicit stack, so that the depth of a tree costs memory, not the call
// stack; each folder is listed once and its batches are taken from that one listing.
int32_t deleteFolderItems(const FSRef *folder) {
  // Each folder is reached from its parent or its last child, kept by the walk, whatever its
  // depth.
  const TBXFolderWalkScope walk;
  std::vector<std::unique_ptr<FolderInWork>> stack;
  stack.push_back(folderInWork(*folder, false, false));
  while (!stack.empty()) {
    FolderInWork &work = *stack.back();
    if (work.iterator.get() == nullptr && !work.exhausted)
      if (OSErr error = FSOpenIterator(&work.folder, kFSIterateFlat, work.iterator.out());
          error != noErr)
        return error;
    if (work.next == work.count && !work.exhausted) {
      work.next = 0;
      // The last batch may bring items along with errFSNoMoreItems, so the code is noted and the
      // items are still handled. A folder of 45 items could come as 20, 20 and 5.
      const OSErr batch =
          FSGetCatalogInfoBulk(work.iterator.get(), kTreeBatch, &work.count, nullptr,
                               kFSCatInfoNodeFlags, work.infos, work.refs, nullptr, nullptr);
      if (batch != noErr && batch != errFSNoMoreItems)
        return batch;
      if (batch == errFSNoMoreItems) {
        work.exhausted = true;
        if (OSErr error = work.iterator.close(); error != noErr)
          return error;
      }
    }
    if (work.next < work.count) {
      // The index moves on before a subfolder is pushed, so the parent resumes with the item after
      // it.
      const ItemCount index = work.next++;
      if (OSErr error = clearLock(&work.refs[index], work.infos[index]); error != noErr)
        return error;
      if ((work.infos[index].nodeFlags & kFSNodeIsDirectoryMask) != 0) {
        // The subfolder is already unlocked here; it is deleted when its own record is popped, and
        // the parent's batch waits meanwhile.
        stack.push_back(folderInWork(work.refs[index], true, false));
        continue;
      }
      if (int32_t status = FSDeleteObject(&work.refs[index]); status != 0)
        return status;
      continue;
    }
    // The folder is empty as far as its listing went.
    const std::unique_ptr<FolderInWork> done = std::move(stack.back());
    // The record is off the stack but kept alive by done, whose reference is still needed for the
    // delete and a possible second round.
    stack.pop_back();
    if (!done->deleteWhenEmpty)
      continue;
    const int32_t status = FSDeleteObject(&done->folder);
    // fBsyErr means the folder is not empty. The new record opens a fresh listing with
    // emptiedAgain set, so a second fBsyErr is returned instead of looping.
    if (status == fBsyErr && !done->emptiedAgain) {
      stack.push_back(folderInWork(done->folder, true, true));
      continue;
    }
    if (status != 0)
      return status;
  }
  return 0;
}

int32_t removeDSStoreFiles(const FSRef *folder, bool strict) {
  for (;;) {
    // Each round starts a new listing, because deleting has changed the folder the old one
    // described.
    IteratorHolder iterator;
    if (OSErr error = FSOpenIterator(folder, kFSIterateFlat, iterator.out()); error != noErr)
      return error;
    FSCatalogInfo infos[kDSStoreBatch];
    FSRef refs[kDSStoreBatch];
    HFSUniStr255 names[kDSStoreBatch];
    ItemCount count = 0;
    const OSErr batch = FSGetCatalogInfoBulk(iterator.get(), kDSStoreBatch, &count, nullptr,
                                             kFSCatInfoNodeFlags, infos, refs, nullptr, names);
    if (batch != noErr && batch != errFSNoMoreItems)
      return batch;
    // Two items in one folder cannot share a name, so at least one is not ".DS_Store". Checking
    // before the loop means nothing of this batch has been deleted.
    if (strict && count >= 2)
      return fBsyErr;
    bool removed = false;
    for (ItemCount index = 0; index < count; ++index) {
      if (!isDSStore(names[index])) {
        if (strict)
          return fBsyErr;
        continue;
      }
      if (OSErr error = clearLock(&refs[index], infos[index]); error != noErr)
        return error;
      if (OSErr error = FSDeleteObject(&refs[index]); error != noErr)
        return error;
      removed = true;
    }
    // Closed explicitly so that a failure reaches the caller; the destructor would drop it.
    if (OSErr error = iterator.close(); error != noErr)
      return error;
    // A fresh look only helps when this batch changed the folder.
    if (batch == errFSNoMoreItems || !removed)
      return 0;
  }
}

} // namespace varnel
