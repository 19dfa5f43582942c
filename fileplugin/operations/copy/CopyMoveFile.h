// VnFile_CopyFile, VnFile_MoveFile and their script steps, and the POSIX primitives that copy,
// rename and remove one file.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

inline constexpr int32_t kObsoleteFunctionError = -4266;

// VnFile_CopyFile and VnFile_MoveFile with their steps.
int32_t copyMoveFileImpl(int16_t id, const tbx::ExprEnv &environment,
                         const tbx::DataVect &parameters, tbx::Data &result);
// Copies one file with its data, extended attributes (Finder information, resource fork and
// access-control list among them), mode, owner and group where permitted, and times. The
// destination is created exclusively; a copy that fails removes what it wrote.
int32_t copyPosixFile(const FileSpecRecord *source, const FileSpecRecord *destination);
// The same between two POSIX paths (the source's final link followed).
int32_t copyFileAtPaths(const char *sourcePath, const char *destinationPath);
// Renames one file (or symbolic link) on its volume, never replacing an item at the destination.
int32_t renamePosixFile(const FileSpecRecord *source, const FileSpecRecord *destination);
// Removes one file (a symbolic link itself, not its target).
int32_t unlinkPosixFile(const FileSpecRecord *record);
int32_t renamePaths(const char *sourcePath, const char *destinationPath);

} // namespace varnel
