// VnFile_CopyFolder, VnFile_MoveFolder and their script steps, and the POSIX primitives that copy
// and move a folder tree.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

inline constexpr int32_t kFolderIntoItselfError = -122;

// VnFile_CopyFolder and VnFile_MoveFolder with their steps.
int32_t copyMoveFolderImpl(int16_t id, const tbx::ExprEnv &environment,
                           const tbx::DataVect &parameters, tbx::Data &result);
// Both primitives refuse with -122, before anything is made or moved, a destination that is the
// source folder or lies inside it by what its path leads to (through links, "." and ".."), on
// every disk (TBXCheckFolderNotIntoItself).
// Copies a folder tree to the destination path with every kind of metadata; symbolic links are
// copied as links. An existing destination folder receives the source's contents, and an entry
// that exists there already fails the copy with -48, untouched. A new folder stays closed to
// others until the whole copy is in; a copy that fails, or that someone renamed away meanwhile
// (-43), removes what it made and nothing else.
int32_t copyPosixFolder(const FileSpecRecord *source, const FileSpecRecord *destination);
// Renames the folder to the destination path on its volume (an empty folder there is replaced);
// on a disk known to lose a renamed folder's contents, by rebuilding it there entry by entry
// (TBXRebuildFolder: on failure, every entry back at the old name and an error); where another
// disk lost entries of it in the rename (TBXFolderRenameCheck), -36 with the folder at its new
// name.
int32_t renamePosixFolder(const FileSpecRecord *source, const FileSpecRecord *destination);

} // namespace varnel
