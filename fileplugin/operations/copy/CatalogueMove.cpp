// The move half of the catalogue copy engine: moving and renaming one item within its volume
// through a temporary name, and deleting a folder's contents.
#include "fileplugin/operations/copy/CatalogueCopyEngine.h"

#include "fileplugin/core/ErrorCodes.h"

#include <CoreServices/FolderRenameCheck.h>

#include <cerrno>
#include <cstdio>

namespace varnel {

namespace {

// The name's lookup in a folder: fnfErr when it is free there.
OSErr lookUp(const FSRef *folder, const HFSUniStr255 &name) {
  FSRef found{};
  return FSMakeFSRefUnicode(folder, name.length, name.unicode, kTextEncodingUnknown, &found);
}

// Eight uppercase hexadecimal digits of a counter, the first that is free in both folders.
OSErr findTemporaryName(const FSRef *sourceFolder, const FSRef *destinationFolder,
                        HFSUniStr255 *name) {
  for (uint32_t number = kFirstTemporaryNameNumber;; ++number) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", number);
    name->length = 8;
    for (int index = 0; index < 8; ++index)
      name->unicode[index] = static_cast<UniChar>(digits[index]);
    OSErr error = lookUp(sourceFolder, *name);
    if (error == fnfErr)
      error = lookUp(destinationFolder, *name);
    if (error == fnfErr)
      return noErr;
    if (error != noErr)
      return error;
  }
}

} // namespace

int32_t moveRenameObject(const FSRef *source, const FSRef *destinationFolder,
                         const HFSUniStr255 *newName, TextEncoding textEncodingHint, FSRef *newRef,
                         bool useTemporaryName) {
  if (newRef == nullptr)
    return kParameterError;
  *newRef = *source;
  FSCatalogInfo destinationInfo{}, sourceInfo{};
  if (OSErr error = FSGetCatalogInfo(destinationFolder, kFSCatInfoVolume, &destinationInfo, nullptr,
                                     nullptr, nullptr);
      error != noErr)
    return error;
  HFSUniStr255 originalName{};
  FSRef originalFolder{};
  if (OSErr error = FSGetCatalogInfo(source, kFSCatInfoVolume | kFSCatInfoTextEncoding, &sourceInfo,
                                     &originalName, nullptr, &originalFolder);
      error != noErr)
    return error;
  if (sourceInfo.volume != destinationInfo.volume)
    return kDifferentVolumeError;
  // A folder into itself is refused before the item takes a temporary name: a disk that rebuilds
  // a renamed folder entry by entry would never meet the kernel's refusal. The answer is the one
  // such a move has always had: through the temporary name, the destination folder inside the
  // item is not found at its path (-43); without it, rename's (-50).
  if (const int failure = folderIntoItselfFailure(source, destinationFolder); failure != 0)
    return failure == EINVAL && useTemporaryName ? fnfErr : TBXOSErrFromErrno(failure);
  if (newName == nullptr)
    return FSMoveObject(source, destinationFolder, newRef);

  // A folder's renames through the temporary name are checked as one, where its disk may lose
  // a renamed folder's entries: listed before the first and once at its new name.
  const TBXFolderRenamesCheckedTogether renames;
  FSRef item = *source;
  if (useTemporaryName) {
    HFSUniStr255 temporaryName{};
    if (OSErr error = findTemporaryName(&originalFolder, destinationFolder, &temporaryName);
        error != noErr)
      return error;
    if (OSErr error = FSRenameUnicode(&item, temporaryName.length, temporaryName.unicode,
                                      kTextEncodingUnknown, &item);
        error != noErr)
      return error;
  }
  OSErr status = FSMoveObject(&item, destinationFolder, &item);
  if (status == noErr) {
    status = FSRenameUnicode(&item, newName->length, newName->unicode, textEncodingHint, newRef);
    if (status == noErr)
      return renames.kept() ? noErr : ioErr;
    FSMoveObject(&item, &originalFolder, &item);
  }
  // Whatever failed, the item goes back to the name it had.
  FSRenameUnicode(&item, originalName.length, originalName.unicode, sourceInfo.textEncodingHint,
                  &item);
  *newRef = item;
  return status;
}

int32_t moveObjectEntry(const FileSpecRecord *source, const FileSpecRecord *destination,
                        bool useTemporaryName) {
  if (source == nullptr || destination == nullptr || !destination->parentOnly ||
      destination->leafName == nullptr)
    return kParameterError;
  HFSUniStr255 name{};
  if (OSErr error = FSGetHFSUniStrFromString(destination->leafName, &name); error != noErr)
    return error;
  FSRef moved{};
  return moveRenameObject(&source->itemRef, &destination->parentRef, &name, kTextEncodingUnknown,
                          &moved, useTemporaryName);
}

int32_t deleteObjectTree(const FSRef *folder) {
  FSIterator iterator = nullptr;
  if (OSErr error = FSOpenIterator(folder, kFSIterateFlat, &iterator); error != noErr)
    return error;
  OSErr status = noErr;
  for (;;) {
    ItemCount count = 0;
    FSCatalogInfo info{};
    FSRef item{};
    OSErr error = FSGetCatalogInfoBulk(iterator, 1, &count, nullptr, kFSCatInfoNodeFlags, &info,
                                       &item, nullptr, nullptr);
    if (count == 1) {
      OSErr itemStatus = noErr;
      if (info.nodeFlags & kFSNodeIsDirectoryMask)
        itemStatus = deleteObjectTree(&item);
      if (itemStatus == noErr && (info.nodeFlags & kFSNodeLockedMask)) {
        info.nodeFlags &= static_cast<UInt16>(~kFSNodeLockedMask);
        itemStatus = FSSetCatalogInfo(&item, kFSCatInfoNodeFlags, &info);
      }
      if (itemStatus == noErr)
        itemStatus = FSDeleteObject(&item);
      if (itemStatus != noErr) {
        status = itemStatus;
        break;
      }
    }
    if (error != noErr) {
      if (error != errFSNoMoreItems)
        status = error;
      break;
    }
  }
  FSCloseIterator(iterator);
  return status;
}

} // namespace varnel
