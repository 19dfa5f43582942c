// The File Manager calls the plug-in makes through one place: items made and deleted by name,
// resource forks, and one-to-one wrappers that take the plug-in's own integer types.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
#include "host/sdk/TbWrapper.h"

#include <CoreServices/CoreServices.h>

#include <cstdint>

namespace varnel {

// Fills refOut for an existing item of that name in the folder; a missing item is an error. A null
// refOut gives kParameterError.
int32_t makeRefInFolder(const FSRef *folderRef, const tbx::Text &name, FSRef *refOut);
// Creates an empty file with its type and creator already set, so it never exists without them. An
// existing item of that name makes the call fail and is not replaced.
int32_t createFileWithUnicodeName(const FSRef *folderRef, const tbx::Text &name, uint32_t creator,
                                  uint32_t type, FSRef *refOut);
// May change the record: a name-only record whose item now exists becomes a resolved one. The
// caller closes the fork with callFSCloseFork.
int32_t openResourceForkOfSpec(FileSpecRecord *record, int16_t permission, int32_t *forkOut);
int32_t createResourceFork(const FSRef *ref);
int32_t deleteResourceFork(const FSRef *ref);
// Deletes at once, without the Trash; a folder must be empty.
int32_t deleteObject(const FSRef *ref);

// Ticks are about sixtieths of a second. The 32-bit count wraps after some 828 days, so compare
// times by unsigned subtraction.
uint32_t callTickCount();
// Blocks the calling thread; 30 ticks are about half a second.
void callDelay(uint32_t ticks, uint32_t *finalTicks);
int32_t callFSGetCatalogInfo(const FSRef *ref, uint32_t whichInfo, FSCatalogInfo *info,
                             HFSUniStr255 *name, void *fsSpec, FSRef *parentRef);
int32_t callFSSetCatalogInfo(const FSRef *ref, uint32_t whichInfo, const FSCatalogInfo *info);
int32_t callFSMakeFSRefUnicode(const FSRef *folder, uint32_t nameLength, const uint16_t *name,
                               uint32_t textEncodingHint, FSRef *refOut);
int32_t callFSCreateDirectoryUnicode(const FSRef *folder, uint32_t nameLength, const uint16_t *name,
                                     uint32_t whichInfo, const FSCatalogInfo *info, FSRef *newRef,
                                     void *fsSpec, uint32_t *directoryId);
int32_t callFSCreateFileUnicode(const FSRef *folder, uint32_t nameLength, const uint16_t *name,
                                uint32_t whichInfo, const FSCatalogInfo *info, FSRef *newRef,
                                void *fsSpec);
int32_t callFSGetHFSUniStrFromString(CFStringRef string, HFSUniStr255 *name);
// `size` must not be null, unlike the optional counts of the two mark functions below.
int32_t callFSGetForkSize(int32_t fork, int64_t *size);
int32_t callFSSetForkSize(int32_t fork, uint16_t mode, int64_t size);
int32_t callFSGetForkPosition(int32_t fork, int64_t *position);
int32_t callFSSetForkPosition(int32_t fork, uint16_t mode, int64_t offset);
int32_t readForkAtMark(int32_t fork, uint32_t count, void *buffer, uint32_t *gotOut);
// On an error writtenOut still tells how many bytes were written.
int32_t writeForkAtMark(int32_t fork, uint32_t count, const void *bytes, uint32_t *writtenOut);
int32_t callFSCloseFork(int32_t fork);

} // namespace varnel
