// The catalogue copy engine: copies a file or a folder tree, and moves and renames one item,
// through catalogue references and forks instead of paths, keeping every fork and the catalogue
// information of every item.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include <CoreServices/CoreServices.h>

#include <cstdint>

namespace varnel {

inline constexpr int32_t kCopyIntoItselfError = -1234;
// The destination refused the new file twice.
inline constexpr int32_t kCreationRefusedTwice = -4285;

// Copies the source item into the destination record's parent folder under its leaf name; -50
// unless the destination is a parent-only record. A folder is copied depth first; an item that
// fails does not stop the walk, but once it has finished the first such failure is the answer
// and the partial copy is removed: a failed copy leaves nothing.
int32_t copyObjectEntry(const FileSpecRecord *source, const FileSpecRecord *destination);
// Moves the source item into the destination record's parent folder under its leaf name; -50
// unless the destination is a parent-only record, -1303 across volumes.
int32_t moveObjectEntry(const FileSpecRecord *source, const FileSpecRecord *destination,
                        bool useTemporaryName);

// The copy of a file or folder tree into a folder under a name (the source's own for null).
int32_t copyFileSystemObject(const FSRef *source, const FSRef *destinationFolder,
                             const HFSUniStr255 *newName, FSRef *newRef);
// Moves an item within its volume into a folder and gives it a new name (none keeps its name).
// With the temporary-name option the item first takes a free temporary name, so that an item of
// its own name in the destination folder is no obstacle. A failure leaves it as it was.
int32_t moveRenameObject(const FSRef *source, const FSRef *destinationFolder,
                         const HFSUniStr255 *newName, TextEncoding textEncodingHint, FSRef *newRef,
                         bool useTemporaryName);
// Whether the item `source`, a folder, would go into itself in the folder `destinationFolder`, by
// what the references lead to (TBXCheckFolderNotIntoItself): 0, also for a file; EINVAL when it
// would; or the errno of a look that failed.
int folderIntoItselfFailure(const FSRef *source, const FSRef *destinationFolder);
// Deletes everything inside a folder, depth first, unlocking locked items; 0 or the first
// failure, which stops it.
int32_t deleteObjectTree(const FSRef *folder);

// The size of the copy buffer for a volume's speed grade: a negative grade g gives -g / 4
// rounded down to a multiple of 512, between 1024 bytes and 64 MiB; other grades 64 MiB.
uint32_t copyBufferSizeForGrade(int32_t grade);
// The first temporary name a move tries; each further try adds one.
inline constexpr uint32_t kFirstTemporaryNameNumber = 0x7E5A1000;

} // namespace varnel
