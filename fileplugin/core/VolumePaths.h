// HFS-style paths (volume, folders and item separated by ":") and POSIX paths, the boot volume's
// name, the lookup of a mounted volume by name, and trailing colons of host texts.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <CoreServices/Files.h>

#include <cstdint>

namespace varnel {

// The volume's name as zero-terminated UTF-8; the buffer is emptied first. -4238 when the name
// cannot be converted, -607 (buffer left empty) when it does not fit with its terminator.
int32_t volumeNameToUtf8(int16_t volumeRefNum, uint32_t maxLength, char *buffer);
// A volume name as a host text; -108 when no string can be made of it.
int32_t volumeNameToText(const HFSUniStr255 &name, tbx::Text &text);
// The mounted volume of that name (a final ":" is first removed from the caller's text); -35 when
// there is none. rootRef may be null; it is zeroed before the search.
int32_t findVolumeByName(tbx::Text &name, int16_t *volumeRefNum, FSRef *rootRef);
// The POSIX form of an HFS path of `length` bytes into a buffer of `capacity` bytes (which needs
// room for "/Volumes/", the path and a terminator; -207 otherwise, buffer untouched).
int32_t hfsPathToPosixPath(uint32_t length, const char *hfsPath, char *posixBuffer,
                           uint32_t capacity);
// The HFS form of a reference's item (UTF-8, a folder ending with ":"); the second form looks up
// the boot volume's name itself. lengthOut may be null.
int32_t refToHFSPathWithBootName(const FSRef *ref, const char *bootNameWithColon, char *buffer,
                                 uint32_t maxLength, uint32_t *lengthOut);
int32_t refToHFSPath(const FSRef *ref, char *buffer, uint32_t maxLength,
                     uint32_t *lengthOut = nullptr);
// The boot volume's name followed by ":" into a buffer of at least 2001 bytes.
int32_t bootVolumeNameWithColon(char *buffer, uint32_t capacity);
// isFolderOut is true for a folder, false otherwise and on error; the File Manager status.
int32_t refIsFolder(const FSRef *ref, bool *isFolderOut);
// Appends ":" unless the text ends with one (an empty text becomes ":").
void ensureTrailingColon(tbx::Text &text);
// Deletes one final ":".
void removeTrailingColon(tbx::Text &text);

} // namespace varnel
