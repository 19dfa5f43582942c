// VnFile_DeleteFile, VnFile_DeleteFolder and their steps, and the deletion of whole folder trees.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

inline constexpr int32_t kUserCancelledError = -1;

// VnFile_DeleteFile with its step.
int32_t deleteFileImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                       tbx::Data &result);
// VnFile_DeleteFolder with its step.
int32_t deleteFolderImpl(int16_t id, const tbx::ExprEnv &environment,
                         const tbx::DataVect &parameters, tbx::Data &result);
// Asks the user whether the folder and its contents may go: 0 when confirmed, -1 when not,
// -4251 on a host without a user interface (after the warning in the plug-in's log).
int32_t confirmDeleteFolder(int16_t functionId, const FileSpecRecord *folder);
// Deletes a folder with everything in it, unlocking locked items; a symbolic link inside is
// removed as a link. 0 or the first failure; what was deleted before it stays deleted.
int32_t deleteFolderTree(const FileSpecRecord *folder);
// Deletes everything inside a folder, depth first.
int32_t deleteFolderItems(const FSRef *folder);
// Deletes the ".DS_Store" files directly inside a folder; in strict mode any other item, or two
// items in one batch, gives -47.
int32_t removeDSStoreFiles(const FSRef *folder, bool strict);

} // namespace varnel
