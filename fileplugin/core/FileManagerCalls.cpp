// The File Manager calls the plug-in makes through one place.
#include "fileplugin/core/FileManagerCalls.h"

#include "fileplugin/core/ErrorCodes.h"

#include <CoreFoundation/CoreFoundation.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace varnel {

namespace {

// Copies at most `maximum` UTF-16 units of the text, so 2500 units with a maximum of 2000 give the
// first 2000. The File Manager calls below take a plain array and a count, so no terminator is
// added.
std::vector<UniChar> unitsOf(const tbx::Text &text, uint32_t maximum) {
  const uint32_t size = std::min(text.GetSize(), maximum);
  std::vector<UniChar> units(size);
  // An empty text skips the copy, since data() of an empty vector may be null; the caller then
  // passes on a length of 0.
  if (size > 0)
    text.GetUnicode(units.data(), 0, size);
  return units;
}

} // namespace

int32_t makeRefInFolder(const FSRef *folderRef, const tbx::Text &name, FSRef *refOut) {
  if (!refOut)
    return kParameterError;
  // The bound of 2000 lies far above the 255 units an HFSUniStr255 can hold, so cutting a longer
  // text never turns it into a name of valid length.
  const std::vector<UniChar> units = unitsOf(name, 2000);
  return FSMakeFSRefUnicode(folderRef, units.size(), units.data(), kTextEncodingUnknown, refOut);
}

int32_t createFileWithUnicodeName(const FSRef *folderRef, const tbx::Text &name, uint32_t creator,
                                  uint32_t type, FSRef *refOut) {
  if (!refOut)
    return kParameterError;
  const std::vector<UniChar> units = unitsOf(name, 2000);
  FSCatalogInfo info{};
  // FileInfo lists the type before the creator, the reverse of this function's parameters; Finder
  // flags, location and the reserved field start at zero.
  FileInfo finder{type, creator, 0, {0, 0}, 0};
  // The 16 bytes of the FileInfo fill the catalogue's finderInfo exactly, and kFSCatInfoFinderInfo
  // below makes the create call take that field alone from `info`.
  std::memcpy(info.finderInfo, &finder, sizeof finder);
  return FSCreateFileUnicode(folderRef, units.size(), units.data(), kFSCatInfoFinderInfo, &info,
                             refOut, nullptr);
}

// Opens the fork through itemRef. A record that holds only a parent folder and a leaf name is
// first turned into one that refers to the item, so later calls on the record find it resolved.
int32_t openResourceForkOfSpec(FileSpecRecord *record, int16_t permission, int32_t *forkOut) {
  if (!record)
    return kParameterError;
  if (record->parentOnly && record->leafName) {
    HFSUniStr255 name{};
    // Both calls must succeed before the record's state changes; a failed lookup leaves parentOnly
    // and leafName as they were, so a later call can try again.
    if (FSGetHFSUniStrFromString(record->leafName, &name) == noErr &&
        FSMakeFSRefUnicode(&record->parentRef, name.length, name.unicode, kTextEncodingUnknown,
                           &record->itemRef) == noErr) {
      record->parentOnly = 0;
      // The record owned this string. The pointer is cleared along with the release, so that
      // nothing releases or reads it a second time.
      CFRelease(record->leafName);
      record->leafName = nullptr;
    }
  }
  HFSUniStr255 forkName{};
  FSGetResourceForkName(&forkName);
  FSIORefNum fork = 0;
  const OSErr error = FSOpenFork(&record->itemRef, forkName.length, forkName.unicode,
                                 static_cast<SInt8>(permission), &fork);
  // The caller's variable is written only on success and keeps its old value after an error.
  if (error == noErr && forkOut)
    *forkOut = fork;
  return error;
}

int32_t createResourceFork(const FSRef *ref) {
  HFSUniStr255 forkName{};
  FSGetResourceForkName(&forkName);
  return FSCreateResourceFork(ref, forkName.length, forkName.unicode, 0);
}

int32_t deleteResourceFork(const FSRef *ref) {
  // The fork's name is asked of the system, as in the open and create functions above, so all
  // three address the same fork.
  HFSUniStr255 forkName{};
  FSGetResourceForkName(&forkName);
  return FSDeleteFork(ref, forkName.length, forkName.unicode);
}

