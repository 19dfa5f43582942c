// VnFile_CreateFile, VnFile_CreateFolder and their steps, and the building block other
// operations create their folders with (their files are created by the core's EmptyFile.h).
#pragma once

#include "fileplugin/core/EmptyFile.h"
#include "fileplugin/core/PathParameterRecord.h"

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// VnFile_CreateFile with its step.
int32_t createFileImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                       tbx::Data &result);
// VnFile_CreateFolder with its step.
int32_t createFolderImpl(int16_t id, const tbx::ExprEnv &environment,
                         const tbx::DataVect &parameters, tbx::Data &result);

// Creates the folder and the folders missing above it, top down. Folders created before a
// failure stay. With an out pointer the caller receives a record of the new folder.
int32_t createFolderPath(const tbx::Text &path, FileSpecRecord **newFolderOut);
int32_t createFolders(const tbx::Text &path);
// Appends the path up to and including its last ":" (nothing for a folder path, a path without a
// ":" or one whose container prefix cannot be taken off).
void getParentFolderPath(const tbx::Text &path, tbx::Text &parentOut);

} // namespace varnel