int32_t deleteObject(const FSRef *ref) {
  return FSDeleteObject(ref);
}

uint32_t callTickCount() {
  return TickCount();
}

void callDelay(uint32_t ticks, uint32_t *finalTicks) {
  Delay(ticks, finalTicks);
}

int32_t callFSGetCatalogInfo(const FSRef *ref, uint32_t whichInfo, FSCatalogInfo *info,
                             HFSUniStr255 *name, void *fsSpec, FSRef *parentRef) {
  return FSGetCatalogInfo(ref, whichInfo, info, name, fsSpec, parentRef);
}

int32_t callFSSetCatalogInfo(const FSRef *ref, uint32_t whichInfo, const FSCatalogInfo *info) {
  return FSSetCatalogInfo(ref, whichInfo, info);
}

int32_t callFSMakeFSRefUnicode(const FSRef *folder, uint32_t nameLength, const uint16_t *name,
                               uint32_t textEncodingHint, FSRef *refOut) {
  return FSMakeFSRefUnicode(folder, nameLength, name, textEncodingHint, refOut);
}

int32_t callFSCreateDirectoryUnicode(const FSRef *folder, uint32_t nameLength, const uint16_t *name,
                                     uint32_t whichInfo, const FSCatalogInfo *info, FSRef *newRef,
                                     void *fsSpec, uint32_t *directoryId) {
  return FSCreateDirectoryUnicode(folder, nameLength, name, whichInfo, info, newRef, fsSpec,
                                  directoryId);
}

int32_t callFSCreateFileUnicode(const FSRef *folder, uint32_t nameLength, const uint16_t *name,
                                uint32_t whichInfo, const FSCatalogInfo *info, FSRef *newRef,
                                void *fsSpec) {
  return FSCreateFileUnicode(folder, nameLength, name, whichInfo, info, newRef, fsSpec);
}

int32_t callFSGetHFSUniStrFromString(CFStringRef string, HFSUniStr255 *name) {
  return FSGetHFSUniStrFromString(string, name);
}

int32_t callFSGetForkSize(int32_t fork, int64_t *size) {
  // A local SInt64 receives the result because SInt64 and int64_t can be different types of the
  // same width, whose pointers do not convert.
  SInt64 value = 0;
  const OSErr error = FSGetForkSize(fork, &value);
  *size = value;
  return error;
}

int32_t callFSSetForkSize(int32_t fork, uint16_t mode, int64_t size) {
  return FSSetForkSize(fork, mode, size);
}

int32_t callFSGetForkPosition(int32_t fork, int64_t *position) {
  // Starts at 0 and is copied out whatever the call returns, so the status alone tells a real
  // position from a failed query.
  SInt64 value = 0;
  const OSErr error = FSGetForkPosition(fork, &value);
  *position = value;
  return error;
}

int32_t callFSSetForkPosition(int32_t fork, uint16_t mode, int64_t offset) {
  return FSSetForkPosition(fork, mode, offset);
}

int32_t readForkAtMark(int32_t fork, uint32_t count, void *buffer, uint32_t *gotOut) {
  ByteCount got = 0;
  // fsAtMark makes the read start at the fork's current position and ignore the offset of 0; the
  // position then moves on by the bytes read.
  const OSErr error = FSReadFork(fork, fsAtMark, 0, count, buffer, &got);
  // Stored on errors too, because a read that meets the end is short and still delivers data: 100
  // bytes asked with 40 left give 40 and eofErr.
  if (gotOut)
    *gotOut = got;
  return error;
}

int32_t writeForkAtMark(int32_t fork, uint32_t count, const void *bytes, uint32_t *writtenOut) {
  ByteCount written = 0;
  // With fsFromMark the offset counts from the current position, so 0 writes exactly there, and
  // successive calls lay their bytes one after another.
  const OSErr error = FSWriteFork(fork, fsFromMark, 0, count, bytes, &written);
  if (writtenOut)
    *writtenOut = written;
  return error;
}

int32_t callFSCloseFork(int32_t fork) {
  return FSCloseFork(fork);
}

} // namespace varnel
